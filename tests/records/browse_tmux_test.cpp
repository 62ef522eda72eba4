// browse in a real terminal emulator (tmux) at the sizes people use: the screen fits, a
// resize or Ctrl+L draws it again whole with the same record highlighted, the shell's screen
// and the cursor come back on every way out, the place is kept after a record's panel, and
// the search finds text in both texts, umlauts and case alike.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/converter/scratch.h"
#include "tests/support/pty.h"
#include "tests/support/tmux.h"

namespace {

const std::string program = RECORDS_BINARY;
const std::vector<std::string> utf8 = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};

// The character in `column` (from 1) of a row of UTF-8 text, "" past its end.
std::string cell(const std::string& row, int column) {
    int at = 1;
    for (std::size_t i = 0; i < row.size();) {
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(row[i]);
        if (lead >= 0xF0) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        if (at == column) return row.substr(i, length);
        i += length;
        ++at;
    }
    return {};
}

class BrowseOnTmux : public testing::Test {
protected:
    void SetUp() override {
        if (tmux::program().empty()) GTEST_SKIP() << "tmux is not installed (scripts/ensure-tools.sh tests)";
        scratch::write_file(dir_ / "VORKA.DAT", scratch::read_file(VORKA_SAMPLE));
    }
    tmux::Session start(int columns, int rows) const {
        return tmux::Session({program, "browse", "VORKA.DAT"}, columns, rows, utf8, dir_.path());
    }
    // The frame around the list from row 3 to the row above the last, edges in columns 1
    // and 80 on every row, the help on the last row; the rows between show records 1 on.
    static void expect_fitted_screen(const tmux::Session& screen, int rows) {
        const std::vector<std::string> lines = screen.lines();
        ASSERT_EQ(static_cast<int>(lines.size()), rows);
        EXPECT_EQ(lines[0].rfind(" Vorka Records  VORKA.DAT", 0), 0u) << lines[0];
        EXPECT_EQ(cell(lines[2], 1), "\u250C");
        EXPECT_EQ(cell(lines[2], 80), "\u2510");
        for (int row = 4; row <= rows - 2; ++row) {
            const std::string& line = lines[static_cast<std::size_t>(row - 1)];
            EXPECT_EQ(cell(line, 1), "\u2502") << "row " << row << ": " << line;
            EXPECT_EQ(cell(line, 80), "\u2502") << "row " << row << ": " << line;
        }
        EXPECT_EQ(cell(lines[static_cast<std::size_t>(rows - 2)], 1), "\u2514");
        EXPECT_EQ(cell(lines[static_cast<std::size_t>(rows - 2)], 80), "\u2518");
        EXPECT_NE(lines.back().find("/ oder F3: Text suchen"), std::string::npos) << lines.back();
    }

    scratch::Directory dir_;
};

TEST_F(BrowseOnTmux, FitsEachTerminalSizeAndTallerShowsMore) {
    for (const auto& [columns, rows] : {std::pair{80, 24}, {80, 25}, {100, 40}}) {
        SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
        const tmux::Session screen = start(columns, rows);
        ASSERT_TRUE(screen.started());
        ASSERT_TRUE(screen.wait_for("Esc: Ende"));
        expect_fitted_screen(screen, rows);
        // Records 1 to rows - 5; record n shows the first value 9999 + n.
        const std::vector<std::string> lines = screen.lines();
        EXPECT_NE(lines[3].find("Sch\u00E4fer, Renate"), std::string::npos) << lines[3];
        EXPECT_NE(lines[static_cast<std::size_t>(rows - 3)].find(std::to_string(9999 + rows - 5)), std::string::npos)
            << lines[static_cast<std::size_t>(rows - 3)];
        screen.keys({"Escape"});
        EXPECT_EQ(screen.wait_end(), 0);
    }
}

