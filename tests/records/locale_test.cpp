// The programs under the locales people use: the C locale (ASCII, common over ssh), a Latin-1
// locale and UTF-8. A terminal gets each character in its character set and never a byte from
// 0x80 to 0x9F, which a terminal in 8-bit mode reads as a control (0x9B starts a sequence);
// vorka-records follows the locale into pipes too.
#include <sys/wait.h>

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/converter/scratch.h"
#include "tests/support/child.h"
#include "tests/support/locales.h"
#include "tests/support/pty.h"

namespace {

const std::string program = RECORDS_BINARY;
const std::string converter_program = CONVERTER_BINARY;
const std::string sample_path = VORKA_SAMPLE;

const std::vector<std::string> c_locale = {"LC_ALL=C"};
const std::vector<std::string> utf8_locale = {"LC_ALL=C.UTF-8"};

// The first byte from 0x80 to 0xFF (or, with `c1_only`, to 0x9F) in `bytes`, described; empty
// when there is none.
std::string high_byte(std::string_view bytes, bool c1_only) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x80 && (!c1_only || byte <= 0x9F)) {
            return "byte " + std::to_string(byte) + " at " + std::to_string(i) + " in: " + std::string(bytes);
        }
    }
    return {};
}

// Runs argv on a pseudo-terminal until it ends; what it wrote there. `keys` are typed once
// `ready` has appeared.
std::string on_terminal(const std::vector<std::string>& argv, const std::vector<std::string>& settings,
                        const std::string& directory, std::string_view ready = {}, std::string_view keys = {}) {
    pty::Child child = pty::spawn(argv, settings, directory);
    if (!child.started()) {
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    std::string shown;
    if (!ready.empty()) {
        shown = child.read_until(ready);
        EXPECT_NE(shown.find(ready), std::string::npos) << shown;
        child.send(keys);
    }
    shown += child.read_to_end();
    const int status = child.wait();
    EXPECT_TRUE(WIFEXITED(status)) << status;
    return shown;
}

struct Locale {
    const char* name;
    std::vector<std::string> settings;
    std::string o_umlaut;  // "ö" in the locale's character set
    std::string a_umlaut;
};

// The C locale, and Latin-1 where it can be made.
std::vector<Locale> eight_bit_locales(std::string& skipped) {
    std::vector<Locale> all{{"C", c_locale, "o", "a"}};
    const std::vector<std::string> latin1 = locales::latin1(skipped);
    if (!latin1.empty()) all.push_back({"Latin-1", latin1, "\xF6", "\xE4"});
    return all;
}

TEST(EightBitTerminal, GetsItsCharacterSetWithAsciiFramesAndNoC1Byte) {
    std::string skipped;
    for (const Locale& locale : eight_bit_locales(skipped)) {
        SCOPED_TRACE(locale.name);
        scratch::Directory dir;
        scratch::write_file(dir / "VORKA.DAT", scratch::read_file(sample_path));
        ASSERT_EQ(child::run_piped({converter_program}, {}, {}, dir.path()).status, 0);

        // The converter's screen: its rule, and a notice with an umlaut.
        const std::string converter = on_terminal({converter_program}, locale.settings, dir.path());
        EXPECT_NE(converter.find(std::string(80, '-')), std::string::npos) << converter;
        EXPECT_NE(converter.find("unver" + locale.a_umlaut + "ndert"), std::string::npos) << converter;

        // browse: the frame and the list, then Esc.
        const std::string browse = on_terminal({program, "browse", "VORKA.DAT"}, locale.settings, dir.path(),
                                               "Hartmann, J" + locale.o_umlaut + "rg", "\x1b");
        EXPECT_NE(browse.find("+" + std::string(20, '-')), std::string::npos) << browse;
        EXPECT_NE(browse.find('|'), std::string::npos) << browse;

        // list, its layout note and a message on standard error, all on the terminal.
        const std::string list = on_terminal({program, "list", "VORKA.DAT"}, locale.settings, dir.path());
        EXPECT_NE(list.find("Hartmann, J" + locale.o_umlaut + "rg"), std::string::npos) << list;
        const std::string refused = on_terminal({program, "list", "."}, locale.settings, dir.path());
        EXPECT_NE(refused.find("keine gew" + locale.o_umlaut + "hnliche Datei"), std::string::npos) << refused;

        for (const std::string* shown : {&converter, &browse, &list, &refused}) {
            EXPECT_EQ(high_byte(*shown, locale.settings != c_locale), "");
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "Latin-1 not tried: " << skipped;
}

// Three records: an umlaut, a text that fills its field, control characters.
std::string fixture() {
    return scratch::old_record("M\x81ller", "K\x94ln", 1, 2) +
           scratch::old_record(std::string(51, 'A'), "a,b", 3, 4) +
           scratch::old_record("Zeile\r\nzwei\x1b]0;Titel\x07\x1b[5m", "x", 5, 6);
}

// A crafted record's escape sequences would retitle the window and make text blink: on a
// terminal csv shows control characters as list does. (Into a pipe it keeps them; see
// program_test.)
TEST(CsvOnATerminal, ShowsNoControlCharacter) {
    scratch::Directory dir;
    scratch::write_file(dir / "OLD", fixture());
    struct Case {
        const char* what;
        std::vector<std::string> settings;
        std::string first;
        std::string third;
    };
    const Case cases[] = {
        {"UTF-8", utf8_locale, "1,M\xC3\xBCller,K\xC3\xB6ln,1,2",
         "3,Zeile\xC2\xB7\xC2\xB7zwei\xC2\xB7]0;Titel\xC2\xB7\xC2\xB7[5m,x,5,6"},
        {"C", c_locale, "1,Muller,Koln,1,2", "3,Zeile..zwei.]0;Titel..[5m,x,5,6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string shown = on_terminal({program, "csv", "OLD", "--layout", "04"}, c.settings, dir.path());
        EXPECT_NE(shown.find(c.first), std::string::npos) << shown;
        EXPECT_NE(shown.find(c.third), std::string::npos) << shown;
        EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
        EXPECT_EQ(shown.find('\x07'), std::string::npos) << shown;
    }
}

// The pseudo-terminal is 80 columns wide: the table of a layout-05 file (117 columns in a
// pipe) fits, its first texts cut with '~'.
TEST(ListOnATerminal, FitsItsWidth) {
    scratch::Directory dir;
    scratch::write_file(dir / "NEW", scratch::convert_slowly(fixture()));
    const std::string shown = on_terminal({program, "list", "NEW", "--layout", "05"}, c_locale, dir.path());
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < shown.size();) {
        std::size_t end = shown.find("\r\n", start);
        if (end == std::string::npos) end = shown.size();
        lines.push_back(shown.substr(start, end - start));
        start = end + 2;
    }
    ASSERT_EQ(lines.size(), 4u) << shown;
    // The number column as wide as "Satz", the first text's 21 columns where a pipe has 52.
    EXPECT_EQ(lines[0], "Satz  Text 1" + std::string(15, ' ') + "  Text 2" + std::string(8, ' ') +
                            "       Wert 1       Wert 2  Zusatz");
    EXPECT_EQ(lines[2], "   2  " + std::string(20, 'A') + "~  a,b" + std::string(11, ' ') + std::string(12, ' ') + "3" +
                            std::string(12, ' ') + "4  ??.??.??");
    for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
}

// Help, messages and reports follow the locale also into a pipe; --cp850 gives the code
// page's bytes.
TEST(Pipes, GetTheLocalesCharacterSet) {
    scratch::Directory dir;
    scratch::write_file(dir / "VORKA.DAT", scratch::read_file(sample_path));
    ASSERT_EQ(child::run_piped({converter_program}, {}, {}, dir.path()).status, 0);
    std::string skipped;
    const std::vector<std::string> latin1 = locales::latin1(skipped);
    struct Case {
        const char* what;
        std::vector<std::string> settings;
        std::string command;  // for sh -c, with the program as $0
        std::string expected;
    };
    std::vector<Case> cases = {
        {"help, UTF-8", utf8_locale, "\"$0\" --help | cat", "pr\xC3\xBC" "ft die S\xC3\xA4tze"},
        {"help, C", c_locale, "\"$0\" --help | cat", "pruft die Satze"},
        {"message, UTF-8", utf8_locale, "\"$0\" list . 2>&1 | cat", ". ist keine gew\xC3\xB6hnliche Datei."},
        {"message, C", c_locale, "\"$0\" list . 2>&1 | cat", ". ist keine gewohnliche Datei."},
        {"check, C", c_locale, "\"$0\" check > report; cat report", "40 Satze zu 84 Bytes"},
        {"check --cp850, C", c_locale, "\"$0\" check --cp850 | cat", "40 S\x84tze zu 84 Bytes"},
    };
    if (!latin1.empty()) {
        cases.push_back({"help, Latin-1", latin1, "\"$0\" --help | cat", "pr\xFC" "ft die S\xE4tze"});
        cases.push_back({"list, Latin-1", latin1, "\"$0\" list VORKA.DAT 2>/dev/null | cat", "Hartmann, J\xF6rg"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const child::Finished run = child::run_piped({"/bin/sh", "-c", c.command, program}, {}, c.settings, dir.path());
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
        if (c.settings == c_locale && c.command.find("cp850") == std::string::npos) {
            EXPECT_EQ(high_byte(run.output, false), "");
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "Latin-1 not tried: " << skipped;
}

}  // namespace
