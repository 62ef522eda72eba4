// Runs the key decoder over whole inputs for the tests.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "console/platform/key_decoder.h"

namespace decode_support {

using console::platform::DecodeStatus;
using console::platform::InputCharset;
using console::platform::KeyboardFacts;
using console::platform::Within;

// Input read with ESC always the Esc key, as from a pipe.
inline constexpr KeyboardFacts utf8_terminal{127, InputCharset::utf8};
inline constexpr KeyboardFacts byte_terminal{127, InputCharset::bytes};
// A terminal's keyboard, where ESC and a whole key at once are Alt with the key; and st's.
inline constexpr KeyboardFacts alt_terminal{127, InputCharset::utf8, true, false};
inline constexpr KeyboardFacts st_terminal{127, InputCharset::utf8, true, true};

// Marks the place where the decoder asked for more input and had to be told that none
// would come (the fragment's time was up).
inline constexpr int waits = -100;

inline std::span<const unsigned char> bytes_of(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Appends the values read_key delivers for one key: the prefix and the scan code, or the
// character code.
inline void append_key(std::vector<int>& values, console::platform::KeyPress key) {
    if (key.prefix >= 0) values.push_back(key.prefix);
    values.push_back(key.code);
}

// Decodes `input` as one read of everything there is, then lets time run out on a
// fragment left at the front, or on a sequence the input ended inside of. Stops (and
// reports nothing more) if the decoder misbehaves: an answer that uses more bytes than
// there are, or none without ending a sequence whose beginning was dropped.
inline std::vector<int> decode_all(std::string_view input, const KeyboardFacts& facts = utf8_terminal) {
    std::vector<int> values;
    std::span<const unsigned char> rest = bytes_of(input);
    Within within = Within::nothing;
    while (!rest.empty() || within != Within::nothing) {
        auto front = console::platform::decode_key(rest, false, facts, within);
        if (front.status == DecodeStatus::need_more) {
            if (front.used != 0) return values;
            values.push_back(waits);
            front = console::platform::decode_key(rest, true, facts, within);
            if (front.status == DecodeStatus::need_more) return values;
        }
        // Progress: bytes used, or a sequence whose beginning was dropped brought to its end.
        const bool progress = front.used >= 1 || (within != Within::nothing && front.within == Within::nothing);
        if (!progress || front.used > rest.size()) return values;
        if (front.status == DecodeStatus::key) append_key(values, front.key);
        rest = rest.subspan(front.used);
        within = front.within;
    }
    return values;
}

}  // namespace decode_support
