// Turns the bytes a terminal sends for its keys into PC key values. Pure: it reads no
// file descriptor, keeps no state and asks nothing of the terminal; the terminal layer
// passes in what it knows (the erase character, the character set, whether the input
// at the front can still grow, whether it goes on inside an over-long sequence).
#pragma once

#include <cstddef>
#include <span>

#include "console/platform/terminal.h"

namespace console::platform {

enum class InputCharset {
    utf8,   // characters arrive as UTF-8 and become their code page 850 byte
    bytes,  // every byte is one character, as it comes
    latin1, // every byte is one ISO-8859-1 character and becomes its code page 850 byte
    latin9, // the same for ISO-8859-15
};

struct KeyboardFacts {
    int erase_byte = -1;  // the terminal's erase character (termios VERASE), read as 8; -1: none
    InputCharset charset = InputCharset::bytes;
    // The input is a terminal's keyboard, which sends Alt with a key as ESC and the key's
    // bytes in one write: ESC and a whole key together are that key with Alt. Off for other
    // input (a script's pipe), where ESC is always the Esc key.
    bool escape_is_alt = false;
    // The terminal is st, whose keys in the mode it starts in include screen-editing
    // sequences (ESC [ P for Delete, ESC [ 4 h for Insert, ESC [ M for Ctrl+Delete).
    bool st_sequences = false;
    // The input is a terminal in raw mode, where a line feed comes only from Ctrl+J or from an
    // Enter that sends it (alacritty's keypad Enter): it is Enter, 13. Off for other input,
    // where a line feed is 10.
    bool line_feed_is_enter = false;
};

enum class DecodeStatus {
    key,        // `key` is one key, made of the first `used` bytes
    nothing,    // the first `used` bytes are no key: drop them (an unknown sequence, a
                // character the code page lacks, a broken UTF-8 byte)
    need_more,  // the input begins a sequence that is not complete yet; nothing is used
};

// Where the input stands after an answer: at the start of a key, or inside a control
// sequence or control string whose beginning was too long to hold and has been dropped.
enum class Within {
    nothing,
    control_sequence,  // ESC [ or ESC O: parameter and intermediate bytes up to a final byte
    control_string,    // ESC ] (OSC), ESC P (DCS), ESC _ (APC), ESC ^ (PM), ESC X (SOS): up to BEL or ST (ESC \)
};

struct DecodedKey {
    DecodeStatus status = DecodeStatus::need_more;
    std::size_t used = 0;
    KeyPress key = failed_read;      // {prefix, scan code} or {-1, character}; only for `key`
    Within within = Within::nothing;  // to pass to the next call; only for `key` and `nothing`
};

// A control sequence or string still open after this many bytes is no key: what has come
// of it is dropped at once (`nothing`, with `within` saying the input goes on inside it),
// and so is the rest as it arrives, up to its end. Input buffers must hold at least this
// many bytes.
inline constexpr std::size_t longest_sequence = 32;

// Decodes the front of `input`, which holds all the input there is at this moment;
// `within` is what the previous answer said.
//
// Without `escape_is_alt`, an ESC at the end of the input, or followed by anything that
// begins no control sequence or string, is the Esc key (ESC x is Esc and then x). With it,
// ESC followed by a whole key is that key with Alt: the PC's Alt code where the PC keyboard
// has one (cursor and editing keys, F1-F12, Backspace, Enter, letters, digits, '-' and '='),
// else the plain key; an ESC at the end of the input waits for what follows (`need_more`)
// and is the Esc key once its time is up; ESC [ and ESC O alone are then Alt+[ and Alt+O.
// ESC followed by no key (an unknown sequence, a terminal's reply) is Esc.
// Control sequences and strings are taken whole, however long: those that are no key
// of the table (terminal replies such as cursor position reports and device attributes,
// mouse reports, pasted-text markers) give `nothing`. ESC [ M with three bytes from 32 up
// in the same input is an X10 mouse report, taken whole; without them it is Ctrl+Delete on
// st and the Esc key elsewhere, and the bytes after it are keys of their own.
//
// The application keypad (ESC O p to ESC O y, ESC O n, ESC O M, ESC O j/k/m/o) gives the
// keys of the PC keypad with NumLock off: Ins, End, Down, PgDn, Left, nothing for 5, Right,
// Home, Up, PgUp, Del, then Enter and * + - /.
//
// A sequence or a UTF-8 character that has begun but is not complete gives `need_more`,
// unless `front_is_final` says that nothing more will come for it (its time is up, or the
// input has ended): then the fragment of a sequence is the Esc key, its other bytes
// dropped, and a fragment of a UTF-8 character is dropped.
//
// The values 0 and 224 never come out as characters: the toolkit always takes them as the
// prefix of an extended key.
DecodedKey decode_key(std::span<const unsigned char> input, bool front_is_final, const KeyboardFacts& facts,
                      Within within = Within::nothing) noexcept;

}  // namespace console::platform
