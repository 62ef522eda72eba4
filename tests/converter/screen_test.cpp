#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "converter/screen.h"

namespace {

TEST(ScreenName, GivesEachCharacterItsCodePageByte) {
    struct Case {
        const char* what;
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        {"plain", "VORKA.DAT", "VORKA.DAT"},
        {"umlauts and sharp s", "M\xC3\xBCll/Stra\xC3\x9F" "e/\xC3\x84rger", "M\x81ll/Stra\xE1" "e/\x8Erger"},
        {"box drawing", "\xE2\x94\x80", "\xC4"},
        {"no byte in the code page", "\xE2\x82\xAC-\xE5\x90\x8D", "?-?"},
        {"bytes that are no UTF-8", "a\xFF" "b\xC3", "a?b?"},
        {"an overlong form and a surrogate", "\xC0\xAF\xED\xA0\x80", "?????"},
        {"control characters could steer the terminal", "a\x1b[2J\x7F\tb", "a?[2J??b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char shown[64];
        converter::screen_name(c.name, shown, sizeof shown);
        EXPECT_STREQ(shown, c.shown);
    }
}

TEST(ScreenName, IsCutToItsBuffer) {
    char shown[5];
    converter::screen_name("M\xC3\xBCllhalde", shown, sizeof shown);
    EXPECT_STREQ(shown, "M\x81ll");
}

TEST(Reason, IsGermanForTheCommonErrorsAndTheSystemsTextElse) {
    for (const int error : {ENOSPC, EDQUOT, EACCES, EPERM, EROFS, EIO, EISDIR, ENOTDIR, EFBIG, ENAMETOOLONG, EMLINK,
                            EBUSY}) {
        EXPECT_STRNE(converter::reason(error), std::strerror(error)) << error;
    }
    EXPECT_STREQ(converter::reason(EDOM), std::strerror(EDOM));
}

}  // namespace
