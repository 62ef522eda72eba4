// Code page 850, the character set of every text of the toolkit, and its way to and from
// Unicode for terminals that speak UTF-8, and into the other character sets a terminal's
// locale may name.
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

// The character sets the toolkit writes to a terminal, after the locale's codeset.
enum class Charset {
    cp850,   // "IBM850": the bytes as they are
    utf8,    // "UTF-8"
    latin1,  // "ISO-8859-1"
    latin9,  // "ISO-8859-15"
    ascii,   // any other codeset, the C locale's "ANSI_X3.4-1968" among them
};

// The character set of a codeset name as nl_langinfo(CODESET) or a locale's name gives it:
// case, '-' and '_' do not count ("UTF-8", "utf8", "ISO-8859-15", "iso885915", "IBM850",
// "CP850", "latin1"); ascii for every other name.
Charset charset_named(std::string_view codeset) noexcept;

// The byte that stands for code page 850 byte `byte` in an 8-bit character set (latin1,
// latin9, ascii; for cp850 and utf8 the byte itself). Bytes below 0x80 stay as they are.
// The result is never one of the C1 control bytes 0x80-0x9F. For a character the set lacks,
// and always for ascii, a stand-in of one cell:
//   - letters with an accent, umlaut or other mark as their base letter (ä a, É E, ç c, ø o,
//     æ a, ı i, ð d);
//   - line drawing: horizontal lines as '-', double horizontal lines as '=', vertical lines
//     single or double as '|', corners and crossings of either kind as '+';
//   - shades and blocks (░ ▒ ▓ █ ▄ ▀ ■) as '#';
//   - signs with an ASCII look-alike as it: « < » > · . ¡ ! × x ÷ / ¦ | ¯ - ´ ' ¸ , ¨ "
//     ‗ _ ¹ 1 ² 2 ³ 3, the soft hyphen as '-' and the no-break space as ' ';
//   - every other character (ß, £, §, ½, ...) as '?'.
char cp850_to_byte(unsigned char byte, Charset charset) noexcept;

// Translates code page 850 text into `charset`; bytes below 0x80 (escape sequences among
// them) pass unchanged. `out` must hold 3 * in.size() bytes for utf8, in.size() for the
// others; returns the length written.
std::size_t cp850_to(Charset charset, std::string_view in, char* out) noexcept;

// The code page 850 byte of a byte in an 8-bit character set as a keyboard sends it (latin1,
// latin9; any other set gives the byte itself), or -1 where code page 850 lacks the character
// (the C1 control bytes 0x80-0x9F among them). Bytes below 0x80 stay as they are.
int cp850_of_byte(unsigned char byte, Charset charset) noexcept;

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
