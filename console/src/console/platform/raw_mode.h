// Raw mode for the keyboard: no echo, no line editing, Enter as 13, while Ctrl+C and
// Ctrl+Z keep their effect. The terminal's own settings come back on every way out.
#pragma once

namespace console::platform::posix {

struct KeyboardMode {
    bool terminal;   // standard input is a terminal, now in raw mode
    int erase_byte;  // its erase character (VERASE), or -1 when there is none
};

// Puts standard input into raw mode when it is a terminal; does nothing otherwise. Once
// done, the terminal's settings are restored when the program ends by returning from main
// or by exit(), and on every signal whose default action ends the process (SIGINT, SIGTERM,
// SIGHUP, SIGPIPE, SIGABRT, SIGSEGV, ...), after which the signal takes its usual effect. A
// stop by Ctrl+Z (SIGTSTP) restores them first, and raw mode comes back when the program is
// continued in the foreground (SIGCONT). Signals whose handling the program has already
// changed from the default are left to the program.
// The key modes (key_modes.h) are asked for with raw mode and put back with the settings.
// Called on the first use of the keyboard, and again on the first use after leave_raw_mode;
// the settings it finds then are the ones given back.
KeyboardMode start_raw_mode() noexcept;

// Gives the terminal the settings start_raw_mode found, and keeps raw mode off (also after
// Ctrl+Z and fg) until start_raw_mode is called again.
void leave_raw_mode() noexcept;

// Installs the handlers start_raw_mode relies on (once; later calls do nothing): the
// terminal's settings and the full screen restored on every way out, and SIGWINCH counted
// as a screen change (screen_posix.h), each only where the program left the default.
void watch_ways_out() noexcept;

}  // namespace console::platform::posix
