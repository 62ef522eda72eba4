// What the fuzz targets share: a check that stops the run with a message (libFuzzer then
// saves the input and prints it), and a reader that takes the fuzzer's bytes from the front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void failed(const char* file, int line, const char* condition, const char* what) {
    std::fprintf(stderr, "\n%s:%d: check failed: %s\n  %s\n", file, line, condition, what);
    std::abort();
}

// Holds in every build type (assert would be gone with NDEBUG).
#define FUZZ_CHECK(condition, what)                                       \
    do {                                                                  \
        if (!(condition)) ::fuzz::failed(__FILE__, __LINE__, #condition, what); \
    } while (false)

// The fuzzer's bytes, taken from the front; past the end every value is 0 and every
// piece empty.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : rest_(data, size) {}

    bool empty() const noexcept { return rest_.empty(); }
    std::size_t size() const noexcept { return rest_.size(); }

    std::uint8_t byte() noexcept {
        if (rest_.empty()) return 0;
        const std::uint8_t b = rest_[0];
        rest_ = rest_.subspan(1);
        return b;
    }

    // A little-endian 32-bit number.
    std::uint32_t u32() noexcept {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(byte()) << (8 * i);
        return value;
    }

    // Up to `count` bytes.
    std::span<const std::uint8_t> bytes(std::size_t count) noexcept {
        const std::size_t n = count < rest_.size() ? count : rest_.size();
        const std::span<const std::uint8_t> piece = rest_.first(n);
        rest_ = rest_.subspan(n);
        return piece;
    }

    std::span<const std::uint8_t> rest() noexcept { return bytes(rest_.size()); }

private:
    std::span<const std::uint8_t> rest_;
};

inline std::string_view chars(std::span<const std::uint8_t> bytes) noexcept {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The Unicode characters of code page 850's bytes 0x80-0xFF, as the code page's chart has
// them: the fuzzers' own copy, to check the toolkit's table against.
inline constexpr char32_t CP850_UPPER[128] = {
    0xC7,   0xFC,   0xE9,   0xE2,   0xE4,   0xE0,   0xE5,   0xE7,   0xEA,   0xEB,   0xE8,   0xEF,   0xEE,
    0xEC,   0xC4,   0xC5,   0xC9,   0xE6,   0xC6,   0xF4,   0xF6,   0xF2,   0xFB,   0xF9,   0xFF,   0xD6,
    0xDC,   0xF8,   0xA3,   0xD8,   0xD7,   0x192,  0xE1,   0xED,   0xF3,   0xFA,   0xF1,   0xD1,   0xAA,
    0xBA,   0xBF,   0xAE,   0xAC,   0xBD,   0xBC,   0xA1,   0xAB,   0xBB,   0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0xC1,   0xC2,   0xC0,   0xA9,   0x2563, 0x2551, 0x2557, 0x255D, 0xA2,   0xA5,   0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0xE3,   0xC3,   0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0xA4,   0xF0,   0xD0,   0xCA,   0xCB,   0xC8,   0x131,  0xCD,   0xCE,   0xCF,   0x2518, 0x250C,
    0x2588, 0x2584, 0xA6,   0xCC,   0x2580, 0xD3,   0xDF,   0xD4,   0xD2,   0xF5,   0xD5,   0xB5,   0xFE,
    0xDE,   0xDA,   0xDB,   0xD9,   0xFD,   0xDD,   0xAF,   0xB4,   0xAD,   0xB1,   0x2017, 0xBE,   0xB6,
    0xA7,   0xF7,   0xB8,   0xB0,   0xA8,   0xB7,   0xB9,   0xB3,   0xB2,   0x25A0, 0xA0,
};

// Code page 850 text in UTF-8, written plainly from the table above.
inline std::string reference_to_utf8(std::string_view cp850) {
    std::string out;
    for (const char ch : cp850) {
        const auto b = static_cast<unsigned char>(ch);
        const char32_t c = b < 0x80 ? b : CP850_UPPER[b - 0x80];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The code page 850 byte of a character, or -1.
inline int cp850_byte(char32_t c) noexcept {
    if (c < 0x80) return static_cast<int>(c);
    for (int i = 0; i < 128; ++i) {
        if (CP850_UPPER[i] == c) return 0x80 + i;
    }
    return -1;
}

// One UTF-8 character at the front of `text` by the Unicode standard's table of well-formed
// byte sequences: its length and value, or for ill-formed input the length of its maximal
// well-formed prefix (at least 1) and value -1, or value -2 when the text ends inside a
// character that began well.
struct Utf8Front {
    std::size_t length;
    long value;
};

inline Utf8Front utf8_front(std::string_view text) noexcept {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = b(0);
    if (lead < 0x80) return {1, lead};
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {1, -1};
    }
    long value = lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        if (i == text.size()) return {i, -2};
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (b(i) < lo || b(i) > hi) return {i, -1};
        value = (value << 6) | (b(i) & 0x3F);
    }
    return {length, value};
}

}  // namespace fuzz
