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
};

struct KeyboardFacts {
    int erase_byte = -1;  // the terminal's erase character (termios VERASE), read as 8; -1: none
    InputCharset charset = InputCharset::bytes;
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
// An ESC at the end of the input, or followed by anything that begins no control sequence
// or string, is the Esc key (keys typed quickly arrive together, so ESC x is Esc and then
// x). Control sequences and strings are taken whole, however long: those that are no key
// of the table (terminal replies such as cursor position reports and device attributes,
// mouse reports, pasted-text markers) give `nothing`. An X10 mouse report, ESC [ M and
// three bytes from 32 up, is taken with its three bytes.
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
