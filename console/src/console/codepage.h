// Code page 850, the character set of every text of the toolkit, and its way to and from
// Unicode for terminals that speak UTF-8.
#pragma once

#include <cstddef>
#include <string_view>

namespace console::detail {

// The Unicode character shown for a code page 850 byte; bytes below 0x80 are ASCII.
char32_t unicode_of_cp850(unsigned char byte) noexcept;

// The code page 850 byte of a Unicode character, or -1 when the code page has none.
int cp850_of_unicode(char32_t character) noexcept;

// Writes the UTF-8 form of `character` (at most 4 bytes) to `out`; returns its length.
std::size_t encode_utf8(char32_t character, char* out) noexcept;

// Translates code page 850 text to UTF-8. Bytes below 0x80 (escape sequences among
// them) pass unchanged. `out` must hold 3 * in.size() bytes; returns the length written.
std::size_t cp850_to_utf8(std::string_view in, char* out) noexcept;

// The UTF-8 character at the front of a non-empty text.
struct Utf8Character {
    enum class Kind {
        character,   // `value`, made of `length` bytes
        invalid,     // no character: the first `length` bytes are dropped, the next starts afresh
        incomplete,  // the text ends inside a character that began well; `length` is the text's size
    };
    Kind kind;
    std::size_t length;
    char32_t value;
};
// Overlong forms, surrogates and values past U+10FFFF are invalid.
Utf8Character decode_utf8(std::string_view text) noexcept;

}  // namespace console::detail
