#include <string>

#include <gtest/gtest.h>

#include "console/output.h"
#include "tests/support/fake_terminal.h"

namespace {

using OutputBuffer = WithFakeTerminal;

TEST_F(OutputBuffer, HoldsAWholeUpdateUntilTheFlush) {
    // A full 25-row screen of 255-cell rows with a cursor sequence and colours per row.
    std::string expected;
    for (unsigned row = 1; row <= 25; ++row) {
        console::detail::put_cursor(row, 3);
        console::detail::put_colour(7, 1);
        console::detail::put(std::string(255, 'x'));
        expected += "\x1b[" + std::to_string(row) + ";3H\x1b[0;37;44m" + std::string(255, 'x');
    }
    EXPECT_EQ(fake_terminal::writes(), 0);
    console::detail::flush();
    console::detail::flush();  // nothing left: no empty write
    EXPECT_EQ(fake_terminal::writes(), 1);
    EXPECT_EQ(fake_terminal::output(), expected);
}

TEST_F(OutputBuffer, NeverDropsWhatOverflowsIt) {
    const std::string first(console::detail::output_buffer_size - 10, 'a');
    const std::string second(100, 'b');
    const std::string huge(3 * console::detail::output_buffer_size, 'c');
    console::detail::put(first);
    console::detail::put(second);  // does not fit: the first part leaves on its own
    console::detail::put(huge);    // larger than the buffer: goes straight through
    console::detail::put('d');
    console::detail::flush();
    EXPECT_EQ(fake_terminal::output(), first + second + huge + "d");
}

}  // namespace
