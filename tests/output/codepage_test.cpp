#include <iconv.h>

#include <string>

#include <gtest/gtest.h>

#include "console/codepage.h"

namespace {

std::string iconv_to_utf8(const std::string& cp850) {
    iconv_t convert = iconv_open("UTF-8", "CP850");
    if (convert == reinterpret_cast<iconv_t>(-1)) return {};
    std::string in = cp850;
    std::string out(4 * in.size(), '\0');
    char* from = in.data();
    char* to = out.data();
    std::size_t from_left = in.size();
    std::size_t to_left = out.size();
    const std::size_t result = iconv(convert, &from, &from_left, &to, &to_left);
    iconv_close(convert);
    if (result == static_cast<std::size_t>(-1)) return {};
    out.resize(out.size() - to_left);
    return out;
}

std::string to_utf8(const std::string& cp850) {
    std::string out(3 * cp850.size(), '\0');
    out.resize(console::detail::cp850_to_utf8(cp850, out.data()));
    return out;
}

TEST(Codepage850, UpperHalfMatchesTheSystemConverter) {
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        const std::string expected = iconv_to_utf8(one);
        if (expected.empty()) GTEST_SKIP() << "the C library has no CP850 converter";
        EXPECT_EQ(to_utf8(one), expected) << "byte 0x" << std::hex << byte;
    }
}

TEST(Codepage850, EveryByteComesBackFromItsCharacter) {
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const char32_t character = console::detail::unicode_of_cp850(static_cast<unsigned char>(byte));
        EXPECT_EQ(console::detail::cp850_of_unicode(character), byte);
    }
    EXPECT_EQ(console::detail::cp850_of_unicode(U'\u20AC'), -1);  // the euro sign has no byte
    EXPECT_EQ(console::detail::cp850_of_unicode(U'\u00DF'), 0xE1);
}

TEST(Codepage850, EscapeSequencesAndControlBytesPassUnchanged) {
    const std::string screen = "\x1b[2J\x1b[0;36;40m Gr\x81\xe1" "e\x07\n\x1b[1;1H\xc4\xc4";
    EXPECT_EQ(to_utf8(screen), "\x1b[2J\x1b[0;36;40m Grüße\x07\n\x1b[1;1H──");
}

}  // namespace
