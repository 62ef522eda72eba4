#include "console/codepage.h"

#include <string>

#include "console/console.h"

namespace console::detail {
namespace {

// Unicode characters of the bytes 0x80-0xFF.
constexpr char32_t upper_half[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // 0xB0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // 0xC8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // 0xD0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // 0xD8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // 0xE0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // 0xE8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // 0xF0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};

// One-cell ASCII stand-ins for the bytes 0x80-0xFF (the rule: cp850_to_byte in codepage.h).
// A '?' followed by one of = / ' ( ) ! < > - starts a new piece: "??" before them is a trigraph.
constexpr char ascii_of_upper_half[] =
    "CueaaaaceeeiiiAA"  // 0x80  Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    "EaAooouuyOUo?Oxf"  // 0x90  É æ Æ ô ö ò û ù ÿ Ö Ü ø £ Ø × ƒ
    "aiounN???????" "!<>"  // 0xA0  á í ó ú ñ Ñ ª º ¿ ® ¬ ½ ¼ ¡ « »
    "###|+AAA?+|++??+"  // 0xB0  ░ ▒ ▓ │ ┤ Á Â À © ╣ ║ ╗ ╝ ¢ ¥ ┐
    "++++-+aA+++++=+?"  // 0xC0  └ ┴ ┬ ├ ─ ┼ ã Ã ╚ ╔ ╩ ╦ ╠ ═ ╬ ¤
    "dDEEEiIII++##|I#"  // 0xD0  ð Ð Ê Ë È ı Í Î Ï ┘ ┌ █ ▄ ¦ Ì ▀
    "O?OOoO???UUUyY-'"  // 0xE0  Ó ß Ô Ò õ Õ µ þ Þ Ú Û Ù ý Ý ¯ ´
    "-?_???" "/,?\".132# ";  // 0xF0  soft hyphen ± ‗ ¾ ¶ § ÷ ¸ ° ¨ · ¹ ³ ² ■ no-break space
static_assert(sizeof ascii_of_upper_half == 128 + 1);

// The characters ISO-8859-15 puts where ISO-8859-1 has ¤ ¦ ¨ ´ ¸ ¼ ½ ¾.
constexpr bool replaced_in_latin9(char32_t character) noexcept {
    switch (character) {
    case 0xA4: case 0xA6: case 0xA8: case 0xB4: case 0xB8: case 0xBC: case 0xBD: case 0xBE: return true;
    default: return false;
    }
}

}  // namespace

char32_t unicode_of_cp850(unsigned char byte) noexcept {
    return byte < 0x80 ? char32_t{byte} : upper_half[byte - 0x80];
}

int cp850_of_byte(unsigned char byte, Charset charset) noexcept {
    if (byte < 0x80 || (charset != Charset::latin1 && charset != Charset::latin9)) return byte;
    // Where Latin-9 differs from Latin-1 it has the euro sign, Š š Ž ž Œ œ Ÿ: none is in code page 850.
    if (charset == Charset::latin9 && replaced_in_latin9(byte)) return -1;
    return cp850_of_unicode(byte);
}

int cp850_of_unicode(char32_t character) noexcept {
    if (character < 0x80) return static_cast<int>(character);
    for (int i = 0; i < 128; ++i) {
        if (upper_half[i] == character) return 0x80 + i;
    }
    return -1;
}

std::size_t encode_utf8(char32_t character, char* out) noexcept {
    const auto byte = [](char32_t bits) { return static_cast<char>(static_cast<unsigned char>(bits)); };
    if (character < 0x80) {
        out[0] = byte(character);
        return 1;
    }
    if (character < 0x800) {
        out[0] = byte(0xC0 | (character >> 6));
        out[1] = byte(0x80 | (character & 0x3F));
        return 2;
    }
    if (character < 0x10000) {
        out[0] = byte(0xE0 | (character >> 12));
        out[1] = byte(0x80 | ((character >> 6) & 0x3F));
        out[2] = byte(0x80 | (character & 0x3F));
        return 3;
    }
    out[0] = byte(0xF0 | (character >> 18));
    out[1] = byte(0x80 | ((character >> 12) & 0x3F));
    out[2] = byte(0x80 | ((character >> 6) & 0x3F));
    out[3] = byte(0x80 | (character & 0x3F));
    return 4;
}

Charset charset_named(std::string_view codeset) noexcept {
    char name[16];
    std::size_t length = 0;
    for (const char c : codeset) {
        if (c == '-' || c == '_') continue;
        if (length == sizeof name) return Charset::ascii;
        name[length++] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    const std::string_view folded(name, length);
    if (folded == "utf8") return Charset::utf8;
    if (folded == "ibm850" || folded == "cp850" || folded == "850") return Charset::cp850;
    if (folded == "iso88591" || folded == "latin1" || folded == "l1") return Charset::latin1;
    if (folded == "iso885915" || folded == "latin9" || folded == "l9") return Charset::latin9;
    return Charset::ascii;
}

char cp850_to_byte(unsigned char byte, Charset charset) noexcept {
    if (byte < 0x80 || charset == Charset::cp850 || charset == Charset::utf8) return static_cast<char>(byte);
    const char32_t character = upper_half[byte - 0x80];
    // Latin-1 holds U+00A0..U+00FF at their own values; Latin-9 all but eight of them. None
    // of code page 850's characters lies in U+0080..U+009F, so no C1 control byte comes out.
    const bool own_byte = character >= 0xA0 && character <= 0xFF &&
                          (charset == Charset::latin1 || (charset == Charset::latin9 && !replaced_in_latin9(character)));
    return own_byte ? static_cast<char>(static_cast<unsigned char>(character)) : ascii_of_upper_half[byte - 0x80];
}

namespace {

// cp850_to_byte for every byte, one table for each 8-bit set: the translation of a text is
// then one lookup a byte.
struct ByteTables {
    char latin1[256];
    char latin9[256];
    char ascii[256];
};

const ByteTables& byte_tables() noexcept {
    static const ByteTables tables = [] {
        ByteTables made{};
        for (int byte = 0; byte < 256; ++byte) {
            const auto b = static_cast<unsigned char>(byte);
            made.latin1[byte] = cp850_to_byte(b, Charset::latin1);
            made.latin9[byte] = cp850_to_byte(b, Charset::latin9);
            made.ascii[byte] = cp850_to_byte(b, Charset::ascii);
        }
        return made;
    }();
    return tables;
}

}  // namespace

std::size_t cp850_to(Charset charset, std::string_view in, char* out) noexcept {
    const ByteTables& tables = byte_tables();
    const char* table = nullptr;
    switch (charset) {
    case Charset::utf8: return cp850_to_utf8(in, out);
    case Charset::cp850: in.copy(out, in.size()); return in.size();
    case Charset::latin1: table = tables.latin1; break;
    case Charset::latin9: table = tables.latin9; break;
    case Charset::ascii: table = tables.ascii; break;
    }
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = table[static_cast<unsigned char>(in[i])];
    return in.size();
}

std::size_t cp850_to_utf8(std::string_view in, char* out) noexcept {
    std::size_t length = 0;
    for (const char c : in) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out[length++] = c;
        } else {
            length += encode_utf8(upper_half[byte - 0x80], out + length);
        }
    }
    return length;
}

Utf8Character decode_utf8(std::string_view text) noexcept {
    using Kind = Utf8Character::Kind;
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return {Kind::character, 1, lead};
    if (lead < 0xc2 || lead > 0xf4) return {Kind::invalid, 1, 0};  // a stray continuation byte or no lead byte
    const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
    // The second byte's range excludes overlong forms, surrogates and values past U+10FFFF.
    const unsigned char low = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;

    char32_t value = lead & (length == 2 ? 0x1fU : length == 3 ? 0x0fU : 0x07U);
    for (std::size_t i = 1; i < length; ++i) {
        if (i == text.size()) return {Kind::incomplete, i, 0};
        const auto b = static_cast<unsigned char>(text[i]);
        const bool fits = i == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xbf);
        if (!fits) return {Kind::invalid, i, 0};
        value = (value << 6) | (b & 0x3fU);
    }
    return {Kind::character, length, value};
}

}  // namespace console::detail

namespace console {

std::string to_utf8(std::string_view cp850) {
    std::string utf8(3 * cp850.size(), '\0');
    utf8.resize(detail::cp850_to_utf8(cp850, utf8.data()));
    return utf8;
}

std::string from_utf8(std::string_view utf8) {
    std::string cp850;
    cp850.reserve(utf8.size());
    while (!utf8.empty()) {
        const detail::Utf8Character c = detail::decode_utf8(utf8);
        if (c.kind == detail::Utf8Character::Kind::character) {
            if (const int byte = detail::cp850_of_unicode(c.value); byte >= 0) cp850 += static_cast<char>(byte);
        }
        utf8.remove_prefix(c.length);
    }
    return cp850;
}

}  // namespace console
