// console-demo on a real pseudo-terminal: its menu, the key tester, and the terminal as it
// was found once the demo has ended.

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child.h"
#include "tests/support/pty.h"
#include "tests/support/screen_model.h"

namespace {

const std::string demo = CONSOLE_DEMO;
// The C locale: the screen arrives in ASCII, the toolkit's stand-ins for its code page 850 texts.
const std::vector<std::string> c_locale = {"LC_ALL=C"};

// The settings of a terminal nobody has touched: what the demo's terminal started with.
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

bool shows(pty::Child& child, const std::string& text) {
    return child.read_until(text).find(text) != std::string::npos;
}

// Keys typed before the demo reads its first key would meet the terminal's line editing:
// waits (up to five seconds) until it is in raw mode.
bool reads_keys(const pty::Child& child) {
    for (int tries = 0; tries < 500; ++tries) {
        if ((child.settings().c_lflag & ICANON) == 0) return true;
        usleep(10'000);
    }
    return false;
}

TEST(ConsoleDemo, KeyTesterShowsTheValuesOfEachKeyAndTheTerminalComesBack) {
    pty::Child child = pty::spawn({demo}, {"LC_ALL=C", "TERM=xterm"});
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(shows(child, "Ende"));
    ASSERT_TRUE(reads_keys(child));
    child.send("T");  // the menu's entry that begins with T
    ASSERT_TRUE(shows(child, " Tastentest "));
    child.send("\r");
    ASSERT_TRUE(shows(child, "zweimal Esc"));
    child.send("\x1b[A");
    ASSERT_TRUE(shows(child, "224 72"));
    child.send("x");
    ASSERT_TRUE(shows(child, "120  'x'"));
    child.send("\x1b[21~");
    ASSERT_TRUE(shows(child, "0 68"));
    child.send("\x1b" "a");  // Alt+A as a terminal sends it
    ASSERT_TRUE(shows(child, "0 30"));

    ScreenModel screen;
    screen.feed(child.take());
    EXPECT_EQ(screen.faults(), "");
    EXPECT_EQ(screen.text(1, 2, 10), "Tastentest");
    EXPECT_EQ(screen.text(5, 4, 6), "224 72");
    EXPECT_EQ(screen.text(6, 4, 8), "120  'x'");
    EXPECT_EQ(screen.text(7, 4, 4), "0 68");
    EXPECT_EQ(screen.text(8, 4, 4), "0 30");
    EXPECT_EQ(screen.modes(), "\x1b[?1;1036s\x1b[?1h\x1b=\x1b[?1036h");  // keypad-transmit, Alt as ESC

    child.send("\x1b\x1b");  // Esc twice ends the key tester
    ASSERT_TRUE(shows(child, "Farbpalette"));
    child.send("\x1b");  // Esc in the menu ends the demo
    const int status = child.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    screen.feed(child.take());
    EXPECT_EQ(screen.faults(), "");
    EXPECT_FALSE(screen.written(6, 4));  // it leaves a cleared screen
    EXPECT_TRUE(screen.modes().ends_with("\x1b[?1l\x1b>\x1b[?1036l\x1b[?1;1036r")) << screen.modes();

    const termios found = fresh_settings();
    const termios left = child.settings();
    EXPECT_EQ(left.c_iflag, found.c_iflag);
    EXPECT_EQ(left.c_oflag, found.c_oflag);
    EXPECT_EQ(left.c_lflag, found.c_lflag);
}

TEST(ConsoleDemo, EndsWhenItsInputEnds) {
    const child::Finished run = child::run_piped({demo}, "", c_locale);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("Tastentest"), std::string::npos);
}

}  // namespace
