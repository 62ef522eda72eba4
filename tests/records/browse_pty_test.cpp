// browse on a real pseudo-terminal: the sample opened, a search typed, a record opened and
// closed again, Esc; then the terminal's own settings are back. And with no keys to come,
// the terminal left alone.
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/converter/scratch.h"
#include "tests/support/pty.h"

namespace {

const std::string program = RECORDS_BINARY;
const std::string sample_path = VORKA_SAMPLE;

termios fresh_settings() {
    int master = -1;
    int slave = -1;
    termios mode{};
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
        tcgetattr(slave, &mode);
        close(slave);
        close(master);
    }
    return mode;
}

TEST(Browse, SearchesOpensARecordAndRestoresTheTerminal) {
    scratch::Directory dir;
    const std::string sample = scratch::read_file(sample_path);
    scratch::write_file(dir / "VORKA.DAT", sample);
    pty::Child child = pty::spawn({program, "browse", "VORKA.DAT"}, {"LANG=C", "LC_ALL=", "LC_CTYPE="}, dir.path());
    ASSERT_TRUE(child.started());
    // The settings of a terminal nobody has touched, as browse found its own: read from the
    // child's terminal they could already be browse's raw mode.
    const termios before = fresh_settings();

    // The title bar, the help and the first records in the list, in ASCII for the C locale.
    std::string screen = child.read_until("Hartmann, Jorg");
    EXPECT_NE(screen.find(" Vorka Records  VORKA.DAT"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Esc: Ende"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Schafer, Renate"), std::string::npos) << screen;
    child.take();

    // W finds the first entry after the current one that starts with it: record 10.
    child.send("w");
    screen = child.read_until("Wagner, Jorg");
    EXPECT_NE(screen.find("Wagner, Jorg"), std::string::npos) << screen;
    child.take();

    child.send("\r");
    screen = child.read_until("F10 beendet.");
    EXPECT_NE(screen.find("Satz 10 von 40 (Satzaufbau 04)"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Erster Text   Wagner, Jorg, Hauptstra?e 71"), std::string::npos) << screen;
    // Behind the text's zero byte: what the application left there, a "7" and zero bytes.
    EXPECT_NE(screen.find("  dahinter    37 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("Zweiter Text  Dusseldorf"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Erster Wert   10009  (hex 00002719)"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Zweiter Wert  -292637  (hex FFFB88E3)"), std::string::npos) << screen;
    child.take();

    // Any key goes back to the list, Esc there ends.
    child.send(" ");
    screen = child.read_until("Esc: Ende");
    EXPECT_NE(screen.find("Esc: Ende"), std::string::npos) << screen;
    child.send("\x1b");
    child.read_to_end();
    const int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const termios after = child.settings();
    EXPECT_EQ(after.c_lflag & (ECHO | ICANON | ISIG), before.c_lflag & (ECHO | ICANON | ISIG));
    EXPECT_NE(after.c_lflag & ICANON, 0u);
    EXPECT_TRUE(scratch::read_file(dir / "VORKA.DAT") == sample) << "the file changed";
}

// Standard input at its end while the screen is a terminal: no key can come, so browse ends
// at once and leaves the screen as it was, rather than drawing it and wiping it again; it
// only names the layout it found.
TEST(Browse, LeavesTheScreenAloneWhenStandardInputHasEnded) {
    scratch::Directory dir;
    scratch::write_file(dir / "VORKA.DAT", scratch::read_file(sample_path));
    pty::Child child = pty::spawn({"/bin/sh", "-c", "exec \"$0\" browse VORKA.DAT < /dev/null", program},
                                  {"LANG=C", "LC_ALL=", "LC_CTYPE="}, dir.path());
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.read_to_end(), "vorka-records: VORKA.DAT: Satzaufbau 04 erkannt.\r\n");
    const int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(child.settings().c_lflag & ICANON, 0u);
}

}  // namespace
