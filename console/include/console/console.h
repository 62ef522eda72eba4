// The console toolkit: colours and cursor control, keyboard input with PC scan codes,
// text utilities, frames and centred text, a selection list and a line input field, for
// text-mode screens on Linux terminals.
//
// Texts are NUL-terminated strings of code page 850 bytes, the character set of the PC
// text screen; the German letters are 0x84 ä, 0x94 ö, 0x81 ü, 0x8E Ä, 0x99 Ö, 0x9A Ü and
// 0xE1 ß. On a terminal the toolkit shows them in the character set of the user's locale
// (LC_ALL, LC_CTYPE, LANG): UTF-8 as UTF-8; IBM850 as the bytes themselves; ISO-8859-1 and
// ISO-8859-15 as their own bytes where they have the character; any other character set (the
// C locale's ASCII among them) as ASCII. What a character set lacks gets a stand-in of one
// cell: a letter with an accent or umlaut its base letter, single and double lines '-', '='
// and '|', corners and crossings '+', shades and blocks '#', everything else '?'. No byte
// from 0x80 to 0x9F reaches a terminal unless its character set is IBM850. Into a pipe or a
// file the bytes go as they are. A UTF-8 terminal's typed characters come back in code page
// 850; to_utf8 and from_utf8 convert a program's own texts.
//
// Screen positions are a row and a column, both counted from 1 (row 1, column 1 is the top
// left corner); the screen is taken as 80 columns wide (print_centred) unless the program
// lays it out by terminal_size(). Everything the toolkit writes goes
// into one output buffer of its own and leaves in one write when an update is complete:
// each drawing call below ends with that write, except clear_screen, move_cursor, put_text
// and put_text_at, which leave it to flush(), to the next drawing call, to the next key
// read by read_key, or to the end of the program.
//
// Keys arrive as PC key values: a character code, or a prefix (0 or 224) followed on the
// next read by the key's PC scan code. The keyboard is standard input; on a terminal, the
// first key read switches it to raw mode (no echo, no line editing; Ctrl+C and Ctrl+Z keep
// working) and, when standard output is a terminal too, asks it for keypad-transmit mode
// (not the Linux console) and (xterm-compatible terminals) Alt as an ESC prefix; its
// settings and those modes come back on every way the program ends, together with the
// terminal's own attributes (ESC [ 0 m) for the shell.
//
// The toolkit is for one thread: its keyboard state, its output buffer, exit_key and
// list_items are process-wide and unguarded.
#pragma once

#include <string>
#include <string_view>

#define CONSOLE_VERSION_MAJOR 0
#define CONSOLE_VERSION_MINOR 4
#define CONSOLE_VERSION_PATCH 0

// Everything declared here is the library's interface, visible from outside it even when it
// is built with hidden visibility; the shared library exports the names its version script
// lists.
#pragma GCC visibility push(default)

