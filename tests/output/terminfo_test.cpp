// The terminal's back-colour erase, read from its terminfo entry without a curses library.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/platform/terminfo.h"

namespace {

using console::platform::posix::back_colour_erase_in;
using console::platform::posix::back_colour_erase_of;
using console::platform::posix::Capability;

// A compiled entry: the header, the names, then `booleans` flags, `bce` (the 29th) as given.
std::vector<unsigned char> entry(unsigned magic, std::size_t booleans, bool bce) {
    const std::string names = "test|a terminal for the tests";
    std::vector<unsigned char> bytes = {static_cast<unsigned char>(magic & 0xff), static_cast<unsigned char>(magic >> 8)};
    for (const std::size_t value : {names.size() + 1, booleans, std::size_t{0}, std::size_t{0}, std::size_t{0}}) {
        bytes.push_back(static_cast<unsigned char>(value & 0xff));
        bytes.push_back(static_cast<unsigned char>(value >> 8));
    }
    bytes.insert(bytes.end(), names.begin(), names.end());
    bytes.push_back(0);
    for (std::size_t i = 0; i < booleans; ++i) bytes.push_back(i == 28 && bce ? 1 : (i == 1 ? 1 : 0));
    return bytes;
}

TEST(Terminfo, ReadsBackColourEraseFromACompiledEntry) {
    EXPECT_EQ(back_colour_erase_in(entry(0432, 36, true)), Capability::present);
    EXPECT_EQ(back_colour_erase_in(entry(01036, 36, true)), Capability::present);  // 32-bit numbers
    EXPECT_EQ(back_colour_erase_in(entry(0432, 36, false)), Capability::absent);
    EXPECT_EQ(back_colour_erase_in(entry(0432, 20, true)), Capability::absent);  // too few flags to have it
    std::vector<unsigned char> cut = entry(0432, 36, true);
    cut.resize(30);
    EXPECT_EQ(back_colour_erase_in(cut), Capability::unknown);
    EXPECT_EQ(back_colour_erase_in(entry(0x4242, 36, true)), Capability::unknown);  // no terminfo magic
}

// The system's own entries (ncurses-base): xterm erases in colour, GNU screen does not.
TEST(Terminfo, FindsTheSystemsEntriesAndNothingOutsideTheDatabase) {
    EXPECT_EQ(back_colour_erase_of("xterm"), Capability::present);
    EXPECT_EQ(back_colour_erase_of("screen"), Capability::absent);
    EXPECT_EQ(back_colour_erase_of("no-such-terminal"), Capability::unknown);
    EXPECT_EQ(back_colour_erase_of("../s/screen"), Capability::unknown);
    EXPECT_EQ(back_colour_erase_of(""), Capability::unknown);
    EXPECT_EQ(back_colour_erase_of(nullptr), Capability::unknown);
}

}  // namespace
