// The fields of a record as people read them: texts up to their zero byte, values as
// signed numbers. Texts stay code page 850.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace records {

// Shown for a byte that would steer a terminal (a control character).
inline constexpr char CONTROL_MARK = '\xFA';  // middle dot
// Shown after a text that fills its field without a zero byte.
inline constexpr char UNTERMINATED_MARK = '\xAF';  // right-pointing double angle quotation mark

// The text of a field: its bytes up to the zero byte, or the whole field without one.
inline std::string_view text_of(const char* field, std::size_t width) noexcept {
    std::size_t length = 0;
    while (length < width && field[length] != '\0') ++length;
    return {field, length};
}

// The little-endian 32-bit value at `bytes`.
inline std::int32_t value_at(const char* bytes) noexcept {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return static_cast<std::int32_t>(value);
}

// A text's character as shown: a control character becomes CONTROL_MARK.
inline char shown_char(char c) noexcept {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F ? CONTROL_MARK : c;
}

// A file name as the user typed it (UTF-8), for a message in code page 850: the converter's
// rule, '?' for a character the code page lacks and for a control character.
std::string shown_name(const std::string& name);

// Appends the text of a field for a screen or a table: control characters replaced by
// CONTROL_MARK, and UNTERMINATED_MARK after a text without a zero byte.
void append_shown(std::string& line, const char* field, std::size_t width);

// Bytes in hex, "4B 94 6C".
std::string hex_bytes(const char* bytes, std::size_t count);

}  // namespace records
