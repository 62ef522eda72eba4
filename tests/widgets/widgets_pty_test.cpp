// The selection list and the line input field on a real pseudo-terminal, with keys typed
// as a terminal sends them: one key at a time, and several keys in one write.

#include <sys/wait.h>

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child.h"
#include "tests/support/pty.h"

namespace {

const std::string driver = WIDGET_DRIVER;
const std::vector<std::string> utf8_locale = {"LC_ALL=C.UTF-8"};

struct Ending {
    std::string screen;   // everything the driver wrote before its outcome
    std::string outcome;  // "result=... exit_key=..." or "text=... result=... exit_key=..."
    std::string left;     // key values still waiting after the element returned
    int status;
};

// The line of `output` that starts with `start`, without its end.
std::string line_starting(const std::string& output, std::string_view start) {
    const std::size_t at = output.find("\r\n" + std::string(start));
    if (at == std::string::npos) return "(missing)";
    const std::size_t from = at + 2;
    return output.substr(from, output.find("\r\n", from) - from);
}

pty::Child start(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {driver};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pty::Child child = pty::spawn(argv, utf8_locale);
    EXPECT_TRUE(child.started());
    EXPECT_NE(child.read_until("ready\r\n").find("ready\r\n"), std::string::npos);
    return child;  // what came after "ready" is not taken yet
}

Ending finish(pty::Child& child) {
    child.read_until("\r\nleft=");
    std::string output = child.read_to_end();
    // the key modes the toolkit asks the terminal for come before "ready"
    const std::size_t ready = output.find("ready\r\n");
    if (ready != std::string::npos) output.erase(0, ready + 7);
    Ending run;
    run.screen = output.substr(0, output.find("\r\n"));
    run.outcome = line_starting(output, output.find("\r\ntext=") != std::string::npos ? "text=" : "result=");
    run.left = line_starting(output, "left=");
    run.status = child.wait();
    return run;
}

Ending run_with_keys(const std::vector<std::string>& arguments, std::string_view keys) {
    pty::Child child = start(arguments);
    child.send(keys);  // one write: the element finds them all waiting
    return finish(child);
}

TEST(WidgetsOnATerminal, ListFollowsKeysTypedOneAtATime) {
    pty::Child child = start({"list"});
    const std::string first_drawing =
        "\x1b[0;37;44m\x1b[2;5H Alpha      \x1b[3;5H Beta       \x1b[4;5H Gamma      "
        "\x1b[0;37;41m\x1b[2;5H            \x1b[2;6HAlpha";
    const std::string drawn = child.read_until(first_drawing);
    EXPECT_TRUE(drawn.ends_with("ready\r\n" + first_drawing)) << drawn;
    child.take();
    struct Step {
        const char* key;
        std::string bar;  // how the redraw ends
    };
    const Step steps[] = {
        {"\x1b[B", "\x1b[3;5H Beta "},
        {"\x1b[B", "\x1b[4;5H Gamma "},
        {"\x1b[B", "\x1b[4;5H Delta "},   // the window scrolls
        {"\x1b[A", "\x1b[3;5H Gamma "},
        {"e", "\x1b[4;5H Epsilon "},      // found by its first letter, in either case
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.bar);
        child.send(step.key);
        const std::string redraw = child.read_until(step.bar);
        EXPECT_TRUE(redraw.ends_with(step.bar)) << redraw;
        child.take();
    }
    child.send("\r");
    const Ending run = finish(child);
    EXPECT_EQ(run.outcome, "result=Epsilon exit_key=5");
    EXPECT_EQ(run.left, "left=");
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
}

