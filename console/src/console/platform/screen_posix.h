// The terminal's size and the full screen on the real terminal (screen_posix.cpp).
#pragma once

#include "console/platform/terminal.h"

namespace console::platform::posix {

// Rows and columns of the terminal on standard output, standard input or standard error,
// the first that is one; 80 by 25 when none is, and for a size the terminal leaves at 0.
Size terminal_size() noexcept;

// The count of screen changes: SIGWINCH and SIGCONT move it on. Starts watching the signals.
unsigned screen_changes() noexcept;

// The full screen: the alternate screen with the cursor hidden. The toolkit writes the
// sequences through its output buffer and records here what the terminal shows, so that the
// signal handlers and the end of the program can put the shell's screen back.
const char* full_screen_sequence(bool enter) noexcept;  // "ESC[?1049h ESC[?25l" or the reverse
void set_full_screen(bool on) noexcept;
bool full_screen() noexcept;

// For the signal handlers (async-signal-safe): the shell's screen back before the process
// stops or ends, and the full screen again when it is continued.
void note_screen_change() noexcept;
void hide_full_screen() noexcept;
void show_full_screen_again() noexcept;

}  // namespace console::platform::posix
