#include <string_view>

#include <gtest/gtest.h>

#include "console/colour.h"
#include "console/console.h"
#include "console/output.h"
#include "tests/support/fake_terminal.h"

namespace {

TEST(ColourSequence, FollowsThePcPalette) {
    struct Case {
        int foreground;
        int background;
        std::string_view expected;
    };
    constexpr Case cases[] = {
        {7, 0, "\x1b[0;37;40m"},
        {14, 1, "\x1b[1;33;44m"},
        {8, 0, "\x1b[1;30;40m"},
        {1, 4, "\x1b[0;34;41m"},   // blue and red trade places with the ANSI order
        {3, 6, "\x1b[0;36;43m"},   // cyan and brown likewise
        {12, 0, "\x1b[1;31;40m"},
        {15, 7, "\x1b[1;37;47m"},
        {16, 0, "\x1b[0;37;40m"},  // past the palette: light grey
        {-1, 0, "\x1b[0;37;40m"},
        {7, 8, "\x1b[0;37;8m"},    // a background past 7 is written as given
        {7, 44, "\x1b[0;37;44m"},
        {7, -1, "\x1b[0;37;-1m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "foreground " << c.foreground << ", background " << c.background);
        EXPECT_EQ(console::detail::colour_sequence(c.foreground, c.background).view(), c.expected);
    }
}

TEST(CursorSequence, PutsRowBeforeColumn) {
    EXPECT_EQ(console::detail::cursor_sequence(5, 10).view(), "\x1b[5;10H");
    EXPECT_EQ(console::detail::cursor_sequence(1, 1).view(), "\x1b[1;1H");
    // Positions are unsigned: a negative one reaches the terminal as its unsigned value.
    EXPECT_EQ(console::detail::cursor_sequence(static_cast<unsigned>(-1), 0).view(), "\x1b[4294967295;0H");
}

using SetColour = WithFakeTerminal;

TEST_F(SetColour, WritesItsSequenceAndFlushesOnEveryCall) {
    console::detail::put("title");
    console::set_colour(7, 0);
    console::set_colour(7, 0);
    EXPECT_EQ(fake_terminal::output(), "title\x1b[0;37;40m\x1b[0;37;40m");
    EXPECT_EQ(fake_terminal::writes(), 2);
}

}  // namespace
