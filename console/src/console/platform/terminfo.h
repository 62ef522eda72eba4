// What the terminal's description in the terminfo database says, read from its compiled file
// without a curses library. Only what the toolkit needs: whether clearing paints in the
// colour in force (back-colour erase, `bce`).
#pragma once

#include <span>

namespace console::platform::posix {

enum class Capability { present, absent, unknown };

// `bce` in a compiled terminfo entry (the legacy format, magic 0432, or the one with 32-bit
// numbers, magic 01036); unknown for anything that is no such entry.
Capability back_colour_erase_in(std::span<const unsigned char> entry) noexcept;

// `bce` of the terminal named `term`, from the first entry found in the usual places
// ($TERMINFO, ~/.terminfo, $TERMINFO_DIRS, /etc/terminfo, /lib/terminfo,
// /usr/share/terminfo); unknown when there is none.
Capability back_colour_erase_of(const char* term) noexcept;

}  // namespace console::platform::posix
