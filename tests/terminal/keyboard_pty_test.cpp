// The keyboard on real terminals: the key driver runs on a pseudo-terminal, keys are typed
// as a terminal sends them, and the terminal's settings are read back through the master
// side. Its standard input as a pipe shows the reading of input that is no terminal.

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child.h"
#include "tests/support/pty.h"

namespace {

const std::string driver = KEY_DRIVER;
const std::vector<std::string> utf8_locale = {"LC_ALL=C.UTF-8", "TERM=xterm-256color"};

// The key modes the toolkit asks an xterm-compatible terminal for while it reads keys
// (keypad-transmit, Alt as an ESC prefix, the three saved first), and what it writes on the
// way out: the defaults, then the saved modes back where the terminal keeps them.
const std::string keys_on = "\x1b[?1;1036s\x1b[?1h\x1b=\x1b[?1036h";
// The way out also gives the terminal its own attributes back.
const std::string keys_off = "\x1b[?1l\x1b>\x1b[?1036l\x1b[?1;1036r\x1b[0m";

// The values as the driver prints them on the terminal, one "v=<value>" line each.
std::string lines(std::initializer_list<int> values, std::string_view end = "\r\n") {
    std::string text;
    for (const int v : values) text += "v=" + std::to_string(v) + std::string(end);
    return text;
}

void expect_same_settings(const termios& found, const termios& now) {
    EXPECT_EQ(now.c_iflag, found.c_iflag);
    EXPECT_EQ(now.c_oflag, found.c_oflag);
    EXPECT_EQ(now.c_cflag, found.c_cflag);
    EXPECT_EQ(now.c_lflag, found.c_lflag);
    EXPECT_EQ(cfgetispeed(&now), cfgetispeed(&found));
    EXPECT_EQ(cfgetospeed(&now), cfgetospeed(&found));
    for (std::size_t i = 0; i < NCCS; ++i) EXPECT_EQ(now.c_cc[i], found.c_cc[i]) << "c_cc[" << i << "]";
}

bool in_raw_mode(const termios& mode) { return (mode.c_lflag & (ECHO | ICANON)) == 0; }

// Starts the driver held before its first use of the keyboard, takes the settings it
// found, lets it go on and waits until its keyboard is in use.
pty::Child start_driver(const std::vector<std::string>& arguments, termios& found) {
    std::vector<std::string> argv = {driver, "--hold"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pty::Child child = pty::spawn(argv, utf8_locale);
    EXPECT_TRUE(child.started());
    EXPECT_NE(child.read_until("hold\r\n").find("hold\r\n"), std::string::npos);
    found = child.settings();
    kill(child.pid(), SIGUSR1);
    const std::string started = child.read_until("ready\r\n");
    EXPECT_TRUE(started.ends_with(keys_on + "ready\r\n")) << testing::PrintToString(started);
    child.take();
    return child;
}

// Sends keys and returns what the driver printed for them, once `expected` is complete.
std::string type(pty::Child& child, std::string_view keys, const std::string& expected) {
    child.send(keys);
    child.read_until(expected);
    return child.take();
}

TEST(TerminalKeyboard, KeysArriveAsTheTerminalSendsThem) {
    struct Case {
        const char* what;
        std::string_view keys;
        std::string values;
    };
    const Case cases[] = {
        {"letter", "a", lines({'a'})},
        {"Enter", "\r", lines({13})},
        {"line feed (Ctrl+J, alacritty's keypad Enter) is Enter", "\n", lines({13})},
        {"erase key", "\x7f", lines({8})},
        {"Ctrl+S is a key", "\x13", lines({19})},
        {"Esc", "\x1b", lines({27})},
        {"xterm cursor up", "\x1b[A", lines({224, 72})},
        {"application mode cursor down", "\x1bOB", lines({224, 80})},
        {"Linux console F1", "\x1b[[A", lines({0, 59})},
        {"Delete", "\x1b[3~", lines({224, 83})},
        {"Ctrl+Left", "\x1b[1;5D", lines({224, 115})},
        {"rxvt Ctrl+Home", "\x1b[7^", lines({224, 119})},
        {"F10", "\x1b[21~", lines({0, 68})},
        {"UTF-8 umlaut", "\xc3\xa4", lines({0x84})},
        {"UTF-8 sharp s", "\xc3\x9f", lines({0xe1})},
        {"keys typed together", "x\x1b[Hy", lines({'x', 224, 71, 'y'})},
        {"unknown sequence", "\x1b[200~z", lines({'z'})},
    };
    termios found{};
    pty::Child child = start_driver({"read"}, found);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(type(child, c.keys, c.values), c.values);
    }
    child.send("q");
    const int status = child.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(TerminalKeyboard, EchoAndLineEditingAreOffWhileReading) {
    termios found{};
    pty::Child child = start_driver({"read"}, found);
    const termios reading = child.settings();
    EXPECT_TRUE(in_raw_mode(reading));
    EXPECT_NE(reading.c_lflag & ISIG, 0U) << "Ctrl+C must still interrupt";
    EXPECT_EQ(reading.c_iflag & ICRNL, 0U) << "Enter must arrive as 13";
    EXPECT_NE(reading.c_oflag & OPOST, 0U);
    // Nothing typed shows up on the screen: only the driver's own lines come back.
    EXPECT_EQ(type(child, "Q#\r", lines({'Q', '#', 13})), lines({'Q', '#', 13}));
    child.send("q");
    child.wait();
}

// Only xterm-compatible terminals are asked for Alt as an ESC prefix; the others but the
// Linux console and a dumb terminal get keypad-transmit and its default back.
TEST(TerminalKeyboard, AsksForTheKeyModesTheTerminalKnowsAndPutsThemBack) {
    struct Case {
        const char* term;
        std::string on, off;
    };
    const Case cases[] = {
        {"TERM=xterm", keys_on, keys_off},
        {"TERM=mlterm", keys_on, keys_off},
        {"TERM=st-256color", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>\x1b[0m"},
        {"TERM=rxvt-unicode-256color", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>\x1b[0m"},
        {"TERM=screen", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>\x1b[0m"},
        {"TERM=linux", "", "\x1b[0m"},  // needs no mode; its keypad would lose its digits
        {"TERM=dumb", "", ""},           // takes no control sequence at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        pty::Child child = pty::spawn({driver, "read"}, {"LC_ALL=C.UTF-8", c.term});
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.read_until("ready\r\n"), c.on + "ready\r\n");
        child.take();
        EXPECT_EQ(type(child, "q", lines({'q'}) + c.off), lines({'q'}) + c.off);
        child.wait();
        EXPECT_EQ(child.read_to_end(), "");
    }
}

// Standard output that is no terminal gets no key modes: the pipe holds the values alone.
TEST(TerminalKeyboard, WritesNoKeyModesWhenTheOutputIsNoTerminal) {
    pty::Child child = pty::spawn_with_output_pipe({driver, "read"}, utf8_locale);
    ASSERT_TRUE(child.started());
    child.send("a\x1b[Aq");
    EXPECT_EQ(child.read_to_end(), "ready\n" + lines({'a', 224, 72, 'q'}, "\n"));
    const int status = child.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// On a terminal, Alt with a key arrives as ESC and the key in one write; an Esc typed alone
// stays Esc, and so does one followed by a key after the sequence time-out.
TEST(TerminalKeyboard, EscAndAKeyAtOnceIsAltAndEscTypedBeforeAKeyStaysEsc) {
    termios found{};
    pty::Child child = start_driver({"read"}, found);
    EXPECT_EQ(type(child, "\x1b" "a", lines({0, 30})), lines({0, 30}));
    EXPECT_EQ(type(child, "\x1b\x1b[A", lines({224, 152})), lines({224, 152}));
    EXPECT_EQ(type(child, "\x1b\x7f", lines({0, 14})), lines({0, 14}));
    EXPECT_EQ(type(child, "\x1b", lines({27})), lines({27}));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(type(child, "x", lines({'x'})), lines({'x'}));
    child.send("q");
    child.wait();
}

// A sequence cut short counts as Esc once its time is up, whether the program waits in
// read_key or polls key_available; the fragment is never typed.
class CutSequence : public testing::TestWithParam<const char*> {};

TEST_P(CutSequence, CountsAsEscAndItsFragmentIsDropped) {
    termios found{};
    pty::Child child = start_driver({GetParam()}, found);
    EXPECT_EQ(type(child, "\x1b[1;", lines({27})), lines({27}));
    EXPECT_EQ(type(child, "A", lines({'A'})), lines({'A'}));
    EXPECT_EQ(type(child, "\xc3", ""), "");  // half an umlaut: dropped, no key
    EXPECT_EQ(type(child, "b", lines({'b'})), lines({'b'}));
    child.send("q");
    child.wait();
}

INSTANTIATE_TEST_SUITE_P(Modes, CutSequence, testing::Values("read", "poll"));

struct WayOut {
    const char* name;
    const char* mode;
    std::string_view keys;  // typed, when not empty
    int signal_number;      // sent, when not 0
    int exit_code;          // how the driver ends: an exit status, or 128 + a signal
    friend void PrintTo(const WayOut& w, std::ostream* os) { *os << w.name; }
};

class TerminalSettings : public testing::TestWithParam<WayOut> {};

TEST_P(TerminalSettings, ComeBackAsFoundWhenTheProgramEnds) {
    const WayOut& way = GetParam();
    termios found{};
    pty::Child child = start_driver({way.mode}, found);
    ASSERT_TRUE(in_raw_mode(child.settings()));
    if (!way.keys.empty()) child.send(way.keys);
    if (way.signal_number != 0) kill(child.pid(), way.signal_number);
    const int status = child.wait();
    ASSERT_NE(status, -1) << "the driver did not end";
    if (way.exit_code >= 128) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == way.exit_code - 128) << status;
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == way.exit_code) << status;
    }
    expect_same_settings(found, child.settings());
    EXPECT_TRUE(child.read_to_end().ends_with(keys_off)) << "the key modes are not put back";
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, TerminalSettings,
    testing::Values(WayOut{"ReturnFromMain", "read", "q", 0, 0}, WayOut{"Exit", "read", "!", 0, 3},
                    WayOut{"AnsweredPrompt", "ask", "j", 0, 0},
                    WayOut{"CtrlCInReadKey", "read", "\x03", 0, 128 + SIGINT},
                    WayOut{"CtrlCWhilePolling", "poll", "\x03", 0, 128 + SIGINT},
                    WayOut{"CtrlCInWaitKey", "wait", "\x03", 0, 128 + SIGINT},
                    WayOut{"CtrlBackslash", "read", "\x1c", 0, 128 + SIGQUIT},
                    WayOut{"Sigterm", "read", "", SIGTERM, 128 + SIGTERM},
                    WayOut{"Sighup", "read", "", SIGHUP, 128 + SIGHUP},
                    WayOut{"Sigusr1", "read", "", SIGUSR1, 128 + SIGUSR1},
                    WayOut{"Sigalrm", "poll", "", SIGALRM, 128 + SIGALRM},
                    WayOut{"Abort", "read", "@", 0, 128 + SIGABRT}),
    [](const testing::TestParamInfo<WayOut>& row) { return std::string(row.param.name); });

// A signal the program handles itself stays with it: the toolkit neither ends the program
// nor hands the terminal back.
TEST(TerminalKeyboard, LeavesASignalHandlerOfTheProgramAlone) {
    termios found{};
    pty::Child child = start_driver({"handled"}, found);
    kill(child.pid(), SIGTERM);
    EXPECT_EQ(type(child, "", "handled\r\n"), "handled\r\n");
    EXPECT_TRUE(in_raw_mode(child.settings()));
    EXPECT_EQ(type(child, "q", keys_off), lines({'q'}) + keys_off);
    const int status = child.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    expect_same_settings(found, child.settings());
}

// Waits (up to five seconds) until the terminal is in raw mode again.
bool raw_mode_returns(const pty::Child& child) {
    for (int tries = 0; tries < 500; ++tries) {
        if (in_raw_mode(child.settings())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(TerminalKeyboard, CtrlZLeavesTheShellTheTerminalAsFoundAndFgBringsRawModeBack) {
    termios found{};
    pty::Child shell = start_driver({"job", "read"}, found);
    EXPECT_EQ(type(shell, "a", lines({'a'})), lines({'a'}));
    shell.send("\x1a");  // Ctrl+Z
    EXPECT_EQ(shell.read_until("stopped\r\n"), keys_off + "stopped\r\n");
    shell.take();
    expect_same_settings(found, shell.settings());
    shell.send("fg\r");
    ASSERT_TRUE(raw_mode_returns(shell));
    // the shell's own echo of the command, then the key modes again
    EXPECT_EQ(shell.read_until(keys_on), "fg\r\n" + keys_on);
    shell.take();
    EXPECT_EQ(type(shell, "b", lines({'b'})), lines({'b'}));
    EXPECT_EQ(type(shell, "q", "job ended 0\r\n"), lines({'q'}) + keys_off + "job ended 0\r\n");
    const int status = shell.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    expect_same_settings(found, shell.settings());
}

// The driver with its standard output on a pipe that the test closes while the terminal is
// raw: the next value it prints raises SIGPIPE.
TEST(TerminalKeyboard, SettingsComeBackWhenTheOutputPipeCloses) {
    pty::Child child = pty::spawn_with_output_pipe({driver, "--hold", "read"}, utf8_locale);
    ASSERT_TRUE(child.started());
    ASSERT_NE(child.read_until("hold\n").find("hold\n"), std::string::npos);
    const termios found = child.settings();
    kill(child.pid(), SIGUSR1);
    ASSERT_NE(child.read_until("ready\n").find("ready\n"), std::string::npos);
    ASSERT_TRUE(in_raw_mode(child.settings()));
    child.close_output();
    child.send("a");
    const int status = child.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
    expect_same_settings(found, child.settings());
}

// The job shell takes the terminal back while the driver reads keys in raw mode; SIGTERM to
// the driver, now in the background, must end it rather than stop it for touching the
// terminal.
TEST(TerminalKeyboard, SigtermEndsARawModeJobInTheBackground) {
    termios found{};
    pty::Child shell = start_driver({"job", "read"}, found);
    EXPECT_EQ(type(shell, "a", lines({'a'})), lines({'a'}));
    ASSERT_TRUE(in_raw_mode(shell.settings()));
    kill(shell.pid(), SIGUSR2);
    const std::string moved = shell.read_until("\r\n");
    ASSERT_TRUE(moved.starts_with("background ")) << moved;
    shell.take();
    const pid_t job = std::stoi(moved.substr(11));
    kill(job, SIGTERM);
    EXPECT_EQ(shell.read_until("\r\n"), keys_off + "job ended " + std::to_string(128 + SIGTERM) + "\r\n");
    const int status = shell.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    expect_same_settings(found, shell.settings());
}

TEST(TerminalKeyboard, RestoreTerminalLetsStdioReadALineUntilTheNextKey) {
    termios found{};
    pty::Child child = start_driver({"line"}, found);
    EXPECT_EQ(type(child, "a", "restored\r\n"), lines({'a'}) + keys_off + "restored\r\n");
    expect_same_settings(found, child.settings());
    // The terminal echoes the line itself, and Enter ends it; the next key asks for the key
    // modes again.
    EXPECT_EQ(type(child, "hello\r", keys_on), "hello\r\nline=hello\r\n" + keys_on);
    ASSERT_TRUE(raw_mode_returns(child));
    EXPECT_EQ(type(child, "b", keys_off), lines({'b'}) + keys_off);  // no echo: raw again
    const int status = child.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    expect_same_settings(found, child.settings());
}

// End of input is no key: the keys before it count, then wait_key answers Esc (27) and
// ask_yes_no No (-1), at once and without a bell.
TEST(EndOfInput, EndsTheWaitingCallsOnPipes) {
    struct Case {
        const char* mode;
        std::string_view input;
        std::string printed;
    };
    const Case cases[] = {
        {"wait", "", "v=27\n"},
        {"ask", "", "v=-1\n"},
        {"ask", "y", "\av=-1\n"},  // a refused key before the end still rings
        {"wait", "\x1b[A", "v=72\n"},
        {"wait", "\n", "v=10\n"},  // from a pipe a line feed stays 10
        {"ask", "J", "v=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << testing::PrintToString(std::string(c.input)));
        const child::Finished run = child::run_piped({driver, c.mode}, c.input, utf8_locale);
        EXPECT_EQ(run.output, "ready\n" + c.printed);
        EXPECT_EQ(run.status, 0);
    }
}

TEST(EndOfInput, EndsTheWaitingCallsOnAClosedStandardInput) {
    for (const char* mode : {"wait", "ask"}) {
        SCOPED_TRACE(mode);
        const std::string command = "exec " + driver + " " + mode + " <&-";
        const child::Finished run = child::run_piped({"/bin/sh", "-c", command}, "", utf8_locale);
        EXPECT_EQ(run.output, std::string("ready\n") + (std::string(mode) == "wait" ? "v=27\n" : "v=-1\n"));
        EXPECT_EQ(run.status, 0);
    }
}

TEST(EndOfInput, EndsTheWaitingCallsWhenTheTerminalHangsUp) {
    for (const char* mode : {"wait", "ask"}) {
        SCOPED_TRACE(mode);
        pty::Child child = pty::spawn_with_output_pipe({driver, mode}, utf8_locale, true);
        ASSERT_TRUE(child.started());
        ASSERT_NE(child.read_until("ready\n").find("ready\n"), std::string::npos);
        child.take();
        child.hang_up();
        EXPECT_EQ(child.read_to_end(), std::string(mode) == "wait" ? "v=27\n" : "v=-1\n");
        const int status = child.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

// Runs the driver with its standard input and output as pipes; returns what it printed.
std::string run_on_pipes(const std::string& mode, std::string_view input) {
    return child::run_piped({driver, mode}, input, utf8_locale).output;
}

// A locale that is not installed still gives its character set by its name: UTF-8, Latin-1
// or Latin-9 input.
TEST(PipedKeyboard, TakesTheCharacterSetFromTheLocaleNameWhenTheLocaleIsMissing) {
    struct Case {
        std::vector<std::string> settings;
        std::string values;
    };
    const Case cases[] = {
        {{"LC_ALL=xx_XX.UTF-8"}, lines({0x84, -1}, "\n")},
        {{"LC_ALL=", "LC_CTYPE=", "LANG=xx_XX.utf8@euro"}, lines({0x84, -1}, "\n")},
        {{"LC_ALL=", "LC_CTYPE=xx_XX.UTF-8", "LANG=xx_XX.ISO-8859-1"}, lines({0x84, -1}, "\n")},
        // Latin-1 bytes are their characters: Ã (0xC7 in the code page) and ¤ (0xCF); in Latin-9
        // 0xA4 is the euro sign, which the code page lacks.
        {{"LC_ALL=xx_XX.ISO-8859-15", "LANG=xx_XX.UTF-8"}, lines({0xc7, -1}, "\n")},
        {{"LC_ALL=xx_XX.ISO-8859-1"}, lines({0xc7, 0xcf, -1}, "\n")},
        {{"LC_ALL=", "LC_CTYPE=", "LANG=xx_XX"}, lines({0xc3, 0xa4, -1}, "\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.settings));
        EXPECT_EQ(child::run_piped({driver, "read"}, "\xc3\xa4", c.settings).output, "ready\n" + c.values);
    }
}

TEST(PipedKeyboard, ReadsBytesWithTheSameDecodingAndFailsAtTheEnd) {
    struct Case {
        const char* what;
        std::string_view input;
        std::string values;
    };
    const Case cases[] = {
        {"keys and an umlaut", "a\x1b[A\xc3\xa4\r", lines({'a', 224, 72, 0x84, 13, -1}, "\n")},
        {"a cut sequence at the end is Esc", "x\x1b[1;", lines({'x', 27, -1}, "\n")},
        {"ESC and a letter are Esc and the letter", "\x1b" "a\x1b\x1b[A", lines({27, 'a', 27, 224, 72, -1}, "\n")},
        {"no terminal, no erase key", "\x7f", lines({127, -1}, "\n")},
        {"nothing at all", "", lines({-1}, "\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run_on_pipes("read", c.input), "ready\n" + c.values);
    }
}

}  // namespace
