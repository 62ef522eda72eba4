// The console toolkit: colours and cursor control, keyboard input with PC scan codes,
// text utilities, frames and centred text, a selection list and a line input field.
//
// Screen output is text in code page 850 with a few ECMA-48 control sequences; it is
// collected in the toolkit's own buffer and leaves in one write per finished update.
// Keys arrive as PC key values: a character code, or a prefix (0 or 224) followed on the
// next read by the key's PC scan code.
//
// The toolkit is for one thread: its keyboard state, its output buffer, exit_key and
// list_items are process-wide and unguarded.
#pragma once

#include <string>

namespace console {

// Keys
inline constexpr int EXTENDED_KEY_BASE = 500;
inline constexpr int KEY_BACKSPACE = 8;
inline constexpr int KEY_ENTER = 13;
inline constexpr int KEY_ESC = 27;
inline constexpr int KEY_F10 = 568;
inline constexpr int KEY_HOME = 571;
inline constexpr int KEY_UP = 572;
inline constexpr int KEY_PGUP = 573;
inline constexpr int KEY_LEFT = 575;
inline constexpr int KEY_RIGHT = 577;
inline constexpr int KEY_END = 579;
inline constexpr int KEY_DOWN = 580;
inline constexpr int KEY_PGDN = 581;
inline constexpr int KEY_INS = 582;
inline constexpr int KEY_DEL = 583;

extern int exit_key;  // how the last selection list or line input field ended; 0 at start

// Once standard input has ended (a pipe or file at its end, a terminal that hung up) and
// every key before the end has been read, read_key returns -1 at once on every call and
// key_available reports a value ready; wait_key returns 27 and ask_yes_no -1, and the
// selection list and the line input field end as Esc ends them, unless a key read before
// the end had already ended them.
int key_available();
int read_key();
int wait_key();
int ask_yes_no();

// Gives the terminal its own settings back (echo, line editing) until the next key is read,
// when raw mode comes back by itself: call it before reading a line with stdio or starting
// another program. What the toolkit has buffered for the screen is written first.
void restore_terminal();

// Colours and cursor
void set_colour(int foreground, int background);

// Text utilities
std::string fill_string(int count, int character);
std::string spaces(int count);
void trim_left(char* text);
void trim_right(char* text);
void trim_both(char* text);
int find_text(const char* text, const char* searched);
int find_last_char(const char* text, char character);
char* mid_text(char* destination, const char* source, int start, int count);
char* right_text(char* destination, const char* source, unsigned count);
char* left_text(char* destination, const char* source, unsigned count);
void to_upper_de(char* text);
void to_lower_de(char* text);

// Frames and centred text
void draw_frame(int top, int bottom, int left, int right, int style);
void print_centred(const char* text, int row);

// Selection list: entries at indices 1..count of the table; index 0 is never read
extern const char* const* list_items;
const char* select_from_list(const char* fallback, int count, int first_row, int last_row,
                             int column, int width);

// Line input field
char* edit_line(char* text, int column, int row);

}  // namespace console
