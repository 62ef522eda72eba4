// The real terminal: standard input and standard output of a POSIX process.
#pragma once

#include <cstddef>

#include "console/codepage.h"
#include "console/platform/terminal.h"

namespace console::platform::posix {

// Keyboard (keyboard_posix.cpp).
bool key_ready() noexcept;
KeyPress next_key() noexcept;
bool input_ended() noexcept;

// Gives the terminal its own settings back until the next key is read (raw_mode.cpp).
void restore_terminal() noexcept;

// Screen (output_posix.cpp): writes to standard output. A terminal gets the text in the
// character set of the user's locale (see detail::cp850_to), a pipe or a file the code
// page 850 bytes as they are.
void write(const char* bytes, std::size_t count) noexcept;

// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG), asked without changing
// the program's own locale; for a locale that is not installed, the codeset in its name.
detail::Charset user_charset() noexcept;
bool user_locale_is_utf8() noexcept;  // user_charset() is UTF-8

// Erasing the display paints in the colour in force: standard output is no terminal (the
// bytes go as they are), or its terminfo entry has `bce` or cannot be found (terminfo.h).
// Asked once.
bool back_colour_erase() noexcept;

// Sleeps, carrying on after interruptions until the time is up.
void pause_ms(int milliseconds) noexcept;

// Writes all of `data` to `fd`: short writes and EINTR are carried on, EAGAIN waits for
// the descriptor. False on any other failure.
bool write_all(int fd, const char* data, std::size_t size) noexcept;

}  // namespace console::platform::posix