// The notice wraps at blanks, so that the size it needs shows however narrow the window.
TEST_F(BrowseOnTmux, BelowTheSmallestSizeSaysWhatItNeedsAndGoesOnWhenTheWindowGrows) {
    for (const auto& [columns, rows] : {std::pair{60, 20}, {20, 6}, {20, 2}, {80, 19}}) {
        SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
        const tmux::Session screen = start(columns, rows);
        ASSERT_TRUE(screen.started());
        ASSERT_TRUE(screen.wait_for("80x20"));
        for (const std::string& line : screen.lines()) {
            EXPECT_LT(line.size(), static_cast<std::size_t>(columns)) << line;  // no line runs into the edge
        }
        screen.keys({"Escape"});
        EXPECT_EQ(screen.wait_end(), 0);
    }
    const tmux::Session screen = start(60, 20);
    ASSERT_TRUE(screen.started());
    ASSERT_TRUE(screen.wait_for("mindestens 80x20"));
    screen.resize(80, 20);
    ASSERT_TRUE(screen.wait_for("Esc: Ende"));
    expect_fitted_screen(screen, 20);
    screen.resize(70, 24);
    EXPECT_TRUE(screen.wait_for("80x20"));
    screen.keys({"Escape"});
    EXPECT_EQ(screen.wait_end(), 0);
    EXPECT_EQ(screen.pane("#{alternate_on} #{cursor_flag}"), "0 1");
}

// tmux as people use it: an 80x24 terminal with tmux's status line on its last row leaves
// the window 80x23. The list and a record's panel fit.
TEST_F(BrowseOnTmux, FitsAnEightyByTwentyFourClientWithTheStatusLine) {
    const tmux::Session screen = start(80, 24);
    ASSERT_TRUE(screen.started());
    pty::Child client = screen.attach(80, 24);
    ASSERT_TRUE(client.started());
    ASSERT_EQ(screen.pane("#{pane_width}x#{pane_height} #{status}"), "80x23 on");
    ASSERT_TRUE(screen.wait_for("Esc: Ende"));
    expect_fitted_screen(screen, 23);
    screen.keys({"Enter"});
    ASSERT_TRUE(screen.wait_for("Satz 1 von 40"));
    EXPECT_TRUE(screen.wait_for("Weiter mit einer Taste"));
    screen.keys({"Escape"});
    ASSERT_TRUE(screen.wait_for("Esc: Ende"));
    screen.keys({"Escape"});
    EXPECT_EQ(screen.wait_end(), 0);
}

