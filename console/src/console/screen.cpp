// Screen output for programs of their own: clearing, cursor placement and text, through the
// same buffer as everything the toolkit draws.
#include <string_view>

#include "console/console.h"
#include "console/output.h"

namespace console {

void clear_screen() {
    detail::put_clear_screen();
    detail::put_cursor(1, 1);
}

// Positions are written as given; a negative one reads as its unsigned value, as "%u"
// would print it.
void move_cursor(int row, int column) {
    detail::put_cursor(static_cast<unsigned>(row), static_cast<unsigned>(column));
}

void put_text(const char* text) { detail::put(text); }

void put_text_at(int row, int column, const char* text) {
    move_cursor(row, column);
    put_text(text);
}

void flush() { detail::flush(); }

#define CONSOLE_TEXT_OF(number) #number
#define CONSOLE_VERSION_TEXT(major, minor, patch) CONSOLE_TEXT_OF(major) "." CONSOLE_TEXT_OF(minor) "." CONSOLE_TEXT_OF(patch)

const char* version() {
    return CONSOLE_VERSION_TEXT(CONSOLE_VERSION_MAJOR, CONSOLE_VERSION_MINOR, CONSOLE_VERSION_PATCH);
}

}  // namespace console
