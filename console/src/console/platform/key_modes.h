// The terminal modes that make keys unambiguous, asked for while raw mode is in force and
// put back with the terminal's settings. Written to standard output, and only when it is a
// terminal.
#pragma once

namespace console::platform::posix {

// Decides what to write, from standard output and TERM as they are now; called when raw
// mode starts, before set_key_modes.
void prepare_key_modes() noexcept;

// Asks for the modes, unless they are asked for already. Async-signal-safe.
void set_key_modes() noexcept;

// Puts back the modes, if they were asked for. Async-signal-safe.
void reset_key_modes() noexcept;

}  // namespace console::platform::posix
