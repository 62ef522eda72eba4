#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "console/console.h"
#include "tests/support/fake_terminal.h"

namespace {

using fake_terminal::failed;
using namespace std::string_literals;

// Keys as the keyboard delivers them, one byte each: "\xe0H" is the prefix 224 followed by
// the scan code 72 (cursor up), "\0;"s the prefix 0 followed by 59 (F1).
const std::string cursor_up = "\xe0H";
const std::string delete_key = "\xe0S";
const std::string f1 = "\0;"s;
const std::string f10 = "\0D"s;

using ReadKey = WithFakeTerminal;

TEST_F(ReadKey, HoldsTheScanCodeBackAfterThePrefix) {
    fake_terminal::reset({224, 80});
    EXPECT_EQ(console::read_key(), 224);
    EXPECT_EQ(fake_terminal::keys_left(), 0U);
    EXPECT_NE(console::key_available(), 0);  // the keyboard is empty, the scan code is not
    EXPECT_EQ(console::read_key(), 80);
    EXPECT_EQ(console::key_available(), 0);
}

TEST_F(ReadKey, HoldsNothingBackAfterAFailedRead) {
    fake_terminal::reset({failed, 'a'});
    EXPECT_EQ(console::read_key(), -1);
    EXPECT_EQ(console::read_key(), 'a');
}

struct PromptCase {
    const char* name;
    std::string keys;
    int result;
    int bells;  // for ask_yes_no: refused keys, each rung once and followed by 20 ms
    friend void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }
};

std::string name_of(const testing::TestParamInfo<PromptCase>& row) { return row.param.name; }

class WaitKey : public WithFakeTerminal, public testing::WithParamInterface<PromptCase> {};

TEST_P(WaitKey, ReturnsTheCharacterOrTheBareScanCode) {
    fake_terminal::reset(GetParam().keys);
    console::exit_key = 7;
    EXPECT_EQ(console::wait_key(), GetParam().result);
    EXPECT_EQ(fake_terminal::keys_left(), 0U);  // an extended key is read whole
    EXPECT_EQ(fake_terminal::output(), "");
    EXPECT_EQ(console::exit_key, 7);
    console::exit_key = 0;
}

INSTANTIATE_TEST_SUITE_P(Keys, WaitKey,
                         testing::Values(PromptCase{"Enter", "\r", 13, 0}, PromptCase{"Esc", "\x1b", 27, 0},
                                         PromptCase{"LetterH", "H", 72, 0}, PromptCase{"CursorUp", cursor_up, 72, 0},
                                         PromptCase{"LetterS", "S", 83, 0}, PromptCase{"Delete", delete_key, 83, 0},
                                         PromptCase{"Semicolon", ";", 59, 0}, PromptCase{"F1", f1, 59, 0},
                                         PromptCase{"Umlaut", "\x84", 0x84, 0},
                                         // 224 is a prefix even when it came as a character
                                         PromptCase{"Code224TakesTheNextValue", "\xe0x", 'x', 0}),
                         name_of);

class AskYesNo : public WithFakeTerminal, public testing::WithParamInterface<PromptCase> {};

TEST_P(AskYesNo, AnswersAndRingsForEveryRefusedKey) {
    fake_terminal::reset(GetParam().keys);
    console::exit_key = 7;
    EXPECT_EQ(console::ask_yes_no(), GetParam().result);
    EXPECT_EQ(fake_terminal::keys_left(), 0U);
    EXPECT_EQ(fake_terminal::output(), std::string(static_cast<std::size_t>(GetParam().bells), '\a'));
    EXPECT_EQ(fake_terminal::writes(), GetParam().bells);  // each bell is flushed at once
    EXPECT_EQ(fake_terminal::pauses(), GetParam().bells);
    EXPECT_EQ(fake_terminal::slept_ms(), 20 * GetParam().bells);
    EXPECT_EQ(console::exit_key, 7);
    console::exit_key = 0;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AskYesNo,
    testing::Values(PromptCase{"CapitalJ", "J", 1, 0}, PromptCase{"SmallJ", "j", 1, 0},
                    PromptCase{"CapitalN", "N", -1, 0}, PromptCase{"SmallN", "n", -1, 0},
                    PromptCase{"Esc", "\x1b", -1, 0}, PromptCase{"CursorUpWithoutBell", cursor_up, 72, 0},
                    PromptCase{"F10", f10, 68, 0},
                    // a scan code is never taken for a letter: 74 is J, 27 is Esc
                    PromptCase{"ScanCodeOfJ", "\0J"s, 74, 0}, PromptCase{"ScanCodeOfEsc", "\xe0\x1b", 27, 0},
                    PromptCase{"RefusedYes", "Yj", 1, 1}, PromptCase{"RefusedSmallY", "yn", -1, 1},
                    PromptCase{"RefusedEnterSpaceDigit", "\r 1J", 1, 3},
                    PromptCase{"ThreeRefusedThenYes", "xyzj", 1, 3},
                    PromptCase{"RefusedThenExtended", "Y"s + cursor_up, 72, 1}),
    name_of);

