// The calls for programs of their own: screen output through the toolkit's buffer, code
// page 850 to and from UTF-8, and the version.
#include <string>

#include <gtest/gtest.h>

#include "console/console.h"
#include "tests/support/fake_terminal.h"

namespace {

using ScreenCalls = WithFakeTerminal;

TEST_F(ScreenCalls, WriteTheirSequencesAndTextIntoTheBufferUntilTheFlush) {
    console::clear_screen();
    console::move_cursor(5, 10);
    console::put_text("Gr\x81\xe1" "e");
    console::put_text_at(24, 80, "");
    console::put_text_at(1, 2, "x");
    console::move_cursor(-1, 0);  // written as given, as an unsigned number
    EXPECT_EQ(fake_terminal::writes(), 0);
    console::flush();
    console::flush();  // nothing left: no second write
    EXPECT_EQ(fake_terminal::writes(), 1);
    EXPECT_EQ(fake_terminal::output(),
              "\x1b[2J\x1b[1;1H\x1b[5;10HGr\x81\xe1" "e\x1b[24;80H\x1b[1;2Hx\x1b[4294967295;0H");
}

// A terminal that clears to its own background gets every cell painted in the colour in
// force, so that a cleared screen is the colour the program chose, as on the PC.
TEST_F(ScreenCalls, ClearingPaintsTheScreenWhereTheTerminalErasesInItsOwnBackground) {
    fake_terminal::set_back_colour_erase(false);
    fake_terminal::set_size(3, 4);
    console::set_colour(7, 1);
    console::clear_screen();
    console::flush();
    EXPECT_EQ(fake_terminal::output(),
              "\x1b[0;37;44m\x1b[2J\x1b[1;1H    \x1b[2;1H    \x1b[3;1H    \x1b[1;1H");
}

TEST_F(ScreenCalls, APromptIsOnTheScreenBeforeTheWaitForAKey) {
    fake_terminal::reset("j");
    console::put_text_at(3, 1, "Speichern? (J/N)");
    EXPECT_EQ(console::ask_yes_no(), 1);
    EXPECT_EQ(fake_terminal::output(), "\x1b[3;1HSpeichern? (J/N)");
    EXPECT_EQ(fake_terminal::writes(), 1);
}

TEST_F(ScreenCalls, RestoreTerminalWritesWhatIsBufferedBeforeHandingTheTerminalBack) {
    console::put_text_at(2, 1, "Name: ");
    console::restore_terminal();
    EXPECT_EQ(fake_terminal::output(), "\x1b[2;1HName: ");
    EXPECT_EQ(fake_terminal::restores(), 1);
}

std::string all_bytes() {
    std::string bytes;
    for (int b = 0; b <= 255; ++b) bytes += static_cast<char>(b);
    return bytes;
}

TEST(Utf8, EveryByteOfTheCodePageComesBackFromItsCharacter) {
    const std::string cp850 = all_bytes();
    const std::string utf8 = console::to_utf8(cp850);
    EXPECT_EQ(console::from_utf8(utf8), cp850);
    EXPECT_EQ(utf8.substr(0, 128), cp850.substr(0, 128));  // ASCII and control bytes as they are
    EXPECT_EQ(console::to_utf8("M\x81ller, Stra\xe1" "e \xc9\xcd\xbb"), "Müller, Straße ╔═╗");
    EXPECT_EQ(console::to_utf8(""), "");
}

TEST(Utf8, CharactersWithoutAByteAndBrokenBytesAreDropped) {
    struct Case {
        const char* what;
        std::string utf8;
        std::string cp850;
    };
    const Case cases[] = {
        {"umlauts", "Grüße aus Köln", "Gr\x81\xe1" "e aus K\x94ln"},
        {"euro sign and emoji", "5 € 😀!", "5  !"},
        {"a stray continuation byte", "a\xa4" "b", "ab"},
        {"a lead byte broken off", "a\xc3" "b", "ab"},
        {"an overlong slash", "a\xc0\xaf" "b", "ab"},
        {"a surrogate", "a\xed\xa0\x80" "b", "ab"},
        {"a character cut at the end", "ab\xe2\x82", "ab"},
        {"a zero byte is a character", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(console::from_utf8(c.utf8), c.cp850);
    }
}

TEST(Version, IsTheProjectsVersionAndItsMacros) {
    EXPECT_STREQ(console::version(), PROJECT_VERSION);
    EXPECT_EQ(std::to_string(CONSOLE_VERSION_MAJOR) + "." + std::to_string(CONSOLE_VERSION_MINOR) + "." +
                  std::to_string(CONSOLE_VERSION_PATCH),
              PROJECT_VERSION);
}

}  // namespace
