// Turns the bytes a terminal sends for its keys into PC key values. Pure: it reads no
// file descriptor, keeps no state and asks nothing of the terminal; the terminal layer
// passes in what it knows (the erase character, the character set, whether the input
// at the front can still grow).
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

struct DecodedKey {
    DecodeStatus status = DecodeStatus::need_more;
    std::size_t used = 0;
    KeyPress key = failed_read;  // {prefix, scan code} or {-1, character}; only for `key`
};

// Escape sequences longer than this are no key; a fragment that reaches this length
// without its final byte is dropped. Input buffers must hold at least this many bytes.
inline constexpr std::size_t longest_sequence = 32;

// Decodes the front of `input`, which holds all the input there is at this moment.
//
// An ESC at the end of the input, or followed by anything but '[' or 'O', is the Esc key
// (keys typed quickly arrive together, so ESC x is Esc and then x). An escape sequence
// or a UTF-8 character that has begun but is not complete gives `need_more`, unless
// `front_is_final` says that nothing more will come for it (its time is up, or the input
// has ended): then the fragment of an escape sequence is the Esc key, its other bytes
// dropped, and a fragment of a UTF-8 character is dropped.
//
// The values 0 and 224 never come out as characters: the toolkit always takes them as the
// prefix of an extended key.
DecodedKey decode_key(std::span<const unsigned char> input, bool front_is_final,
                      const KeyboardFacts& facts) noexcept;

}  // namespace console::platform
