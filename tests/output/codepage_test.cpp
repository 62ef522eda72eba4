#include <iconv.h>

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "console/codepage.h"

namespace {

// The system's conversion of code page 850 text into `charset`; empty when it has no
// converter or a character has no place in `charset`.
std::string iconv_from_cp850(const std::string& cp850, const char* charset) {
    iconv_t convert = iconv_open(charset, "CP850");
    // iconv_open reports failure as -1 cast to the handle type, not as a null pointer.
    if (convert == reinterpret_cast<iconv_t>(-1)) return {};
    std::string in = cp850;
    std::string out(4 * in.size(), '\0');
    char* from = in.data();
    char* to = out.data();
    std::size_t from_left = in.size();
    std::size_t to_left = out.size();
    // iconv advances both pointers and counts down what is left, so the bytes written are the
    // buffer size minus to_left.
    const std::size_t result = iconv(convert, &from, &from_left, &to, &to_left);
    iconv_close(convert);
    if (result == static_cast<std::size_t>(-1)) return {};
    out.resize(out.size() - to_left);
    return out;
}

std::string to_utf8(const std::string& cp850) {
    // Box-drawing characters such as 0xC4 need three bytes in UTF-8, the most for this code page;
    // the returned length then cuts off the unused rest.
    std::string out(3 * cp850.size(), '\0');
    out.resize(console::detail::cp850_to_utf8(cp850, out.data()));
    return out;
}

TEST(Codepage850, UpperHalfMatchesTheSystemConverter) {
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        const std::string expected = iconv_from_cp850(one, "UTF-8");
        // Each byte of the upper half has a UTF-8 form, so an empty result is taken as a missing
        // converter and ends the whole test at 0x80.
        if (expected.empty()) GTEST_SKIP() << "the C library has no CP850 converter";
        EXPECT_EQ(to_utf8(one), expected) << "byte 0x" << std::hex << byte;
    }
}

TEST(Codepage850, EveryByteComesBackFromItsCharacter) {
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const char32_t character = console::detail::unicode_of_cp850(static_cast<unsigned char>(byte));
        // This also proves that no two bytes share a character, since one of them would come back
        // as the other.
        EXPECT_EQ(console::detail::cp850_of_unicode(character), byte);
    }
    EXPECT_EQ(console::detail::cp850_of_unicode(U'\u20AC'), -1);  // the euro sign has no byte
    EXPECT_EQ(console::detail::cp850_of_unicode(U'\u00DF'), 0xE1);
}

TEST(Codepage850, EscapeSequencesAndControlBytesPassUnchanged) {
    // The literal is split before the e because a hex escape swallows all hex digits that follow
    // it.
    const std::string screen = "\x1b[2J\x1b[0;36;40m Gr\x81\xe1" "e\x07\n\x1b[1;1H\xc4\xc4";
    EXPECT_EQ(to_utf8(screen), "\x1b[2J\x1b[0;36;40m Grüße\x07\n\x1b[1;1H──");
}

using console::detail::Charset;

TEST(Charsets, AreKnownByTheCodesetNamesOfLocales) {
    // Case and separators make no difference, unknown or empty names fall back to ASCII, and a
    // name that merely begins with UTF-8 is no match.
    const std::pair<const char*, Charset> cases[] = {
        {"UTF-8", Charset::utf8},          {"utf8", Charset::utf8},
        {"IBM850", Charset::cp850},        {"cp850", Charset::cp850},
        {"ISO-8859-1", Charset::latin1},   {"iso88591", Charset::latin1},
        {"ISO-8859-15", Charset::latin9},  {"ISO_8859-15", Charset::latin9},
        {"ANSI_X3.4-1968", Charset::ascii}, {"ISO-8859-2", Charset::ascii},
        {"KOI8-R", Charset::ascii},        {"", Charset::ascii},
        {"UTF-8UTF-8UTF-8UTF-8", Charset::ascii},
    };
    for (const auto& [name, charset] : cases) EXPECT_EQ(console::detail::charset_named(name), charset) << name;
}

std::string translated(Charset charset, const std::string& cp850) {
    std::string out(3 * cp850.size(), '\0');
    out.resize(console::detail::cp850_to(charset, cp850, out.data()));
    return out;
}

// Latin-1 and Latin-9 give every character they hold as the system's converter does, and a
// stand-in of one ASCII character for the rest; no byte from 0x80 to 0x9F ever comes out.
TEST(Charsets, LatinSetsHoldWhatTheyCanAndNeverAC1Control) {
    for (const auto& [charset, name] : {std::pair{Charset::latin1, "ISO-8859-1"}, {Charset::latin9, "ISO-8859-15"}}) {
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            const std::string one(1, static_cast<char>(byte));
            const std::string own = iconv_from_cp850(one, name);
            const std::string shown = translated(charset, one);
            ASSERT_EQ(shown.size(), 1u);
            // Where char is signed, bytes from 0x80 up are negative and the range check below
            // would miss them without the cast.
            const auto out = static_cast<unsigned char>(shown[0]);
            EXPECT_FALSE(out >= 0x80 && out <= 0x9F) << name << " byte 0x" << std::hex << byte;
            if (!own.empty()) {
                EXPECT_EQ(shown, own) << name << " byte 0x" << std::hex << byte;
            } else {
                EXPECT_EQ(shown, translated(Charset::ascii, one)) << name << " byte 0x" << std::hex << byte;
            }
        }
    }
    // Byte 0xCF is the currency sign, 0xA4 in Latin-1; Latin-9 has the euro sign at that place,
    // hence the question mark below.
    EXPECT_EQ(translated(Charset::latin1, "Gr\x81\xE1" "e \xCF"), "Gr\xFC\xDF" "e \xA4");
    EXPECT_EQ(translated(Charset::latin9, "Gr\x81\xE1" "e \xCF"), "Gr\xFC\xDF" "e ?");  // no ¤ in Latin-9
}

TEST(Charsets, AsciiGivesOneCellPerCharacter) {
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const std::string shown = translated(Charset::ascii, std::string(1, static_cast<char>(byte)));
        ASSERT_EQ(shown.size(), 1u);
        if (byte >= 0x80) {
            EXPECT_TRUE(shown[0] >= 0x20 && shown[0] < 0x7F) << "byte 0x" << std::hex << byte;
        } else {
            EXPECT_EQ(static_cast<unsigned char>(shown[0]), byte);
        }
    }
    // Each result is as long as its input: ß becomes one question mark, as a two-letter ss would
    // shift the rest of the row.
    const std::pair<std::string, std::string> cases[] = {
        {"\xDA\xC4\xBF\xB3\xC0\xD9\xC3\xB4\xC2\xC1\xC5", "+-+|+++++++"},   // single lines
        {"\xC9\xCD\xBB\xBA\xC8\xBC\xCC\xB9\xCB\xCA\xCE", "+=+|+++++++"},    // double lines
        {"\x84\x94\x81\x8E\x99\x9A\xE1", "aouAOU?"},                            // umlauts, ß
        {"\x90ric \x87\xA4\xB7\x9B", "Eric cnAo"},                                // accents
        {"\xAE\xAF\xFA\xB0\xDB\xFE\x9C", "<>.###?"},
        {"\x1b[1;1H\x1b[0;37;40m", "\x1b[1;1H\x1b[0;37;40m"},
    };
    for (const auto& [cp850, ascii] : cases) EXPECT_EQ(translated(Charset::ascii, cp850), ascii) << cp850;
}

}  // namespace
