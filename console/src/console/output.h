// The toolkit's screen output: bytes are collected in one buffer of our own and leave
// through the terminal's write (platform/terminal.h) in one piece when an update is done.
//
// The only control sequences the toolkit sends:
//   ESC [ i ; f ; b m    select graphic rendition: intensity 0/1, foreground 30-37, background
//   ESC [ row ; col H    cursor position, both counted from 1
//   ESC [ 2 J            erase the whole display
#pragma once

#include <cstddef>
#include <string_view>

namespace console::detail {

// Appends bytes to the output buffer. A buffer that fills up is written out first, so
// nothing is ever dropped; an update smaller than the buffer always leaves in one write.
void put(std::string_view bytes) noexcept;
void put(char byte) noexcept;

// `count` copies of one byte; nothing for a count of 0 or less. Never allocates.
void put_repeated(char byte, long long count) noexcept;

// "ESC [ row ; column H", both in unsigned decimal.
void put_cursor(unsigned row, unsigned column) noexcept;

// The colour sequence of set_colour, without its flush: for drawing code that flushes
// once when its whole update is in the buffer.
void put_colour(int foreground, int background) noexcept;

// "ESC [ 2 J"; on a terminal without back-colour erase, then every cell painted with a blank
// in the colour in force (the cursor is left on the last row).
void put_clear_screen() noexcept;

// Hands everything buffered to the terminal in one write. Nothing to do when empty.
void flush() noexcept;

// Size of the output buffer; an update up to this size leaves in one write.
inline constexpr std::size_t output_buffer_size = std::size_t{64} * 1024;

}  // namespace console::detail
