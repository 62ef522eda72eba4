// Frames and centred text: the exact bytes each call sends, and that each call reaches the
// terminal in one write.
#include <string>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/output.h"
#include "tests/support/fake_terminal.h"

namespace {

const std::string frame_colour = "\x1b[0;30;47m";     // black on light grey
const std::string interior_colour = "\x1b[0;37;44m";  // light grey on blue

// A count of zero or less gives an empty string, so a frame with no columns between its corners
// needs no special case in the expected text.
std::string times(int count, const std::string& piece) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

using Frame = WithFakeTerminal;

TEST_F(Frame, DrawsEdgesCornersAndBlueInteriorInOneWrite) {
    struct Case {
        const char* name;
        int top, bottom, left, right, style;
        std::string expected;
    };
    // The inside is right - left columns wide and the right edge stands in column right + 1: with
    // left 10 and right 20 the edges are in columns 10 and 21, around ten blanks. Each side row
    // sets both colours anew.
    const std::string single_side_row = frame_colour + "\xB3" + interior_colour + times(10, " ") + frame_colour + "\xB3";
    const std::string double_side_row = frame_colour + "\xBA" + interior_colour + times(10, " ") + frame_colour + "\xBA";
    // The bottom edge has no colour sequence of its own, because the row before it already ends in
    // the frame colour. One more sequence there would fail the byte comparison.
    const std::string single_box =
        "\x1b[2;10H" + frame_colour + "\xDA" + times(10, "\xC4") + "\xBF" +
        "\x1b[3;10H" + single_side_row +
        "\x1b[4;10H" + single_side_row +
        "\x1b[5;10H" "\xC0" + times(10, "\xC4") + "\xD9";
    // Style 2 gives double lines; 0, 3 and -1 fall back to single ones, as for 1. Nothing is
    // clipped or swapped: with bottom 4 above top 9 both edges are still drawn and only the side
    // rows drop out, and with right 30 left of left 40 the corners stand side by side. Row -1 is
    // sent as the unsigned number 4294967295.
    const Case cases[] = {
        {"single line", 2, 5, 10, 20, 1, single_box},
        {"double line", 2, 5, 10, 20, 2,
         "\x1b[2;10H" + frame_colour + "\xC9" + times(10, "\xCD") + "\xBB" +
             "\x1b[3;10H" + double_side_row +
             "\x1b[4;10H" + double_side_row +
             "\x1b[5;10H" "\xC8" + times(10, "\xCD") + "\xBC"},
        {"style 0", 2, 5, 10, 20, 0, single_box},
        {"style 3", 2, 5, 10, 20, 3, single_box},
        {"style -1", 2, 5, 10, 20, -1, single_box},
        {"no side rows", 7, 8, 3, 5, 1,
         "\x1b[7;3H" + frame_colour + "\xDA\xC4\xC4\xBF" "\x1b[8;3H" "\xC0\xC4\xC4\xD9"},
        {"bottom above top", 9, 4, 3, 5, 2,
         "\x1b[9;3H" + frame_colour + "\xC9\xCD\xCD\xBB" "\x1b[4;3H" "\xC8\xCD\xCD\xBC"},
        {"right column = left column", 1, 4, 40, 40, 1,
         "\x1b[1;40H" + frame_colour + "\xDA\xBF" +
             "\x1b[2;40H" + frame_colour + "\xB3" + interior_colour + frame_colour + "\xB3" +
             "\x1b[3;40H" + frame_colour + "\xB3" + interior_colour + frame_colour + "\xB3" +
             "\x1b[4;40H" "\xC0\xD9"},
        {"right column left of left column", 1, 2, 40, 30, 2,
         "\x1b[1;40H" + frame_colour + "\xC9\xBB" "\x1b[2;40H" "\xC8\xBC"},
        {"off the screen", 24, 26, 79, 81, 1,
         "\x1b[24;79H" + frame_colour + "\xDA\xC4\xC4\xBF" +
             "\x1b[25;79H" + frame_colour + "\xB3" + interior_colour + "  " + frame_colour + "\xB3" +
             "\x1b[26;79H" "\xC0\xC4\xC4\xD9"},
        {"negative position", -1, 0, 0, 1, 1,
         "\x1b[4294967295;0H" + frame_colour + "\xDA\xC4\xBF" "\x1b[0;0H" "\xC0\xC4\xD9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset keeps the bytes and the write count of the previous case out of this one.
        fake_terminal::reset();
        console::draw_frame(c.top, c.bottom, c.left, c.right, c.style);
        EXPECT_EQ(fake_terminal::output(), c.expected);
        EXPECT_EQ(fake_terminal::writes(), 1);
    }
}

TEST_F(Frame, FullScreenBoxIsStillOneWrite) {
    // Right column 79 puts the right edge in column 80, so the frame fills 25 rows of 80 columns:
    // 78 pieces between the corners and 23 side rows.
    console::draw_frame(1, 25, 1, 79, 2);
    const std::string out = fake_terminal::output();
    EXPECT_EQ(fake_terminal::writes(), 1);
    std::string expected = "\x1b[1;1H" + frame_colour + "\xC9" + times(78, "\xCD") + "\xBB";
    for (int row = 2; row <= 24; ++row) {
        expected += "\x1b[" + std::to_string(row) + ";1H" + frame_colour + "\xBA" + interior_colour + times(78, " ") +
                    frame_colour + "\xBA";
    }
    expected += "\x1b[25;1H\xC8" + times(78, "\xCD") + "\xBC";
    EXPECT_EQ(out, expected);
}

TEST_F(Frame, TakesAlongWhatWasBufferedBeforeIt) {
    // The x is only buffered at this point. The frame has to follow it in the same write, which
    // keeps the order on the screen and the count at one.
    console::detail::put("x");
    console::draw_frame(1, 2, 1, 1, 1);
    EXPECT_EQ(fake_terminal::writes(), 1);
    EXPECT_EQ(fake_terminal::output(), "x\x1b[1;1H" + frame_colour + "\xDA\xBF\x1b[2;1H\xC0\xD9");
}

using PrintCentred = WithFakeTerminal;

TEST_F(PrintCentred, CentresOn80ColumnsWithTheSpareColumnOnTheRight) {
    struct Case {
        std::string text;
        int row;
        const char* cursor;
    };
    // The start column is (80 - length) / 2 + 1 in whole numbers, but at least 1: three characters
    // give 38 + 1 = 39, which leaves 38 columns free on the left and 39 on the right. Longer text
    // starts in column 1 and is sent uncut, and the row is not clamped. The literal with the e is
    // split because a hex escape would take the e as one more digit.
    const Case cases[] = {
        {"0123456789", 5, "\x1b[5;36H"},
        {"", 1, "\x1b[1;41H"},
        {"x", 12, "\x1b[12;40H"},
        {"xy", 12, "\x1b[12;40H"},
        {"xyz", 12, "\x1b[12;39H"},
        {"Gr\x81\xE1" "e", 3, "\x1b[3;38H"},  // code page bytes count one column each
        {std::string(78, 'x'), 2, "\x1b[2;2H"},
        {std::string(79, 'x'), 2, "\x1b[2;1H"},
        {std::string(80, 'x'), 25, "\x1b[25;1H"},
        {std::string(81, 'x'), 25, "\x1b[25;1H"},  // wider than the screen
        {std::string(300, 'x'), 25, "\x1b[25;1H"},
        {"abc", 0, "\x1b[0;39H"},
        {"abc", -1, "\x1b[4294967295;39H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text.size() << " characters on row " << c.row);
        fake_terminal::reset();
        console::print_centred(c.text.c_str(), c.row);
        // No colour of its own: the cursor sequence and the text, nothing else.
        EXPECT_EQ(fake_terminal::output(), c.cursor + c.text);
        EXPECT_EQ(fake_terminal::writes(), 1);
    }
}

}  // namespace
