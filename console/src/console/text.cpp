// Text utilities: runs of one character, trimming, searching, pieces of a text, and
// upper/lower case for German texts in code page 850.
//
// Texts are NUL-terminated byte strings; positions count from 1 and 0 means "not found".
// Counts that run past a text are clamped, never reported. Pieces are copied with memmove,
// so a destination may overlap its source (left_text is used to cut a text in place).
#include <algorithm>
#include <cstring>
#include <string>

#include "console/console.h"

namespace console {
namespace {

// fill_string and spaces never return more than this many characters.
constexpr int max_fill = 1024;

bool leading_blank(unsigned char c) noexcept { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// Unlike at the start, a tab at the end of a text is kept.
bool trailing_blank(unsigned char c) noexcept { return c == ' ' || c == '\r' || c == '\n'; }

char* copy_piece(char* destination, const char* from, std::size_t count) noexcept {
    std::memmove(destination, from, count);
    destination[count] = '\0';
    return destination;
}

}  // namespace

std::string fill_string(int count, int character) {
    const int n = std::clamp(count, 0, max_fill);
    return std::string(static_cast<std::size_t>(n), static_cast<char>(character & 0xFF));
}

std::string spaces(int count) { return fill_string(count, ' '); }

void trim_left(char* text) {
    const char* rest = text;
    while (leading_blank(static_cast<unsigned char>(*rest))) ++rest;
    if (rest != text) std::memmove(text, rest, std::strlen(rest) + 1);
}

void trim_right(char* text) {
    std::size_t length = std::strlen(text);
    while (length > 0 && trailing_blank(static_cast<unsigned char>(text[length - 1]))) --length;
    text[length] = '\0';
}

void trim_both(char* text) {
    trim_left(text);
    trim_right(text);
}

int find_text(const char* text, const char* searched) {
    const char* found = std::strstr(text, searched);  // an empty searched text is found at the start
    return found ? static_cast<int>(found - text) + 1 : 0;
}

int find_last_char(const char* text, char character) {
    // The terminator takes part in the search, so code 0 is found one past the last character.
    const char* found = std::strrchr(text, character);
    return found ? static_cast<int>(found - text) + 1 : 0;
}

char* mid_text(char* destination, const char* source, int start, int count) {
    const long long length = static_cast<long long>(std::strlen(source));
    const long long first = std::max(start, 1);
    if (first > length) return copy_piece(destination, source, 0);
    const long long available = length - first + 1;
    // A count of 0 or less, or one that runs past the end, means: up to the end.
    const long long taken = (count <= 0 || count > available) ? available : count;
    return copy_piece(destination, source + (first - 1), static_cast<std::size_t>(taken));
}

char* right_text(char* destination, const char* source, unsigned count) {
    const std::size_t length = std::strlen(source);
    const std::size_t taken = std::min<std::size_t>(count, length);
    return copy_piece(destination, source + (length - taken), taken);
}

char* left_text(char* destination, const char* source, unsigned count) {
    // Only the first count characters matter; a longer source is not read past them.
    return copy_piece(destination, source, ::strnlen(source, count));
}

void to_upper_de(char* text) {
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p != 0; ++p) {
        switch (*p) {
        case 0x84: *p = 0x8E; break;  // ä -> Ä
        case 0x94: *p = 0x99; break;  // ö -> Ö
        case 0x81: *p = 0x9A; break;  // ü -> Ü
        default:
            if (*p >= 'a' && *p <= 'z') *p = static_cast<unsigned char>(*p - 0x20);
        }
    }
}

void to_lower_de(char* text) {
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p != 0; ++p) {
        switch (*p) {
        case 0x8E: *p = 0x84; break;  // Ä -> ä
        case 0x99: *p = 0x94; break;  // Ö -> ö
        case 0x9A: *p = 0x81; break;  // Ü -> ü
        default:
            if (*p >= 'A' && *p <= 'Z') *p = static_cast<unsigned char>(*p + 0x20);
        }
    }
}

}  // namespace console
