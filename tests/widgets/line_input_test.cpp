/*
 * Runs the line input field on scripted keys and checks what it leaves behind: the caller's
 * buffer, the returned pointer, the global exit key, the bytes on the screen and the time spent
 * waiting. Most editing rules sit in one table, whose cases go through a helper that loads the
 * keys, calls the field, replays its output on a screen model and collects the results. The other
 * tests call the field directly where exact writes, pauses or unread keys matter. The fake
 * terminal has to be reset with its script before each call, since the field reads its keys from
 * there.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/output.h"
#include "tests/support/fake_terminal.h"
#include "tests/widgets/keys.h"
#include "tests/widgets/screen_model.h"

namespace {

using namespace keys;

constexpr int x = 10;
constexpr int y = 5;

// Tells which storage the returned pointer belongs to: the caller's buffer, or a separate copy of
// the text as it was at entry, which is what Esc gives.
enum class Result { buffer, entry_copy };

struct Outcome {
    std::string text;  // the caller's buffer afterwards
    int cursor;        // p, read from where the last update left the cursor on the screen
    int exit_key;
    Result result;
    std::string result_text;
    int bells;
    ScreenModel screen;  // everything written, the final drawing included
};

// Runs the field on `text` at (x, y) with the keys already waiting.
Outcome edit(const std::string& text, const std::string& script) {
    fake_terminal::reset(script);
    // The field edits in place, so it gets a writable copy with its own terminator, and the text
    // of the test case stays available for comparison.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    const char* result = console::edit_line(buffer.data(), x, y);

    Outcome outcome{};
    // The cursor as the last redraw left it, read before the final drawing (the last write).
    const std::string output = fake_terminal::output();
    // The final drawing moves the cursor again. Replaying everything except that last write leaves
    // the model's cursor where the user last saw it.
    const std::string final_drawing = fake_terminal::last_write();
    outcome.screen.feed(output.substr(0, output.size() - final_drawing.size()));
    // Turns the screen column into a position in the text that counts from 1: column 10 gives 1,
    // and column 14, just behind four characters, gives 5.
    outcome.cursor = outcome.screen.cursor_column() - x + 1;
    outcome.screen.feed(final_drawing);

    outcome.text = buffer.data();
    outcome.exit_key = console::exit_key;
    // Only the address tells the two apart, since both texts can be equal when nothing was edited.
    outcome.result = result == buffer.data() ? Result::buffer : Result::entry_copy;
    outcome.result_text = result;
    outcome.bells = outcome.screen.bells();
    return outcome;
}

using LineInput = WithFakeTerminal;

TEST_F(LineInput, EditsAsTheKeysSay) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> keys;
        std::string expected_text;
        int cursor;
        int exit_key;
        Result result = Result::buffer;
        int bells = 0;
    };
    // The text keeps its length: inserting drops the last character, deleting fills up with a
    // blank at the end. In "ABCD" the cursor can stand at 5, behind the last character, after End
    // or typing, but Right stops at 4. End goes one past the last non-blank, except that it stays
    // at 1 when only the first character is filled. Cursor keys end with their scan code (up is
    // 72, the letter H), Esc with -2 and F10 with -3. Keys waiting behind Enter are still handled,
    // those behind Esc are not.
    const Case cases[] = {
        // typing
        {"overwrite from the start", "ABCD", {"efgh", enter}, "efgh", 5, 13},
        {"a fifth character is ignored, silently", "ABCD", {"efghi", enter}, "efgh", 5, 13},
        {"insert pushes the last one out", "ABCD", {ins, right, "9", enter}, "A9BC", 3, 13},
        {"insert on the last character", "ABCD", {ins, right, right, right, "9", enter}, "ABC9", 5, 13},
        {"insert twice is overwrite again", "ABCD", {ins, ins, "x", enter}, "xBCD", 2, 13},
        {"umlauts, 127 and high codes are characters", "ABCD", {"\x84\x7f\xe1", enter}, "\x84\x7f\xe1" "D", 4, 13},
        {"224 is always a prefix", "ABCD", {"\xe0x", enter}, "ABCD", 1, 13, Result::buffer, 1},
        // deleting
        {"delete in the middle", "ABCD", {right, del, enter}, "ACD ", 2, 13},
        {"delete after the last blanks the last", "ABCD", {end, del, enter}, "ABC ", 5, 13},
        {"backspace in the middle", "ABCD", {right, right, backspace, enter}, "ACD ", 2, 13},
        {"backspace after the last", "ABCD", {end, backspace, enter}, "ABC ", 4, 13},
        {"backspace at the start does nothing", "ABCD", {backspace, enter}, "ABCD", 1, 13},
        // moving
        {"end after trailing blanks", "AB  ", {end, enter}, "AB  ", 3, 13},
        {"end on a full line", "ABCD", {end, enter}, "ABCD", 5, 13},
        {"end past a leading blank", " A  ", {end, enter}, " A  ", 3, 13},
        {"end on blanks only", "    ", {end, enter}, "    ", 1, 13},
        {"end on one letter stays on it", "A   ", {end, enter}, "A   ", 1, 13},
        {"right stops on the last character", "ABCD", {right, right, right, right, right, enter}, "ABCD", 4, 13},
        {"left from after the last", "ABCD", {end, left, enter}, "ABCD", 4, 13},
        {"left at the start stays", "ABCD", {left, enter}, "ABCD", 1, 13},
        {"home", "ABCD", {end, home, enter}, "ABCD", 1, 13},
        // ending
        {"cursor up", "ABCD", {"x", up}, "xBCD", 2, 72},
        {"cursor down", "ABCD", {down}, "ABCD", 1, 80},
        {"page up", "ABCD", {page_up}, "ABCD", 1, 73},
        {"page down", "ABCD", {page_down}, "ABCD", 1, 81},
        {"F10", "ABCD", {f10}, "ABCD", 1, -3},
        {"Esc gives the text at entry; the buffer keeps the edits", "ABCD", {"xy", esc}, "xyCD", 3, -2,
         Result::entry_copy},
        // keys already waiting behind an ending key
        {"typing behind Enter still counts", "ABCD", {enter, "x"}, "xBCD", 2, 13},
        {"a later ending key has the last word", "ABCD", {enter, "x", up}, "xBCD", 2, 72},
        {"Esc behind Enter", "ABCD", {"x", enter, "y", esc, "z"}, "xyCD", 3, -2, Result::entry_copy},
        // the bell: once per unknown key, never for a known one
        {"unknown keys ring", "ABCD", {f1, "\t", "\x01", backspace, "abcd", "e", enter}, "abcd", 5, 13,
         Result::buffer, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome got = edit(c.text, keys::joined(c.keys));
        EXPECT_EQ(got.text, c.expected_text);
        EXPECT_EQ(got.cursor, c.cursor);
        EXPECT_EQ(got.exit_key, c.exit_key);
        EXPECT_EQ(got.result, c.result);
        // After Esc the result must be the text at entry, even though the buffer keeps the edits.
        EXPECT_EQ(got.result_text, c.result == Result::buffer ? c.expected_text : c.text);
        EXPECT_EQ(got.bells, c.bells);
        EXPECT_EQ(got.screen.faults(), "");
        // The screen ends with the edited text in light grey on black.
        EXPECT_EQ(got.screen.text(y, x, static_cast<int>(c.text.size())), c.expected_text);
        EXPECT_EQ(got.screen.colour(y, x), "0;37;40");
    }
}

TEST_F(LineInput, WritesEachUpdateInOnePieceTheLastOneBeforeReturning) {
    fake_terminal::reset(keys::joined({"e", f10}));
    char text[] = "ABCD";
    console::edit_line(text, x, y);
    // The open colours are sent once, with the first drawing, and the updates in between rely on
    // them. F10 changes nothing in the text but still causes a redraw before the final drawing.
    EXPECT_EQ(fake_terminal::output(),
              "\x1b[0;30;46m\x1b[5;10HABCD\x1b[5;10H"  // first drawing, black on cyan
              "\x1b[5;10HeBCD\x1b[5;11H"               // after e
              "\x1b[5;10HeBCD\x1b[5;11H"               // after F10
              "\x1b[5;10H\x1b[0;37;40meBCD");           // the final drawing, light grey on black
    EXPECT_EQ(fake_terminal::writes(), 4);
}

TEST_F(LineInput, RingsWithItsOwnWriteAndStillRedraws) {
    // The bell is a write of its own, ahead of the redraw for the same key. That makes five: first
    // drawing, bell, redraw, redraw after Enter, final drawing.
    fake_terminal::reset({fake_terminal::failed, 13});  // a failed read is an unknown key
    char text[] = "AB";
    console::edit_line(text, 1, 1);
    EXPECT_EQ(fake_terminal::output(),
              "\x1b[0;30;46m\x1b[1;1HAB\x1b[1;1H"
              "\a"
              "\x1b[1;1HAB\x1b[1;1H"
              "\x1b[1;1HAB\x1b[1;1H"
              "\x1b[1;1H\x1b[0;37;40mAB");
    EXPECT_EQ(fake_terminal::writes(), 5);
}

TEST_F(LineInput, PausesFiveMillisecondsAfterAKeyAndTenWhileNoneIsWaiting) {
    // Enter does not end the field at once: after its 5 ms the field waits another 10 ms with no
    // key there and then returns. The waits add up to 5 + 10 + 5 + 10 = 30.
    fake_terminal::reset({'a', fake_terminal::later, fake_terminal::later, 13});
    char text[] = "ABCD";
    console::edit_line(text, x, y);
    EXPECT_EQ(fake_terminal::pauses(), 4);  // 5 after a, 10 idle, 5 after Enter, 10 idle
    EXPECT_EQ(fake_terminal::slept_ms(), 30);
    EXPECT_STREQ(text, "aBCD");
}

TEST_F(LineInput, ReturnsBeforeKeysThatArriveAfterTheEndingKey) {
    // The x arrives too late to count as typed behind Enter. It has to stay in the queue, where
    // the next read_key finds it.
    fake_terminal::reset({13, fake_terminal::later, fake_terminal::later, 'x'});
    char text[] = "ABCD";
    EXPECT_EQ(console::edit_line(text, x, y), text);
    EXPECT_STREQ(text, "ABCD");
    EXPECT_EQ(fake_terminal::keys_left(), 1u);
    EXPECT_EQ(console::read_key(), 'x');
}

TEST_F(LineInput, EscEndsAtOnceWithoutAPauseAndLeavesLaterKeysWaiting) {
    // Unlike Enter, Esc does not look for further keys, so the x stays unread although it was
    // already waiting.
    fake_terminal::reset(keys::joined({esc, "x"}));
    char text[] = "ABCD";
    console::edit_line(text, x, y);
    EXPECT_EQ(fake_terminal::pauses(), 0);
    EXPECT_EQ(fake_terminal::keys_left(), 1u);
    EXPECT_STREQ(text, "ABCD");
}

TEST_F(LineInput, EntryCopyStaysReadableAfterTheCall) {
    fake_terminal::reset(keys::joined({"zz", esc}));
    std::string text = "Hallo";
    const char* result = console::edit_line(text.data(), x, y);
    // The assignment overwrites or replaces the memory the field worked on. A result that pointed
    // into it would no longer read "Hallo".
    text.assign("something else entirely");  // the caller's storage is gone
    EXPECT_STREQ(result, "Hallo");
}

TEST_F(LineInput, EveryCallStartsInOverwriteMode) {
    char text[] = "ABCD";
    // The first call ends with insert mode switched on. If the mode carried over, typing x in the
    // second call would give "xABC" instead of "xBCD".
    fake_terminal::reset(keys::joined({ins, enter}));
    console::edit_line(text, x, y);
    fake_terminal::reset(keys::joined({"x", enter}));
    console::edit_line(text, x, y);
    EXPECT_STREQ(text, "xBCD");
}

TEST_F(LineInput, EmptyTextEndsAtOnceAsIfEnterWasPressed) {
    fake_terminal::reset(keys::joined({"x", enter}));
    // Cleared first, so that the 13 below can only come from this call.
    console::exit_key = 0;
    char text[] = "";
    EXPECT_EQ(console::edit_line(text, x, y), text);
    EXPECT_EQ(console::exit_key, 13);
    // Without the flush, output that was merely buffered would go unnoticed and the check for an
    // empty output would prove nothing.
    console::detail::flush();
    EXPECT_EQ(fake_terminal::output(), "");
    EXPECT_EQ(fake_terminal::keys_left(), 2u);
    EXPECT_EQ(fake_terminal::pauses(), 0);
}

TEST_F(LineInput, LongTextIsEditedInItsFirst255Characters) {
    const std::string field = std::string(254, 'a') + "b";
    // 254 + 1 + 45 makes 300 characters, of which the field takes the first 255. The b is the last
    // one inside it and the c's lie outside.
    std::string text = field + std::string(45, 'c');
    // End goes after the b, where typing is ignored; Backspace then blanks the b.
    const Outcome got = edit(text, keys::joined({end, "x", backspace, esc}));
    // The c's must survive in the buffer, while the returned copy holds just the 255 characters of
    // the field.
    EXPECT_EQ(got.text, std::string(254, 'a') + " " + std::string(45, 'c'));
    EXPECT_EQ(got.result_text, field);
    EXPECT_EQ(got.cursor, 255);
    // The 256th cell must still read as '\0', which shows that no c was drawn behind the field.
    EXPECT_EQ(got.screen.text(y, x, 256), std::string(254, 'a') + " " + '\0');
}

}  // namespace