// A resize while a record's panel is open draws the screen, the list and the panel again.
TEST_F(BrowseOnTmux, ResizeDrawsARecordsPanelAgain) {
    const tmux::Session screen = start(80, 24);
    ASSERT_TRUE(screen.started());
    ASSERT_TRUE(screen.wait_for("Esc: Ende"));
    screen.keys({"Down", "Enter"});
    ASSERT_TRUE(screen.wait_for("Satz 2 von 40"));
    for (const auto& [columns, rows] : {std::pair{100, 30}, {80, 20}}) {
        SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
        screen.resize(columns, rows);
        for (int tries = 0; tries < 250; ++tries) {
            const std::vector<std::string> lines = screen.lines();
            if (static_cast<int>(lines.size()) == rows && lines.back().find("Esc: Ende") != std::string::npos) break;
            usleep(20'000);
        }
        const std::vector<std::string> lines = screen.lines();
        ASSERT_EQ(static_cast<int>(lines.size()), rows);
        EXPECT_NE(lines.back().find("/ oder F3: Text suchen"), std::string::npos) << lines.back();
        EXPECT_EQ(lines[0].rfind(" Vorka Records  VORKA.DAT", 0), 0u) << lines[0];
        EXPECT_TRUE(screen.wait_for("Satz 2 von 40"));
        EXPECT_TRUE(screen.wait_for("Weiter mit einer Taste, F10 beendet."));
    }
    screen.keys({"Space"});
    EXPECT_TRUE(screen.wait_for_gone("Satz 2 von 40"));
    EXPECT_TRUE(screen.wait_for_highlighted("Hartmann, J\u00F6rg")) << screen.highlighted();
    screen.keys({"Escape"});
    EXPECT_EQ(screen.wait_end(), 0);
}

TEST_F(BrowseOnTmux, ResizeAndCtrlLDrawTheWholeScreenWithTheSameRecordHighlighted) {
    const tmux::Session screen = start(80, 24);
    ASSERT_TRUE(screen.started());
    ASSERT_TRUE(screen.wait_for("Esc: Ende"));
    EXPECT_EQ(screen.pane("#{alternate_on} #{cursor_flag}"), "1 0");  // full screen, cursor hidden
    screen.keys({"Down", "Down", "Down"});
    const std::string petra = "\u00D6zt\u00FCrk, Petra, K\u00F6nigsweg 109";
    ASSERT_TRUE(screen.wait_for(petra));
    screen.wait_for_highlighted(petra, 2000);
    EXPECT_NE(screen.highlighted().find(petra), std::string::npos) << screen.highlighted();

    screen.resize(100, 40);
    ASSERT_TRUE(screen.wait_for("10034"));  // record 35 on the list's last row
    expect_fitted_screen(screen, 40);
    EXPECT_NE(screen.highlighted().find(petra), std::string::npos) << screen.highlighted();

    screen.resize(80, 24);
    ASSERT_TRUE(screen.wait_for_gone("10034"));
    ASSERT_TRUE(screen.wait_for("Esc: Ende"));
    expect_fitted_screen(screen, 24);
    EXPECT_NE(screen.highlighted().find(petra), std::string::npos) << screen.highlighted();

    // Garbage on the terminal from elsewhere, then Ctrl+L.
    ASSERT_TRUE(screen.write_to_terminal("\x1b[2J\x1b[10;10HGARBAGE GARBAGE\x1b[20;1H\x1b[7mMORE GARBAGE"));
    ASSERT_TRUE(screen.wait_for("GARBAGE"));
    screen.keys({"C-l"});
    ASSERT_TRUE(screen.wait_for_gone("GARBAGE"));
    ASSERT_TRUE(screen.wait_for("Esc: Ende"));
    expect_fitted_screen(screen, 24);
    EXPECT_NE(screen.highlighted().find(petra), std::string::npos) << screen.highlighted();

    const pid_t pid = screen.program_pid();
    ASSERT_GT(pid, 0);
    // Ended by a signal: the shell's screen and the cursor are back all the same.
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(screen.wait_end(), 128 + SIGTERM);
    EXPECT_EQ(screen.pane("#{alternate_on} #{cursor_flag}"), "0 1");
}

// Under an interactive shell: Ctrl+Z gives the shell its screen and the cursor, fg brings
// the full screen back, drawn again with the same record highlighted.
TEST_F(BrowseOnTmux, CtrlZAndFgLeaveAndEnterTheFullScreen) {
    const tmux::Session shell({"/bin/bash", "--norc", "--noprofile", "-i"}, 80, 24, {"PS1=$ "}, dir_.path());
    ASSERT_TRUE(shell.started());
    ASSERT_TRUE(shell.wait_for("$"));
    shell.type("'" + program + "' browse VORKA.DAT");
    shell.keys({"Enter"});
    ASSERT_TRUE(shell.wait_for("Esc: Ende"));
    shell.keys({"Down"});
    ASSERT_TRUE(shell.wait_for_highlighted("Hartmann, J\u00F6rg"));
    EXPECT_EQ(shell.pane("#{alternate_on} #{cursor_flag}"), "1 0");
    shell.keys({"C-z"});
    EXPECT_TRUE(shell.wait_for_pane("#{alternate_on} #{cursor_flag}", "0 1"));
    EXPECT_TRUE(shell.wait_for("Stopped"));
    shell.type("fg");
    shell.keys({"Enter"});
    EXPECT_TRUE(shell.wait_for_pane("#{alternate_on} #{cursor_flag}", "1 0"));
    ASSERT_TRUE(shell.wait_for("Esc: Ende"));
    expect_fitted_screen(shell, 24);
    EXPECT_TRUE(shell.wait_for_highlighted("Hartmann, J\u00F6rg")) << shell.highlighted();
    shell.keys({"Escape"});
    EXPECT_TRUE(shell.wait_for_pane("#{alternate_on} #{cursor_flag}", "0 1"));
}

TEST_F(BrowseOnTmux, SearchesBothTextsAndKeepsThePlaceAfterARecordsPanel) {
    const tmux::Session screen = start(80, 25);
    ASSERT_TRUE(screen.started());
    ASSERT_TRUE(screen.wait_for("Esc: Ende"));

    // Lower case with umlauts finds upper case: the first text of record 7.
    screen.keys({"/"});
    ASSERT_TRUE(screen.wait_for("Suchen:"));
    EXPECT_EQ(screen.pane("#{cursor_flag}"), "1");  // the field shows its cursor
    screen.type("\u00E4u\u00DFere");
    screen.keys({"Enter"});
    EXPECT_TRUE(screen.wait_for_highlighted("Kr\u00E4mer, Ute, \u00C4u\u00DFere Ringstra\u00DFe 42")) << screen.highlighted();
    EXPECT_EQ(screen.pane("#{cursor_flag}"), "0");
    screen.keys({"F3"});  // the next one
    EXPECT_TRUE(screen.wait_for_highlighted("Schr\u00F6der, J\u00F6rg, \u00C4u\u00DFere")) << screen.highlighted();

    // Upper case finds the second text; F3 goes on from there.
    screen.keys({"/"});
    ASSERT_TRUE(screen.wait_for("Suchen:"));
    screen.type("K\u00D6LN");
    screen.keys({"Enter"});
    EXPECT_TRUE(screen.wait_for_highlighted("J\u00E4ger, Brigitte, Br\u00FCckenstra\u00DFe 97")) << screen.highlighted();
    screen.keys({"F3"});
    const std::string juergen = "\u00D6zt\u00FCrk, J\u00FCrgen, Br\u00FCckenstra\u00DFe 53";
    EXPECT_TRUE(screen.wait_for_highlighted(juergen)) << screen.highlighted();

    // The record's panel, and back at the same place.
    const std::string top_row = screen.line(3);
    screen.keys({"Enter"});
    ASSERT_TRUE(screen.wait_for("Satz 13 von 40"));
    screen.keys({"Space"});
    ASSERT_TRUE(screen.wait_for("Esc: Ende"));
    EXPECT_TRUE(screen.wait_for_highlighted(juergen)) << screen.highlighted();
    EXPECT_EQ(screen.line(3), top_row);

    // Nothing found: a notice, and the place stays.
    screen.keys({"/"});
    ASSERT_TRUE(screen.wait_for("Suchen:"));
    screen.type("zzz");
    screen.keys({"Enter"});
    EXPECT_TRUE(screen.wait_for("Nicht gefunden: zzz"));
    EXPECT_TRUE(screen.wait_for_highlighted(juergen)) << screen.highlighted();

    // A resize while the field is open: it comes back on the new last row with what was
    // typed, and typing goes on; round past the end to record 34.
    screen.keys({"/"});
    ASSERT_TRUE(screen.wait_for("Suchen:"));
    screen.type("wag");
    ASSERT_TRUE(screen.wait_for("Suchen: wag"));
    screen.resize(100, 40);
    ASSERT_TRUE(screen.wait_for("10034"));
    std::vector<std::string> lines = screen.lines();
    ASSERT_EQ(lines.size(), 40u);
    EXPECT_NE(lines[39].find("Suchen: wag"), std::string::npos) << lines[39];
    EXPECT_EQ(cell(lines[38], 1), "\u2514");
    screen.type("ner");
    screen.keys({"Enter"});
    EXPECT_TRUE(screen.wait_for_highlighted("Wagner, Klaus")) << screen.highlighted();

    screen.keys({"Escape"});
    EXPECT_EQ(screen.wait_end(), 0);
    EXPECT_EQ(screen.pane("#{alternate_on} #{cursor_flag}"), "0 1");
}

}  // namespace
