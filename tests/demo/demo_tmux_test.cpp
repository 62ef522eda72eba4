// console-demo in a real terminal emulator (tmux): its options, the notice below 80x20, the
// menu back on the item last shown, resizes in the middle of a list and of the field, Ctrl+L
// after garbage, and the shell's screen and cursor back at the end.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child.h"
#include "tests/support/pty.h"
#include "tests/support/tmux.h"

namespace {

const std::string demo = CONSOLE_DEMO;
const std::vector<std::string> utf8 = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};

TEST(ConsoleDemoOptions, HelpAndVersionPrintAndEnd) {
    const child::Finished help = child::run_piped({demo, "--help"}, "", {"LC_ALL=C"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("Aufruf: console-demo [--help | --version]\n", 0), 0u) << help.output;
    EXPECT_NE(help.output.find("  --version  "), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("man console-demo"), std::string::npos) << help.output;
    EXPECT_EQ(help.output.find('\x1b'), std::string::npos) << "no screen drawn";

    const child::Finished version = child::run_piped({demo, "--version"}, "", {"LC_ALL=C"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "console-demo " CONSOLE_DEMO_VERSION "\n");

    for (const std::vector<std::string>& wrong : {std::vector<std::string>{demo, "--hlep"}, {demo, "--help", "x"}, {demo, "x"}}) {
        const child::Finished run = child::run_piped(wrong, "", {"LC_ALL=C"});
        EXPECT_EQ(run.status, 2) << wrong.back();
        EXPECT_EQ(run.output, "") << wrong.back();
    }
}

class ConsoleDemoOnTmux : public testing::Test {
protected:
    void SetUp() override {
        if (tmux::program().empty()) GTEST_SKIP() << "tmux is not installed (scripts/ensure-tools.sh tests)";
    }
};

TEST_F(ConsoleDemoOnTmux, WaitsForRoomAndComesBackToTheItemLastShown) {
    const tmux::Session screen({demo}, 60, 20, utf8, {});
    ASSERT_TRUE(screen.started());
    ASSERT_TRUE(screen.wait_for("80x20"));
    EXPECT_LT(screen.line(0).size(), 60u);
    screen.resize(80, 24);
    ASSERT_TRUE(screen.wait_for("Tastentest"));
    EXPECT_EQ(screen.pane("#{alternate_on} #{cursor_flag}"), "1 0");

    screen.keys({"R", "Enter"});  // Rahmen
    ASSERT_TRUE(screen.wait_for("doppelte Linien"));
    const std::vector<std::string> lines = screen.lines();
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_NE(lines[23].find("Weiter mit einer beliebigen Taste"), std::string::npos) << lines[23];
    screen.resize(100, 30);  // the screen again, its last line on the new last row
    for (int tries = 0; tries < 150 && screen.line(29).find("Weiter") == std::string::npos; ++tries) usleep(20'000);
    EXPECT_NE(screen.line(29).find("Weiter mit einer beliebigen Taste"), std::string::npos);
    EXPECT_NE(screen.line(0).find("Rahmen: Stil 1 und Stil 2"), std::string::npos);
    screen.keys({"Space"});
    ASSERT_TRUE(screen.wait_for("Tastentest"));
    EXPECT_TRUE(screen.wait_for_highlighted("Rahmen")) << screen.highlighted();

    screen.keys({"Escape"});
    EXPECT_EQ(screen.wait_end(), 0);
    EXPECT_EQ(screen.pane("#{alternate_on} #{cursor_flag}"), "0 1");
}

// tmux as people use it: an 80x24 terminal with the status line leaves 80x23, room for every
// screen. The question is drawn again on a resize, also after a refused key.
TEST_F(ConsoleDemoOnTmux, FitsAnEightyByTwentyFourClientWithTheStatusLineAndRedrawsTheQuestion) {
    const tmux::Session screen({demo}, 80, 24, utf8, {});
    ASSERT_TRUE(screen.started());
    pty::Child client = screen.attach(80, 24);
    ASSERT_TRUE(client.started());
    ASSERT_EQ(screen.pane("#{pane_width}x#{pane_height} #{status}"), "80x23 on");
    ASSERT_TRUE(screen.wait_for("Tastentest"));
    screen.keys({"J", "Enter"});
    ASSERT_TRUE(screen.wait_for("Soll die Datei gespeichert werden?"));
    screen.keys({"x"});  // refused with the bell; the question goes on
    // Wiped from elsewhere, then a resize of the client's terminal: the question is back.
    ASSERT_TRUE(screen.write_to_terminal("\x1b[2J"));
    ASSERT_TRUE(screen.wait_for_gone("Soll die Datei gespeichert werden?"));
    ASSERT_TRUE(client.resize(90, 30));
    ASSERT_TRUE(screen.wait_for_pane("#{pane_width}x#{pane_height}", "90x29"));
    ASSERT_TRUE(screen.wait_for("Soll die Datei gespeichert werden?"));
    ASSERT_TRUE(client.resize(80, 24));
    ASSERT_TRUE(screen.wait_for_pane("#{pane_width}x#{pane_height}", "80x23"));
    screen.keys({"j"});
    ASSERT_TRUE(screen.wait_for("ask_yes_no() = 1"));
    screen.keys({"Space"});
    ASSERT_TRUE(screen.wait_for("Tastentest"));

    // The long list and its outcome fit above the last row.
    screen.keys({"A", "Enter"});
    ASSERT_TRUE(screen.wait_for("Apfel Nr. 0001"));
    screen.keys({"End", "Enter"});
    ASSERT_TRUE(screen.wait_for("exit_key = 1000"));
    const std::vector<std::string> lines = screen.lines();
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_NE(lines[22].find("Weiter mit einer beliebigen Taste"), std::string::npos) << lines[22];
    screen.keys({"Space"});
    ASSERT_TRUE(screen.wait_for("Tastentest"));
    screen.keys({"Escape"});
    EXPECT_EQ(screen.wait_end(), 0);
}

// Esc on the notice ends the demo through exit(): the shell's screen and cursor come back.
TEST_F(ConsoleDemoOnTmux, EndsFromTheNoticeWithTheShellsScreenBack) {
    const tmux::Session screen({demo}, 60, 20, utf8, {});
    ASSERT_TRUE(screen.started());
    ASSERT_TRUE(screen.wait_for("80x20"));
    EXPECT_EQ(screen.pane("#{alternate_on} #{cursor_flag}"), "1 0");
    screen.keys({"Escape"});
    EXPECT_EQ(screen.wait_end(), 0);
    EXPECT_EQ(screen.pane("#{alternate_on} #{cursor_flag}"), "0 1");
}

TEST_F(ConsoleDemoOnTmux, ResizeInTheListAndInTheFieldAndCtrlLAfterGarbage) {
    const tmux::Session screen({demo}, 80, 24, utf8, {});
    ASSERT_TRUE(screen.started());
    ASSERT_TRUE(screen.wait_for("Tastentest"));

    // The list of 1,000 entries: the bar stays on its entry through a resize.
    screen.keys({"A", "Enter"});
    ASSERT_TRUE(screen.wait_for("Apfel Nr. 0001"));
    screen.keys({"PageDown", "Down"});
    ASSERT_TRUE(screen.wait_for_highlighted("Mango Nr. 0012")) << screen.highlighted();
    screen.resize(100, 40);
    ASSERT_TRUE(screen.wait_for("Auswahlliste mit 1.000"));
    EXPECT_TRUE(screen.wait_for_highlighted("Mango Nr. 0012")) << screen.highlighted();
    EXPECT_NE(screen.line(2).find("Pfeile, Bild auf/ab"), std::string::npos);

    // Garbage, then Ctrl+L: the program's screen and the list whole again.
    ASSERT_TRUE(screen.write_to_terminal("\x1b[2J\x1b[5;5HGARBAGE GARBAGE"));
    ASSERT_TRUE(screen.wait_for("GARBAGE"));
    screen.keys({"C-l"});
    ASSERT_TRUE(screen.wait_for_gone("GARBAGE"));
    ASSERT_TRUE(screen.wait_for("Auswahlliste mit 1.000"));
    EXPECT_TRUE(screen.wait_for_highlighted("Mango Nr. 0012")) << screen.highlighted();
    screen.keys({"Enter"});
    ASSERT_TRUE(screen.wait_for("exit_key = 12"));
    screen.keys({"Space"});
    ASSERT_TRUE(screen.wait_for("Tastentest"));

    // The field: a resize while typing keeps the text and the cursor.
    screen.keys({"E", "Enter"});
    ASSERT_TRUE(screen.wait_for("Name:"));
    EXPECT_EQ(screen.pane("#{cursor_flag}"), "1");
    screen.keys({"End"});
    screen.type("-Nord");
    ASSERT_TRUE(screen.wait_for("Lüdenscheidt-Nord"));
    screen.resize(80, 24);
    ASSERT_TRUE(screen.wait_for("Eingabefeld"));
    ASSERT_TRUE(screen.wait_for("Name:"));
    screen.type("!");
    ASSERT_TRUE(screen.wait_for("Lüdenscheidt-Nord!"));
    screen.keys({"Enter"});
    ASSERT_TRUE(screen.wait_for("exit_key = 13"));
    screen.keys({"Space"});
    ASSERT_TRUE(screen.wait_for("Tastentest"));
    EXPECT_TRUE(screen.wait_for_highlighted("Eingabefeld")) << screen.highlighted();
    screen.keys({"Escape"});
    EXPECT_EQ(screen.wait_end(), 0);
    EXPECT_EQ(screen.pane("#{alternate_on} #{cursor_flag}"), "0 1");
}

// GNU screen with TERM=screen has no back-colour erase and no alternate screen of its own by
// default: what the demo leaves would stay for the shell unless its way out resets it.
TEST_F(ConsoleDemoOnTmux, InGnuScreenTheShellsNextOutputHasItsOwnColours) {
    if (tmux::gnu_screen().empty()) GTEST_SKIP() << "GNU screen is not installed (scripts/ensure-tools.sh tests)";
    char directory[] = "/tmp/vorka-screen-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    {
        const tmux::GnuScreen gnu_screen = tmux::in_gnu_screen(demo, "shell-after-demo", directory);
        std::vector<std::string> settings = utf8;
        settings.push_back(gnu_screen.setting);
        const tmux::Session screen(gnu_screen.argv, 80, 24, settings, {});
        ASSERT_TRUE(screen.started());
        ASSERT_TRUE(screen.wait_for("Tastentest"));
        EXPECT_EQ(screen.attributes_at("Pfeiltasten"), "37;40");
        screen.keys({"Escape"});
        ASSERT_TRUE(screen.wait_for("shell-after-demo"));
        EXPECT_EQ(screen.attributes_at("shell-after-demo"), "");
    }
    std::filesystem::remove_all(directory);
}

}  // namespace
