/*
 * Turns raw names, fields and bytes into text for messages and tables.
 */
#include "records/show.h"

#include <cstring>

#include "converter/screen.h"

namespace records {

std::string shown_name(const std::string& name) {
    // The extra byte holds the terminator that strlen relies on below to cut the buffer to the
    // text.
    std::string shown(name.size() + 1, '\0');  // never more characters than bytes
    converter::screen_name(name.c_str(), shown.data(), shown.size());
    shown.resize(std::strlen(shown.c_str()));
    return shown;
}

void append_shown(std::string& line, const char* field, std::size_t width) {
    const std::string_view text = text_of(field, width);
    for (const char c : text) line += shown_char(c);
    // A text as long as its field met no zero byte: with width 4, "ABCD" gets the mark, "AB\0D"
    // ends as "AB".
    if (text.size() == width) line += UNTERMINATED_MARK;
}

// Bytes in hex, "4B 94 6C".
std::string hex_bytes(const char* bytes, std::size_t count) {
    constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (std::size_t i = 0; i < count; ++i) {
        // Unsigned, since a negative char would index before the digits.
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (i > 0) hex += ' ';
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

}  // namespace records
