// Text utilities. Every text and destination lives in a heap block of exactly its size, so
// a read or write one byte past it is caught when the tests run under AddressSanitizer.
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "console/console.h"

namespace {

using namespace std::string_literals;

// A copy of the text in a block that holds exactly its bytes and the terminator.
std::unique_ptr<char[]> exact_text(std::string_view text) {
    // The view need not end in a terminator, so the copy goes by its size and the terminator is
    // added by hand.
    auto block = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(block.get(), text.data(), text.size());
    block[text.size()] = '\0';
    return block;
}

// A destination with room for exactly `length` characters and the terminator, filled
// with a byte that no expected result contains.
std::unique_ptr<char[]> exact_destination(std::size_t length) {
    // The terminator's place holds '#' as well. If a function forgets to write it, the string
    // comparison finds no end inside the block instead of passing on a leftover zero.
    auto block = std::make_unique<char[]>(length + 1);
    std::memset(block.get(), '#', length + 1);
    return block;
}

TEST(FillString, RepeatsTheLowByteUpTo1024Times) {
    struct Case {
        int count;
        int character;
        std::string expected;
    };
    // Counts below 1 give an empty string and counts above 1024 give 1024 characters. The
    // character is cut to its low byte: 0x141 becomes 0x41, the letter A, and -1 becomes 0xFF. The
    // expected zeros need the s suffix, since a plain literal would end at the first one and
    // compare as empty.
    const Case cases[] = {
        {3, '*', "***"},
        {1, 'x', "x"},
        {0, '*', ""},
        {-5, '*', ""},
        {INT_MIN, '*', ""},
        {1023, '-', std::string(1023, '-')},
        {1024, '-', std::string(1024, '-')},
        {1025, '-', std::string(1024, '-')},
        {INT_MAX, '-', std::string(1024, '-')},
        {2, 0x141, "AA"},         // only the low 8 bits count
        {2, 0xC4, "\xC4\xC4"},    // box-drawing line
        {1, -1, "\xFF"},
        {2, 0, "\0\0"s},          // code 0 is a character like any other here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << ", character " << c.character);
        EXPECT_EQ(console::fill_string(c.count, c.character), c.expected);
    }
}

TEST(Spaces, GivesBlanksUpTo1024) {
    struct Case {
        int count;
        std::size_t blanks;
    };
    // The limits are those of fill_string: nothing below 1, no more than 1024. INT_MIN and INT_MAX
    // show that the count is limited before it can serve as a size.
    constexpr Case cases[] = {{0, 0}, {-5, 0}, {INT_MIN, 0}, {1, 1}, {79, 79}, {1024, 1024}, {1025, 1024}, {INT_MAX, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count);
        EXPECT_EQ(console::spaces(c.count), std::string(c.blanks, ' '));
    }
}

TEST(Trim, RemovesBlanksAndLineEndsButTabsOnlyAtTheStart) {
    struct Case {
        std::string text;
        std::string left;
        std::string right;
        std::string both;
    };
    // The left end loses blanks, tabs, CR and LF, the right end only blanks, CR and LF. So "
    // \t\r\n" trimmed on the right stops at the tab and keeps " \t", while trimming both ends
    // leaves nothing, because the left side takes the tab too.
    const Case cases[] = {
        {"\t  abc", "abc", "\t  abc", "abc"},
        {"abc\t ", "abc\t ", "abc\t", "abc\t"},
        {"\tabc\t", "abc\t", "\tabc\t", "abc\t"},
        {"", "", "", ""},
        {"\r\n", "", "", ""},
        {" \t\r\n", "", " \t", ""},
        {"  a b  ", "a b  ", "  a b", "a b"},
        {"abc", "abc", "abc", "abc"},
        {"\v\fx\v\f", "\v\fx\v\f", "\v\fx\v\f", "\v\fx\v\f"},    // only blank, CR, LF (and tab at the start)
        {" \xFF\x85\xA0 ", "\xFF\x85\xA0 ", " \xFF\x85\xA0", "\xFF\x85\xA0"},  // high bytes are text
        {std::string(300, ' ') + std::string(500, 'x') + "\r\n",          // longer than any working copy
         std::string(500, 'x') + "\r\n", std::string(300, ' ') + std::string(500, 'x'), std::string(500, 'x')},
        {"\n" + std::string(2000, 'y'), std::string(2000, 'y'), "\n" + std::string(2000, 'y'), std::string(2000, 'y')},
    };
    // Each entry pairs a function with a pointer to the member of Case that holds its expected
    // text, so one loop checks all three columns of the table.
    const struct {
        const char* name;
        void (*trim)(char*);
        std::string Case::*expected;
    } operations[] = {
        {"trim_left", console::trim_left, &Case::left},
        {"trim_right", console::trim_right, &Case::right},
        {"trim_both", console::trim_both, &Case::both},
    };
    for (const Case& c : cases) {
        for (const auto& op : operations) {
            SCOPED_TRACE(testing::Message() << op.name << " on \"" << c.text.substr(0, 20) << "\" (" << c.text.size()
                                            << " bytes)");
            // Trimming changes the text in place, so each operation needs a fresh copy; otherwise
            // the second would start from the first one's result.
            auto text = exact_text(c.text);
            op.trim(text.get());
            EXPECT_EQ(std::string(text.get()), c.*op.expected);
        }
    }
}

TEST(FindText, GivesThePositionOfTheFirstOccurrence) {
    struct Case {
        const char* text;
        const char* searched;
        int expected;
    };
    // Positions count from 1, which leaves 0 free for "not found". An empty searched text matches
    // at position 1, even in an empty text. In "aab" the attempt at position 1 fails on its second
    // character, and the search must go on at position 2, not behind the characters already
    // compared.
    constexpr Case cases[] = {
        {"Hallo Welt", "Welt", 7},
        {"Hallo Welt", "welt", 0},  // case counts
        {"Hallo Welt", "", 1},
        {"", "", 1},
        {"", "x", 0},
        {"abab", "ab", 1},
        {"aab", "ab", 2},     // a false start just before the match
        {"abc", "c", 3},      // at the very end
        {"abc", "abcd", 0},   // runs past the end of the text
        {"M\x81hle", "\x81", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.searched << "\" in \"" << c.text << '"');
        // Both texts get exact blocks, because the search can overrun either one: looking for
        // "abcd" in "abc" must stop at the terminator of the text.
        const auto text = exact_text(c.text);
        const auto searched = exact_text(c.searched);
        EXPECT_EQ(console::find_text(text.get(), searched.get()), c.expected);
    }
}

TEST(FindLastChar, GivesThePositionOfTheLastOccurrence) {
    struct Case {
        const char* text;
        char character;
        int expected;
    };
    // Positions count from 1 and 0 means not found, as in find_text. Searching for '\0' gives the
    // length plus 1, so 4 for "abc". The byte 0x84 is a negative char where char is signed, so a
    // comparison with an unsigned value would miss it.
    constexpr Case cases[] = {
        {"10/20/30", '/', 6},
        {"10/20/30", 'x', 0},
        {"aaa", 'a', 3},
        {"abc", 'a', 1},
        {"", 'a', 0},
        {"abc", '\0', 4},  // the terminator is part of the search
        {"", '\0', 1},
        {"\x84x\x84y", '\x84', 3},  // a byte above 127
    };
    for (const Case& c : cases) {
        // The code is shown as a number because the terminator and the high bytes would not be
        // readable in a message.
        SCOPED_TRACE(testing::Message() << "code " << int(static_cast<unsigned char>(c.character)) << " in \""
                                        << c.text << '"');
        const auto text = exact_text(c.text);
        EXPECT_EQ(console::find_last_char(text.get(), c.character), c.expected);
    }
}

TEST(MidText, CopiesThePieceAndClampsItToTheSource) {
    struct Case {
        const char* source;
        int start;
        int count;
        const char* expected;
    };
    // The start counts from 1, and a start below 1 is moved to 1 without shortening the count:
    // start -5 with count 2 gives "ab". From start 3 of eight characters 8 - 3 + 1 = 6 are left,
    // so counts 6, 7 and 10 give the same piece. A start behind the last character gives an empty
    // text, whatever the count.
    constexpr Case cases[] = {
        {"abcdefgh", 3, 2, "cd"},
        {"abcdefgh", 1, 8, "abcdefgh"},
        {"abcdefgh", 1, 1, "a"},
        {"abcdefgh", 8, 1, "h"},
        {"abcdefgh", 3, 6, "cdefgh"},   // exactly to the end
        {"abcdefgh", 3, 7, "cdefgh"},   // one past the end
        {"abcdefgh", 3, 10, "cdefgh"},
        {"abcdefgh", 3, 0, "cdefgh"},   // 0 or less: up to the end
        {"abcdefgh", 3, -1, "cdefgh"},
        {"abcdefgh", 2, INT_MIN, "bcdefgh"},
        {"abcdefgh", 2, INT_MAX, "bcdefgh"},  // start + count would overflow
        {"abcdefgh", 9, 2, ""},         // just past the end
        {"abcdefgh", 9, 0, ""},
        {"abcdefgh", 10, 1, ""},        // beyond the end
        {"abcdefgh", INT_MAX, INT_MAX, ""},
        {"abcdefgh", 0, 3, "abc"},      // a start below 1 counts from 1
        {"abcdefgh", -5, 2, "ab"},
        {"abcdefgh", INT_MIN, 0, "abcdefgh"},
        {"", 1, 5, ""},
        {"", 1, 0, ""},
        {"", 0, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.source << "\", start " << c.start << ", count " << c.count);
        const auto source = exact_text(c.source);
        // There is room for the clamped piece only. A function that wrote as many characters as
        // asked for, or padded the rest, would leave the block.
        auto destination = exact_destination(std::strlen(c.expected));
        EXPECT_EQ(console::mid_text(destination.get(), source.get(), c.start, c.count), destination.get());
        EXPECT_STREQ(destination.get(), c.expected);
    }
}

TEST(LeftAndRightText, CopyTheEndsAndClampTheCountToTheSource) {
    struct Case {
        const char* source;
        unsigned count;
        const char* left;
        const char* right;
    };
    // Here a count of 0 means no characters, unlike in mid_text, where it means up to the end. The
    // count is unsigned, so the upper end is the one to clamp: UINT_MAX on eight characters gives
    // all eight.
    constexpr Case cases[] = {
        {"abcdefgh", 3, "abc", "fgh"},
        {"abcdefgh", 0, "", ""},
        {"abcdefgh", 1, "a", "h"},
        {"abcdefgh", 7, "abcdefg", "bcdefgh"},
        {"abcdefgh", 8, "abcdefgh", "abcdefgh"},
        {"abcdefgh", 9, "abcdefgh", "abcdefgh"},
        {"abcdefgh", 20, "abcdefgh", "abcdefgh"},
        {"abcdefgh", UINT_MAX, "abcdefgh", "abcdefgh"},
        {"", 0, "", ""},
        {"", 5, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.source << "\", count " << c.count);
        const auto source = exact_text(c.source);
        auto left = exact_destination(std::strlen(c.left));
        EXPECT_EQ(console::left_text(left.get(), source.get(), c.count), left.get());
        EXPECT_STREQ(left.get(), c.left);
        auto right = exact_destination(std::strlen(c.right));
        EXPECT_EQ(console::right_text(right.get(), source.get(), c.count), right.get());
        EXPECT_STREQ(right.get(), c.right);
    }
}

TEST(Pieces, MayBeWrittenOverTheirOwnSource) {
    {
        // The piece already stands in its place, so only the terminator behind the third character
        // changes the text.
        auto text = exact_text("abcdefgh");
        EXPECT_EQ(console::left_text(text.get(), text.get(), 3), text.get());
        EXPECT_STREQ(text.get(), "abc");
    }
    {
        auto text = exact_text("abcdefgh");
        console::left_text(text.get(), text.get(), 99);
        EXPECT_STREQ(text.get(), "abcdefgh");
    }
    {
        // The last three characters move from index 5 to the front, and the terminator follows at
        // index 3.
        auto text = exact_text("abcdefgh");
        console::right_text(text.get(), text.get(), 3);
        EXPECT_STREQ(text.get(), "fgh");
    }
    {
        // The piece at indexes 2 to 5 moves to 0 to 3, so source and target share indexes 2 and 3.
        auto text = exact_text("abcdefgh");
        console::mid_text(text.get(), text.get(), 3, 4);
        EXPECT_STREQ(text.get(), "cdef");
    }
    {
        // The destination starts inside the source, ahead of the piece's end.
        auto text = exact_text("abcdefgh");
        // "abcd" moves from indexes 0 to 3 to indexes 2 to 5, and the terminator lands on index 6.
        // Copying byte by byte from the front would read characters it had just overwritten and
        // give "ababab".
        console::mid_text(text.get() + 2, text.get(), 1, 4);
        // All eight bytes are compared, past the new terminator, to show that the h at index 7 was
        // not touched.
        EXPECT_EQ(std::string_view(text.get(), 8), "ababcd\0h"s);
    }
}

TEST(GermanCase, ConvertsLettersAndUmlautsOnly) {
    struct Case {
        const char* text;
        const char* upper;
        const char* lower;
    };
    // The umlaut pairs are 84/8E, 94/99 and 81/9A. The characters @ and [ enclose the capitals and
    // ` and { the small letters, so a range that is one too wide shows up here.
    constexpr Case cases[] = {
        {"m\x81\xE1ig", "M\x9A\xE1IG", "m\x81\xE1ig"},                // müßig: ß has no capital
        {"\x8E\x99\x9A", "\x8E\x99\x9A", "\x84\x94\x81"},             // ÄÖÜ
        {"\x84\x94\x81", "\x8E\x99\x9A", "\x84\x94\x81"},             // äöü
        {"azAZ", "AZAZ", "azaz"},
        {"@[`{", "@[`{", "@[`{"},                                     // next to the letters
        {"\x82\x90\x86\x8F\xA4\xA5", "\x82\x90\x86\x8F\xA4\xA5", "\x82\x90\x86\x8F\xA4\xA5"},  // éÉåÅñÑ stay
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        auto upper = exact_text(c.text);
        console::to_upper_de(upper.get());
        EXPECT_STREQ(upper.get(), c.upper);
        // The conversion works in place, so the lower-case check starts again from the original
        // text and not from the capitals.
        auto lower = exact_text(c.text);
        console::to_lower_de(lower.get());
        EXPECT_STREQ(lower.get(), c.lower);
    }
}

TEST(GermanCase, LeavesEveryOtherByteAlone) {
    // Every byte from 1 to 255 once; only the letters and the three umlauts may change.
    std::string all;
    // Byte 0 is left out because it would end the text. Starting at 1 puts byte b at index b - 1,
    // which the index calculations below rely on.
    for (int b = 1; b <= 255; ++b) all += static_cast<char>(b);
    std::string upper = all;
    std::string lower = all;
    // Small and capital letters lie 32 apart: 'a' is 97, stands at index 96 and is expected to
    // become 65.
    for (int b = 'a'; b <= 'z'; ++b) upper[static_cast<std::size_t>(b - 1)] = static_cast<char>(b - 32);
    for (int b = 'A'; b <= 'Z'; ++b) lower[static_cast<std::size_t>(b - 1)] = static_cast<char>(b + 32);
    const std::pair<int, int> umlauts[] = {{0x84, 0x8E}, {0x94, 0x99}, {0x81, 0x9A}};
    // One pair serves both directions: 0x84 at index 131 becomes 0x8E in the upper-case text, and
    // 0x8E at index 141 becomes 0x84 in the lower-case text.
    for (const auto& [small, capital] : umlauts) {
        upper[static_cast<std::size_t>(small - 1)] = static_cast<char>(capital);
        lower[static_cast<std::size_t>(capital - 1)] = static_cast<char>(small);
    }

    auto text = exact_text(all);
    console::to_upper_de(text.get());
    EXPECT_EQ(std::string(text.get()), upper);
    text = exact_text(all);
    console::to_lower_de(text.get());
    EXPECT_EQ(std::string(text.get()), lower);
}

TEST(GermanCase, UpperThenLowerGivesTheLowerCaseText) {
    // The literals are split where a letter after a hex escape would count as another digit, as
    // the e after \xE1 and the B after \x9A would. The ß passes through both conversions
    // unchanged.
    auto text = exact_text("Gr\x81\xE1" "e aus K\x94ln, \x8E" "RGER \x9A" "BER \x99L");
    console::to_upper_de(text.get());
    console::to_lower_de(text.get());
    EXPECT_STREQ(text.get(), "gr\x81\xE1" "e aus k\x94ln, \x84" "rger \x81" "ber \x94l");
}

}  // namespace