// Once the input has ended, nothing waits any more: read_key fails at once on every call
// and a value is always ready; the waiting calls give their Esc answers without a pause.
using EndOfInput = WithFakeTerminal;

TEST_F(EndOfInput, ReadKeyFailsAtOnceAfterTheLastKey) {
    fake_terminal::reset({'a', 224, 72, fake_terminal::ended});
    EXPECT_EQ(console::read_key(), 'a');
    EXPECT_EQ(console::read_key(), 224);
    EXPECT_EQ(console::read_key(), 72);
    for (int call = 0; call < 3; ++call) {
        EXPECT_NE(console::key_available(), 0);
        EXPECT_EQ(console::read_key(), -1);
    }
    EXPECT_EQ(fake_terminal::pauses(), 0);
}

TEST_F(EndOfInput, WaitKeyGivesEscAndAskYesNoNoAfterTheKeysBeforeIt) {
    fake_terminal::reset({fake_terminal::ended});
    EXPECT_EQ(console::wait_key(), 27);
    fake_terminal::reset({'x', 'y', fake_terminal::ended});
    EXPECT_EQ(console::ask_yes_no(), -1);
    EXPECT_EQ(fake_terminal::output(), "\a\a");  // the two refused keys, and no bell for the end
    EXPECT_EQ(fake_terminal::pauses(), 2);
}

// For a screen drawn again on a resize: the question ends for the redraw, also after a
// refused key, and Ctrl+L asks for one; the answers stay as they are.
using QuestionForARedraw = WithFakeTerminal;

TEST_F(QuestionForARedraw, EndsOnAScreenChangeOrCtrlL) {
    const console::QuestionOptions redraw{true};
    fake_terminal::reset({'x', fake_terminal::screen_change});
    EXPECT_EQ(console::ask_yes_no(redraw), console::EXIT_REDRAW);
    EXPECT_EQ(fake_terminal::output(), "\a");  // the refused x
    fake_terminal::reset({12});
    EXPECT_EQ(console::ask_yes_no(redraw), console::EXIT_REDRAW);
    EXPECT_EQ(fake_terminal::output(), "");
    fake_terminal::reset({'x', 'J'});
    EXPECT_EQ(console::ask_yes_no(redraw), 1);
    fake_terminal::reset({224, 72});
    EXPECT_EQ(console::ask_yes_no(redraw), 72);
    fake_terminal::reset({12, 'n'});  // without the option Ctrl+L is a refused key
    EXPECT_EQ(console::ask_yes_no(console::QuestionOptions{}), -1);
    EXPECT_EQ(fake_terminal::output(), "\a");
}

using FailedReads = WithFakeTerminal;

TEST_F(FailedReads, WaitKeyPausesAndReadsAgain) {
    fake_terminal::reset({failed, failed, 'x'});
    EXPECT_EQ(console::wait_key(), 'x');
    EXPECT_EQ(fake_terminal::pauses(), 2);
    EXPECT_EQ(fake_terminal::slept_ms(), 40);
    EXPECT_EQ(fake_terminal::output(), "");
}

TEST_F(FailedReads, AskYesNoRefusesThemWithTheBell) {
    fake_terminal::reset({failed, 'n'});
    EXPECT_EQ(console::ask_yes_no(), -1);
    EXPECT_EQ(fake_terminal::output(), "\a");
    EXPECT_EQ(fake_terminal::slept_ms(), 20);
}

TEST_F(FailedReads, AfterAPrefixComeBackUnexamined) {
    fake_terminal::reset({0});  // a prefix, then the keyboard fails
    EXPECT_EQ(console::wait_key(), -1);
    fake_terminal::reset({224});
    EXPECT_EQ(console::ask_yes_no(), -1);
    EXPECT_EQ(fake_terminal::output(), "");
}

}  // namespace