TEST(WidgetsOnATerminal, EndsAsTheKeysSentTogetherSay) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string_view keys;
        std::string outcome;
        std::string left = "left=";
        std::string on_screen = "";  // a piece the screen must show
    };
    const Case cases[] = {
        {"list: Down behind Enter moves the bar, not the choice", {"list"}, "\r\x1b[B",
         "result=Alpha exit_key=1", "left=", "\x1b[3;5H Beta "},
        {"list: Esc and an unknown sequence behind Enter", {"list"}, "\r\x1b\x1b[99~\x1b[B",
         "result=(null) exit_key=-2", "left=", "\x1b[3;5H Beta "},
        // on a terminal an ESC at the end of what has come is a key waiting (Esc, or Alt and a
        // key still on its way): the list reads it before it returns, and it is Esc
        {"list: Esc typed ahead behind Enter", {"list"}, "\r\x1b", "result=(null) exit_key=-2"},
        // ESC and Enter at once are Alt+Enter, which the list does not know; Left ends it
        {"list: Esc and Enter in one write are Alt+Enter", {"list"}, "\x1b\r\x1b[D",
         "result=fallback exit_key=-575"},
        {"list: Alt+x behind Enter is no Esc", {"list"}, "\r\x1bx", "result=Alpha exit_key=1"},
        {"list: Alt+Down behind Enter is no Esc", {"list"}, "\r\x1b\x1b[B", "result=Alpha exit_key=1", "left="},
        // a terminal's line feed (Ctrl+J, alacritty's keypad Enter) is Enter
        {"list: line feed", {"list"}, "\x1b[B\n", "result=Beta exit_key=2"},
        {"list: Left", {"list"}, "\x1b[B\x1b[D", "result=fallback exit_key=-575"},
        {"list: a lone Esc", {"list"}, "\x1b", "result=(null) exit_key=-2"},
        {"list: End and Enter", {"list"}, "\x1b[F\r", "result=Epsilon exit_key=5"},
        {"line: typing behind Enter still counts", {"line", "ABCD"}, "ab\r\x1b[Dc",
         "text=acCD result=acCD exit_key=13"},
        {"line: Esc ends at once, the keys behind it stay", {"line", "ABCD"}, "xy\x1b\x1b[99~zz",
         "text=xyCD result=ABCD exit_key=-2", "left=122,122", "\x1b[6;3H\x1b[0;37;40mxyCD"},
        {"line: Alt+z (ESC z at once) is no Esc and no z", {"line", "ABCD"}, "xy\x1bz\r",
         "text=xyCD result=xyCD exit_key=13"},
        {"line: Esc typed ahead behind Enter", {"line", "ABCD"}, "ab\r\x1b", "text=abCD result=ABCD exit_key=-2",
         "left=", "\x1b[6;3H\x1b[0;37;40mabCD"},
        {"line: Esc and Enter in one write are Alt+Enter: a bell", {"line", "ABCD"}, "x\x1b\r\x1b[A",
         "text=xBCD result=xBCD exit_key=72", "left=", "\a"},
        {"line: Alt+x behind Enter rings and keeps Enter", {"line", "ABCD"}, "ab\r\x1bx",
         "text=abCD result=abCD exit_key=13", "left=", "\a"},
        {"line: line feed", {"line", "ABCD"}, "ab\n", "text=abCD result=abCD exit_key=13"},
        {"line: insert mode", {"line", "ABCD"}, "\x1b[2~\x1b[C9\r", "text=A9BC result=A9BC exit_key=13"},
        {"line: Delete and the erase key", {"line", "ABCD"}, "\x1b[C\x1b[3~\x7f\r",
         "text=CD   result=CD   exit_key=13"},
        {"line: an umlaut typed in UTF-8 is its code page byte", {"line", "ABCD"}, "\xc3\xa4\r",
         "text=\\x84BCD result=\\x84BCD exit_key=13", "left=", "\x1b[6;3H\xc3\xa4" "BCD"},
        {"line: F10", {"line", "ABCD"}, "\x1b[21~", "text=ABCD result=ABCD exit_key=-3"},
        {"line: cursor up", {"line", "ABCD"}, "\x1b[A", "text=ABCD result=ABCD exit_key=72"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Ending run = run_with_keys(c.arguments, c.keys);
        EXPECT_EQ(run.outcome, c.outcome);
        EXPECT_EQ(run.left, c.left);
        EXPECT_NE(run.screen.find(c.on_screen), std::string::npos) << run.screen;
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    }
}

// The list's first drawing and the field's first and last drawings, as the driver draws them.
const std::string list_drawing =
    "\x1b[0;37;44m\x1b[2;5H Alpha      \x1b[3;5H Beta       \x1b[4;5H Gamma      "
    "\x1b[0;37;41m\x1b[2;5H            \x1b[2;6HAlpha";
const std::string field_drawing = "\x1b[0;30;46m\x1b[6;3HABCD\x1b[6;3H";
const std::string field_closed = "\x1b[6;3H\x1b[0;37;40mABCD";

// End of input is no key: the keys before it count, and an element that no key before it
// ended ends as Esc ends it, at once, writing nothing more than its Esc ending does.
TEST(EndOfInput, EndsTheElementsOnPipes) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string_view input;
        std::string printed;  // everything after "ready"
    };
    const Case cases[] = {
        {"list", {"list"}, "", list_drawing + "\nresult=(null) exit_key=-2\nleft=\n"},
        {"list after Down and Enter", {"list"}, "\x1b[B\r", "result=Beta exit_key=2\nleft=\n"},
        {"field", {"line", "ABCD"}, "", field_drawing + field_closed + "\ntext=ABCD result=ABCD exit_key=-2\nleft=\n"},
        {"field after typing and Enter", {"line", "ABCD"}, "ab\r", "\ntext=abCD result=abCD exit_key=13\nleft=\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv = {driver};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const child::Finished run = child::run_piped(argv, c.input, utf8_locale);
        EXPECT_TRUE(run.output.starts_with("ready\n")) << run.output;
        EXPECT_TRUE(run.output.ends_with(c.printed)) << testing::PrintToString(run.output);
        EXPECT_EQ(run.output.find('\a'), std::string::npos);
        EXPECT_EQ(run.status, 0);
    }
}

TEST(EndOfInput, EndsTheElementsWhenTheTerminalHangsUp) {
    struct Case {
        std::vector<std::string> arguments;
        std::string printed;  // everything after "ready"
    };
    const Case cases[] = {
        {{"list"}, list_drawing + "\nresult=(null) exit_key=-2\nleft=\n"},
        {{"line", "ABCD"}, field_drawing + field_closed + "\ntext=ABCD result=ABCD exit_key=-2\nleft=\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        std::vector<std::string> argv = {driver};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        pty::Child child = pty::spawn_with_output_pipe(argv, utf8_locale, true);
        ASSERT_TRUE(child.started());
        ASSERT_NE(child.read_until("ready\n").find("ready\n"), std::string::npos);
        child.hang_up();
        EXPECT_EQ(child.read_to_end(), "ready\n" + c.printed);
        const int status = child.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

}  // namespace
