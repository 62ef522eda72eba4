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

}  // namespace console::detail
