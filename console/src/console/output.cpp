#include "console/output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/colour.h"
#include "console/platform/terminal.h"

namespace console::detail {
namespace {

char buffer[output_buffer_size];
std::size_t used = 0;
bool flush_at_exit_registered = false;

void write_out(const char* bytes, std::size_t count) noexcept {
    platform::terminal().write(bytes, count);
}

}  // namespace

void put(std::string_view bytes) noexcept {
    if (!flush_at_exit_registered) {
        // Whatever is still buffered when the program ends reaches the screen.
        flush_at_exit_registered = std::atexit([] { flush(); }) == 0;
    }
    if (bytes.size() > sizeof buffer - used) {
        flush();
        if (bytes.size() >= sizeof buffer) {
            write_out(bytes.data(), bytes.size());
            return;
        }
    }
    std::memcpy(buffer + used, bytes.data(), bytes.size());
    used += bytes.size();
}

void put(char byte) noexcept { put(std::string_view(&byte, 1)); }

void put_repeated(char byte, long long count) noexcept {
    char chunk[128];
    std::memset(chunk, byte, sizeof chunk);
    while (count > 0) {
        const std::size_t n = count < static_cast<long long>(sizeof chunk) ? static_cast<std::size_t>(count) : sizeof chunk;
        put(std::string_view(chunk, n));
        count -= static_cast<long long>(n);
    }
}

void put_cursor(unsigned row, unsigned column) noexcept { put(cursor_sequence(row, column).view()); }

void put_colour(int foreground, int background) noexcept {
    put(colour_sequence(foreground, background).view());
}

// A terminal that clears to its own background (no back-colour erase: GNU screen, and
// others whose terminfo entry says so) gets the cleared screen painted with blanks in the
// colour in force, as the PC screen clears.
void put_clear_screen() noexcept {
    put("\x1b[2J");
    if (platform::terminal().back_colour_erase()) return;
    const platform::Size size = platform::terminal().size();
    for (int row = 1; row <= size.rows; ++row) {
        put_cursor(static_cast<unsigned>(row), 1);
        put_repeated(' ', size.columns);
    }
}

void flush() noexcept {
    if (used == 0) return;
    std::fflush(stdout);  // what a program printed through stdio before this update stays in front of it
    const std::size_t count = used;
    used = 0;
    write_out(buffer, count);
}

}  // namespace console::detail