namespace console {

// Keys
//
// Key codes as the selection list and the line input field compare them: a character key
// is its character code (1 to 255), an extended key EXTENDED_KEY_BASE plus its scan code.
inline constexpr int EXTENDED_KEY_BASE = 500;
inline constexpr int KEY_BACKSPACE = 8;
inline constexpr int KEY_ENTER = 13;
inline constexpr int KEY_ESC = 27;
inline constexpr int KEY_F3 = 561;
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

// How the last selection list or line input field ended (see there); 0 at start. Only those
// two write it, and neither resets it when it starts.
extern int exit_key;

// Non-zero when read_key can return a value without waiting: a scan code is held back, a
// whole key has arrived, or the input has ended; and on a terminal when an ESC ends what has
// arrived, which is a key too (Esc, or Alt with a key whose rest is on its way): read_key then
// takes at most the 35 ms of a cut sequence to tell which. Never waits.
int key_available();

// The next key value, without echo: a character code (1 to 255, code page 850), or for an
// extended key first its prefix 0 or 224 and on the next call its scan code (cursor up:
// 224, then 72). Waits for a key, after handing what is buffered for the screen to the
// terminal. -1 when the read fails.
//
// Alt with a key, on a terminal (which sends it as ESC and the key at once), gives the PC's
// Alt code: 0 and the scan code for Alt+letter (Alt+Q 16 to Alt+P 25, Alt+A 30 to Alt+L 38,
// Alt+Z 44 to Alt+M 50, either case), Alt+1 to Alt+9 120 to 128, Alt+0 129, Alt+- 130,
// Alt+= 131, Alt+Backspace 14, Alt+Enter 28, Alt+F1 to Alt+F10 104 to 113, Alt+F11 139,
// Alt+F12 140; 224 and Alt+Home 151, Up 152, PgUp 153, Left 155, Right 157, End 159, Down
// 160, PgDn 161, Ins 162, Del 163. Alt with any other key gives the plain key. An Esc typed
// alone is 27 (after 35 ms, the time a terminal's sequence may take to arrive); from input
// that is no terminal, ESC is always 27 and what follows it a key of its own. The keypad's
// keys with NumLock off arrive as the grey keys (Home, Up, ... Del), its Enter as 13, its 5
// as no key. A line feed (10) from a terminal, which in raw mode comes only from Ctrl+J or an
// Enter key that sends it (alacritty's keypad Enter), is 13 like Enter; from input that is no
// terminal it stays 10.
//
// End of input: once standard input has ended (a pipe or file at its end, a terminal that
// hung up) and every key before the end has been read, read_key returns -1 at once on every
// call and key_available always reports a value; a loop that reads while key_available()
// says so must stop at -1.
int read_key();

// Waits for one key and returns its character code, or for an extended key its bare scan
// code: cursor up gives 72, like the letter H, so compare with 72, never with KEY_UP. At the
// end of input it returns 27, as for Esc.
int wait_key();

// Waits for a yes/no answer: 1 for J or j, -1 for N, n or Esc, and the bare scan code of any
// extended key. Every other key is refused with the bell and the wait goes on. At the end of
// input it returns -1.
int ask_yes_no();

// The same question for a screen that is drawn again on a resize: with end_on_redraw, a
// screen change (screen_changes) or Ctrl+L while it waits, also after a refused key, returns
// EXIT_REDRAW (-4, see below), for the program to draw its screen again and ask again; it
// waits by polling key_available, 20 ms at a time. Without it, as ask_yes_no().
struct QuestionOptions {
    bool end_on_redraw = false;
};
int ask_yes_no(const QuestionOptions& options);

// Gives the terminal its own settings back (echo, line editing) until the next key is read,
// when raw mode comes back by itself: call it before reading a line with stdio or starting
// another program (system("vi ...")). What the toolkit has buffered for the screen is
// written first; on a terminal the attributes are then reset (ESC [ 0 m), so that what comes
// next has the terminal's own colours. Keys the toolkit has already read from the terminal stay with it. The
// full screen (enter_full_screen, below) is left too, for good: a program that wants it
// back after the other program calls enter_full_screen again.
void restore_terminal();

// The terminal's size, redraws and the full screen
//
// The layout of a screen is the program's: the toolkit draws where it is told. These calls
// let a program fit its screens to the terminal and draw them again when they need it.

struct TerminalSize {
    int rows;
    int columns;
};

// Rows and columns of the terminal (standard output, else standard input, else standard
// error); 80 columns by 25 rows when none of them is a terminal, and for a size the terminal
// gives as 0. Asked anew on every call.
TerminalSize terminal_size();

// A count that moves on each time the screen needs drawing again: the terminal's size changed
// (SIGWINCH), or the program was continued in the foreground after a stop (Ctrl+Z, fg). A
// program keeps the value it last saw and compares; only the difference means anything.
// SIGWINCH is watched from the first key read on a terminal, and from the first call of this,
// of select_from_list, edit_line or enter_full_screen on, unless the program has a handler of
// its own for it, which is then left alone (and the count does not move on a resize).
unsigned screen_changes();

// The program's part of a redraw. select_from_list and edit_line call the handler when,
// while they wait, screen_changes() moves on or Ctrl+L (key 12) is typed, and then draw
// themselves again whole over what it drew; it draws what lies around them (title, frames,
// help line), for a messy screen usually after clear_screen(). Without a handler (nullptr,
// the default) they draw only themselves again. Returns the handler in force before.
// A list called with ListOptions::end_on_redraw ends instead and calls no handler.
using RedrawHandler = void (*)();
RedrawHandler set_redraw_handler(RedrawHandler handler);

// The full screen: the terminal's alternate screen, with the cursor hidden, so that the
// shell's screen is back untouched when the program is done. enter_full_screen switches to
// it and clears it; leave_full_screen brings the shell's screen and the cursor back and
// resets the attributes (ESC [ 0 m: not every terminal brings back the shell's own). The
// toolkit leaves it by itself on every way out: at the end of the program (return from main,
// exit()), in restore_terminal(), and on every signal whose default action ends the process;
// Ctrl+Z leaves it while stopped and continuing enters it again (as a screen change, for the
// program to draw again). While it is on, edit_line shows the cursor in its field. Each call
// writes only when the state changes. A program that never calls them sees no change.
void enter_full_screen();
void leave_full_screen();

// Colours and cursor
//
// Colour numbers of the PC palette. Foreground 0 to 15: 0 black, 1 blue, 2 green, 3 cyan,
// 4 red, 5 magenta, 6 brown, 7 light grey, 8 dark grey, 9 light blue, 10 light green,
// 11 light cyan, 12 light red, 13 light magenta, 14 yellow, 15 white; any other number shows
// as light grey. Background 0 to 7 (the first eight); another number is sent to the terminal
// as it is.

// Sets the colour for everything written after it, and flushes.
void set_colour(int foreground, int background);

// Screen: these go through the toolkit's own output buffer, like everything it draws, and
// leave with the next flush.
// clear_screen erases the whole screen in the colour in force and puts the cursor on row 1,
// column 1; a terminal that erases to its own background instead (no `bce` in its terminfo
// entry: GNU screen) gets the screen painted with blanks after the erase.
void clear_screen();
void move_cursor(int row, int column);  // the cursor to row, column
void put_text(const char* text);        // code page 850 text at the cursor, in the colour in force
void put_text_at(int row, int column, const char* text);  // move_cursor, then put_text
void flush();  // hands everything buffered to the terminal in one write; nothing when empty

// Code page 850 and UTF-8, for programs that hold their texts in UTF-8
std::string to_utf8(std::string_view cp850);   // every byte has a character
std::string from_utf8(std::string_view utf8);  // characters without a code page 850 byte, and
                                               // bytes that are no UTF-8, are dropped

// Text utilities
//
// Positions count from 1, and 0 means "not found". Pieces are written into a destination
// the caller owns, which must hold the piece and its terminator; it may overlap the source.

std::string fill_string(int count, int character);  // count copies (0 or less: none, at most 1024)
std::string spaces(int count);                      // count blanks, likewise
void trim_left(char* text);    // drops leading blanks, carriage returns, line feeds and tabs
void trim_right(char* text);   // drops trailing blanks, carriage returns and line feeds (tabs stay)
void trim_both(char* text);    // trim_left, then trim_right
int find_text(const char* text, const char* searched);  // first occurrence; an empty text is at 1
int find_last_char(const char* text, char character);   // last occurrence; 0 (the terminator)
                                                        // is found at length + 1
// `count` characters from position `start`; a count of 0 or less, or one past the end, means
// up to the end. A start past the end gives the empty text.
char* mid_text(char* destination, const char* source, int start, int count);
char* right_text(char* destination, const char* source, unsigned count);  // the last count characters
char* left_text(char* destination, const char* source, unsigned count);   // the first count characters
void to_upper_de(char* text);  // a-z and ä ö ü to upper case; ß and other accents stay
void to_lower_de(char* text);  // A-Z and Ä Ö Ü to lower case

// Frames and centred text

// A box with a line border and a blank interior, in one write: the top edge on row `top`,
// the bottom edge on row `bottom`, the left edge in column `left` and the right edge in
// column right + 1, one to the right of `right`, so the interior is right - left columns
// wide. Style 2 draws double lines, every other style single lines. The border is black on
// light grey, the interior light grey on blue; the border colour stays in force.
void draw_frame(int top, int bottom, int left, int right, int style);

// The text centred on `row` of the 80-column screen, in the colour in force; when 80 minus
// its length is odd, the spare column falls to the right. A text wider than the screen
// starts in column 1.
void print_centred(const char* text, int row);

// Selection list: entries at indices 1..count of the table; index 0 is never read
//
// The caller points list_items at its table before calling select_from_list; the list only
// reads it.
extern const char* const* list_items;

// Shows the entries in a window from `first_row` to at most `last_row` (fewer rows for fewer
// entries) at `column`, each row `width` + 2 cells wide: a blank, then the entry cut to
// width + 1 characters, light grey on blue; the highlighted entry is light grey on red.
// Cursor up and down (wrapping round), Home, End, PgUp and PgDn move the highlight; a letter
// or digit jumps to the next entry that begins with it, in either case. Returns when a key
// ends it:
//   Enter   the entry's own pointer from the table    exit_key = its index (1 to count)
//   Esc     nullptr                                   exit_key = -2
//   Left    `fallback`                                exit_key = -575 (-KEY_LEFT)
//   Right   `fallback`                                exit_key = -577 (-KEY_RIGHT)
// Keys typed ahead behind the ending key are still acted on before it returns. At the end of
// input it ends as Esc ends it, unless a key before the end had ended it. With no entries, no
// table, or `first_row` greater than `last_row`, it returns nullptr with exit_key -2 at once,
// drawing nothing. Column and width are kept within 255 columns.
const char* select_from_list(const char* fallback, int count, int first_row, int last_row,
                             int column, int width);

// While the list waits, Ctrl+L and a screen change (screen_changes) draw it again whole at
// its place, after the redraw handler (set_redraw_handler). Any int is taken for the rows,
// including rows near INT_MAX.

// The same list with options: where it starts, its place when it ended, more keys that end
// it, and ending for a redraw. Passing the same options again after it ended brings the list
// back exactly as it was.
inline constexpr int EXIT_REDRAW = -4;
struct ListOptions {
    // In: the entry highlighted at the start (kept within 1 to count). Out: the one
    // highlighted when the list ended.
    int current = 1;
    // In: the entry on the window's first row; 0, or a top that would not show `current`
    // or would leave rows empty, lets the list choose (the first page when `current` is on
    // it, else `current` on the first row, or the last page). Out: the top when it ended.
    int top = 0;
    // More keys that end the list, as key codes (a character code, or a KEY_* value), the
    // list closed by a 0: such a key returns `fallback` with exit_key = -code (like Left and
    // Right). Enter, Esc, Left and Right keep their meaning; a letter or digit given here
    // ends the list instead of jumping.
    const int* ending_keys = nullptr;
    // A screen change or Ctrl+L ends the list, returning `fallback` with exit_key =
    // EXIT_REDRAW, for a program that lays its screen out anew (another window size) and
    // calls the list again with the same options. No redraw handler is called.
    bool end_on_redraw = false;
};
const char* select_from_list(const char* fallback, int count, int first_row, int last_row,
                             int column, int width, ListOptions& options);

// Line input field
//
// Edits `text` in place on `row` from `column`, black on cyan, at its length at entry (1 to
// 255 characters; a longer text is edited in its first 255). Typing overwrites, or inserts
// after Insert (the last character is lost); cursor left and right, Home, End, Delete and
// Backspace edit as usual; other keys ring the bell. Returns when a key ends it, after
// drawing the text in light grey on black, which stays in force:
//   Enter   `text`, edited                 exit_key = 13
//   Up      `text`                         exit_key = 72
//   Down    `text`                         exit_key = 80
//   PgUp    `text`                         exit_key = 73
//   PgDn    `text`                         exit_key = 81
//   F10     `text`                         exit_key = -3
//   Esc     a copy of the text at entry,   exit_key = -2 (`text` keeps the edits; the copy
//           readable until the next call)
// At the end of input it ends as Esc ends it, unless a key before the end had ended it. An
// empty text returns at once with exit_key 13.
// While the field waits, Ctrl+L and a screen change (screen_changes) draw it again at its
// place, after the redraw handler (set_redraw_handler); Ctrl+L rings no bell.
char* edit_line(char* text, int column, int row);

// The same field with options: the cursor's place and the mode at the start and at the end,
// and ending for a redraw.
struct FieldOptions {
    int cursor = 1;  // in: the cursor's place (1 to the length + 1, past the last character); out: at the end
    bool insert = false;  // in: insert mode at the start; out: at the end
    // A screen change or Ctrl+L ends the field, returning `text` (edited) with exit_key =
    // EXIT_REDRAW, for a program that places the field anew and calls it again with the
    // same options. No redraw handler is called.
    bool end_on_redraw = false;
};
char* edit_line(char* text, int column, int row, FieldOptions& options);

// Version of the toolkit, "MAJOR.MINOR.PATCH", as in the CONSOLE_VERSION_* macros above
const char* version();

}  // namespace console

#pragma GCC visibility pop
