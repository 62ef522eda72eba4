// The one seam between the toolkit and the terminal. Everything the toolkit asks of the
// terminal goes through the table in force: the real terminal by default, a scripted one
// in tests (keys from a list, output captured, pauses counted instead of slept).
#pragma once

#include <cstddef>

namespace console::platform {

// One key as the keyboard delivers it.
struct KeyPress {
    int prefix;  // 0 or 224 for an extended key; -1 for a character key
    int code;    // the character code (1-255) or the PC scan code; -1 when the read failed
};
inline constexpr KeyPress failed_read{-1, -1};

// What a terminal table that leaves them out gets: input that never ends, and settings
// that need no restoring.
inline bool input_never_ends() noexcept { return false; }
inline void nothing_to_restore() noexcept {}

// The terminal's size in character cells.
struct Size {
    int rows;
    int columns;
};
// What a terminal table that leaves the size out gets: the PC screen, and it never changes.
inline Size pc_screen_size() noexcept { return {25, 80}; }
inline unsigned no_screen_changes() noexcept { return 0; }
inline bool erases_in_colour() noexcept { return true; }

struct Terminal {
    bool (*key_ready)() noexcept;     // a key, or the end of input, can be read without waiting
    KeyPress (*next_key)() noexcept;  // waits for the next key; failed_read at the end of input
    void (*write)(const char* bytes, std::size_t count) noexcept;  // one finished update
    void (*pause_ms)(int milliseconds) noexcept;
    // The input has ended (end of file, a terminal that hung up, a descriptor that cannot be
    // read) and every key that came before the end has been delivered.
    bool (*input_ended)() noexcept = input_never_ends;
    // The terminal's own settings (echo, line editing) until the next key is read.
    void (*restore_settings)() noexcept = nothing_to_restore;
    // The size now; 80 by 25 when the terminal tells none.
    Size (*size)() noexcept = pc_screen_size;
    // A count that moves on each time the screen needs drawing again (a size change, the
    // return from a stop); only ever compared with an earlier value.
    unsigned (*screen_changes)() noexcept = no_screen_changes;
    // Erasing the display paints the cleared cells in the background colour in force
    // (back-colour erase); false for a terminal that clears to its own background instead.
    bool (*back_colour_erase)() noexcept = erases_in_colour;
};

const Terminal& terminal() noexcept;

// Puts `replacement` in force; nullptr puts the real terminal back.
void install_terminal(const Terminal* replacement) noexcept;

}  // namespace console::platform
