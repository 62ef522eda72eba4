// vorka-records itself, run as a child in a scratch directory: what each command prints
// (standard output and standard error together) and its exit status.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "console/codepage.h"
#include "tests/converter/scratch.h"
#include "tests/support/child.h"
#include "tests/support/pty.h"

namespace {

// The program is passed behind the script text of sh -c, where it becomes $0. The converter is run
// without arguments and finds VORKA.DAT through its working directory.
const std::string program = RECORDS_BINARY;
const std::string converter_program = CONVERTER_BINARY;
const std::string sample_path = VORKA_SAMPLE;

// Runs the program in `directory` with both its outputs on one pipe, under `locale`.
child::Finished run_in(const std::string& locale, const std::string& directory,
                       const std::vector<std::string>& arguments) {
    // "$@" in quotes hands each argument on unsplit, even one with spaces or control characters.
    // exec replaces the shell by the program, so the status that comes back is the program's own.
    // With both outputs on one pipe, messages and tables arrive in the order in which they were
    // written.
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // An empty LC_ALL or LC_CTYPE counts as unset, so LANG alone decides the character set,
    // whatever the tests themselves run under.
    return child::run_piped(argv, {}, {"LANG=" + locale, "LC_ALL=", "LC_CTYPE="}, directory);
}

// UTF-8 output turned back into the code page's bytes, so that the expectations read as the
// program's texts are written. A byte that is no UTF-8, or a character the code page lacks,
// gives "<no UTF-8>", which no expectation holds.
std::string as_cp850(std::string_view utf8) {
    // Takes one character off the front in each round: C3 BC decodes to U+00FC and becomes the
    // byte 81. The loop ends only if decode_utf8 gives a length of at least 1, also for a byte
    // that is no UTF-8.
    std::string cp850;
    while (!utf8.empty()) {
        const console::detail::Utf8Character c = console::detail::decode_utf8(utf8);
        // -1 stands for both failures, a byte that does not decode and a character without a place
        // in the code page, so one test below covers them.
        const int byte = c.kind == console::detail::Utf8Character::Kind::character
                             ? console::detail::cp850_of_unicode(c.value) : -1;
        cp850 += byte < 0 ? std::string("<no UTF-8>") : std::string(1, static_cast<char>(byte));
        utf8.remove_prefix(c.length);
    }
    return cp850;
}

// Runs the program under a UTF-8 locale (where its texts leave as UTF-8 into a pipe too);
// the output comes back in code page 850.
child::Finished run(const std::string& directory, const std::vector<std::string>& arguments) {
    child::Finished finished = run_in("C.UTF-8", directory, arguments);
    finished.output = as_cp850(finished.output);
    return finished;
}

// The sample (with `tail` behind it) converted by the converter: VORKA.DAT and VORKA.SIK.
void convert_sample(const scratch::Directory& dir, const std::string& tail = {}) {
    // The tail follows the sample's 40 whole records, so a few bytes make a partial record at the
    // end. The ASSERT leaves only this function: if the converter fails, the calling test goes on
    // and fails at its own expectations.
    scratch::write_file(dir / "VORKA.DAT", scratch::read_file(sample_path) + tail);
    ASSERT_EQ(child::run_piped({converter_program}, {}, {}, dir.path()).status, 0);
}

// Rewrites the whole file with one byte changed and its size kept, so the layout still fits. `at`
// must lie inside the file, as the index is not checked.
void change_byte(const std::string& path, std::size_t at, char to) {
    std::string data = scratch::read_file(path);
    data[at] = to;
    scratch::write_file(path, data);
}

// Each test gets a new directory. Tests that go through a table make one more for each row,
// because converting and changing files leaves traces the next row would see.
class Check : public testing::Test {
protected:
    scratch::Directory dir;
};

// 40 * 72 = 2880 bytes, and 34 * 84 = 2856 leaves 24 over, which is why the backup is said not to
// be in layout 05. The literal is split after \xE1 because the e that follows is a hexadecimal
// digit and would be read as part of the escape.
const std::string converted_40 = "VORKA.DAT: Satzaufbau 05, 40 S\x84tze zu 84 Bytes.\n";
const std::string backup_40 = "VORKA.SIK: Satzaufbau 04, 40 S\x84tze zu 72 Bytes.\n"
                              "  Nicht Satzaufbau 05: die Gr\x94\xE1" "e von 2880 Bytes ist kein Vielfaches von 84.\n";

TEST_F(Check, FindsTheConvertersPairExact) {
    convert_sample(dir);
    const child::Finished check = run(dir.path(), {"check"});
    EXPECT_EQ(check.output, converted_40 + backup_40 + "VORKA.DAT ist genau die Umstellung von VORKA.SIK.\n");
    EXPECT_EQ(check.status, 0);
}

TEST_F(Check, NamesTheFirstDifferingRecordAndField) {
    struct Case {
        const char* what;
        std::size_t at;
        char to;
        std::string report;
    };
    // Records are indexed from 0 here and numbered from 1 in the report, so 6 * 84 lies in record
    // 7. Values are stored low byte first: 10006 is 0x2716, and 0x17 in byte 64 makes it 10007. In
    // record 3 the second text starts at byte 51, so "Göttingen" would fill bytes 51 to 59 and its
    // "gen" (67 65 6E) stands from 57. The comparison covers the bytes behind the zero byte too,
    // though no text shows them.
    const Case cases[] = {
        {"a value", 6 * 84 + 64, '\x17',
         "Satz 7 weicht ab.\n  erster Wert (Bytes 64 bis 67), ab Byte 64: erwartet 10006, gefunden 10007.\n"},
        // Behind "Köln" and its zero byte stand the last bytes of "Göttingen" from record 2.
        {"a byte left by an earlier record", 2 * 84 + 57, 'x',
         "Satz 3 weicht ab.\n  zweiter Text (Bytes 51 bis 63), ab Byte 57 hinter dem Null-Byte: erwartet "
         "67 65 6E 00 00 00 00, gefunden 78 65 6E 00 00 00 00.\n"},
        {"a text", 39 * 84 + 1, 'e',
         "Satz 40 weicht ab.\n  erster Text (Bytes 0 bis 50), ab Byte 1: erwartet \"Wagner, Uwe, K\x94nigsweg 71\", "
         "gefunden \"Wegner, Uwe, K\x94nigsweg 71\".\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch::Directory here;
        convert_sample(here);
        change_byte(here / "VORKA.DAT", c.at, c.to);
        const child::Finished check = run(here.path(), {"check"});
        EXPECT_EQ(check.output, converted_40 + backup_40 + "VORKA.DAT ist nicht die Umstellung von VORKA.SIK: " + c.report);
        EXPECT_EQ(check.status, 1);
    }
}

TEST_F(Check, TellsOfAMissingLastRecord) {
    convert_sample(dir);
    const std::string data = scratch::read_file(dir / "VORKA.DAT");
    // 3360 - 84 = 3276 bytes are still 39 whole records, so the layout is recognised and the
    // records present all match. The difference in number is all there is to report.
    scratch::write_file(dir / "VORKA.DAT", data.substr(0, data.size() - 84));
    const child::Finished check = run(dir.path(), {"check"});
    EXPECT_EQ(check.output, "VORKA.DAT: Satzaufbau 05, 39 S\x84tze zu 84 Bytes.\n" + backup_40 +
                                "VORKA.DAT hat 39 S\x84tze, VORKA.SIK 40 S\x84tze: Satz 40 fehlt.\n");
    EXPECT_EQ(check.status, 1);
}

TEST_F(Check, AcceptsAPartialRecordKeptInTheBackupOnly) {
    // The backup has 2884 bytes, 40 * 72 and 4 over. The converted file holds the 40 whole records
    // only, and the pair still counts as exact with status 0.
    convert_sample(dir, "Teil");
    const child::Finished check = run(dir.path(), {"check"});
    EXPECT_EQ(check.output, converted_40 +
                                "VORKA.SIK: Satzaufbau 04, 40 S\x84tze zu 72 Bytes, dazu 4 Bytes eines "
                                "unvollst\x84ndigen Satzes am Ende.\n"
                                "  Nicht Satzaufbau 05: die Gr\x94\xE1" "e von 2884 Bytes ist kein Vielfaches von 84.\n"
                                "VORKA.DAT ist genau die Umstellung von VORKA.SIK.\n");
    EXPECT_EQ(check.status, 0);
}

TEST_F(Check, ComparesNothingWithoutAConvertedPair) {
    const std::string sample = scratch::read_file(sample_path);
    const std::string data_old = "VORKA.DAT: Satzaufbau 04, 40 S\x84tze zu 72 Bytes.\n"
                                 "  Nicht Satzaufbau 05: die Gr\x94\xE1" "e von 2880 Bytes ist kein Vielfaches von 84.\n";
    // A missing file needs a mark of its own, since an empty string here means an empty file,
    // which gets a different report.
    struct Case {
        const char* what;
        std::string data;  // "-": no such file
        std::string backup;
        std::string report;
    };
    // VORKA.DAT is judged first: when it is missing or not in layout 05, that is the reason given,
    // whatever state the backup is in. The status is 1, as for a pair that differs; 2 is kept for
    // files or arguments the program refuses.
    const Case cases[] = {
        {"no files", "-", "-",
         "VORKA.DAT gibt es nicht.\nVORKA.SIK gibt es nicht.\nKein Vergleich: VORKA.DAT fehlt.\n"},
        {"the data file not converted", sample, "-",
         data_old + "VORKA.SIK gibt es nicht.\nKein Vergleich: VORKA.DAT ist nicht im Satzaufbau 05.\n"},
        {"both old", sample, sample,
         data_old + backup_40 + "Kein Vergleich: VORKA.DAT ist nicht im Satzaufbau 05.\n"},
        {"an empty pair", "", "",
         "VORKA.DAT: weder Satzaufbau 04 noch 05: die Datei ist leer.\n"
         "VORKA.SIK: weder Satzaufbau 04 noch 05: die Datei ist leer.\n"
         "Kein Vergleich: VORKA.DAT ist nicht im Satzaufbau 05.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch::Directory here;
        if (c.data != "-") scratch::write_file(here / "VORKA.DAT", c.data);
        if (c.backup != "-") scratch::write_file(here / "VORKA.SIK", c.backup);
        const child::Finished check = run(here.path(), {"check"});
        EXPECT_EQ(check.output, c.report);
        EXPECT_EQ(check.status, 1);
    }
}

TEST_F(Check, RefusesAFifoOrDirectoryWithoutBlocking) {
    convert_sample(dir);
    // The converted file is moved aside and not deleted, so that it can come back for the second
    // half, where only the backup is wrong. Opening a FIFO for reading waits for a writer, and
    // none ever comes here: a program that opened it in the usual way would hang the test.
    ASSERT_EQ(rename((dir / "VORKA.DAT").c_str(), (dir / "converted").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "VORKA.DAT").c_str(), 0644), 0);
    EXPECT_EQ(run(dir.path(), {"check"}).output, "vorka-records: VORKA.DAT ist keine gew\x94hnliche Datei.\n");
    // rename replaces the FIFO that holds the name, so it need not be removed first. The backup
    // below must be moved away before mkdir, which fails on a name already taken.
    ASSERT_EQ(rename((dir / "converted").c_str(), (dir / "VORKA.DAT").c_str()), 0);
    ASSERT_EQ(rename((dir / "VORKA.SIK").c_str(), (dir / "backup").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "VORKA.SIK").c_str(), 0755), 0);
    const child::Finished check = run(dir.path(), {"check"});
    // The message stands alone although VORKA.DAT is in order again: no line about the first file
    // comes out when the second is refused.
    EXPECT_EQ(check.output, "vorka-records: VORKA.SIK ist keine gew\x94hnliche Datei.\n");
    EXPECT_EQ(check.status, 2);
}

// Three records with what tables and CSV must get right: umlauts, quotes and commas,
// texts that fill their fields, control characters, negative values.
std::string fixture() {
    // The values are given as unsigned 32-bit patterns and shown as signed numbers: 0xFFFFFFFF is
    // -1, 0xFFFFFFD6 is -42, and 0x80000000 and 0x7FFFFFFF are the smallest and the largest value.
    // 51 letters and 13 digits fill the two text fields to the last byte, so these texts end
    // without a zero byte.
    return scratch::old_record("M\x81ller, \"Hans\"", "K\x94ln", 1, 0xFFFFFFFF) +
           scratch::old_record(std::string(51, 'A'), "a,b", 0x80000000, 0x7FFFFFFF, 'Z') +
           scratch::old_record("Zeile\r\nzwei\x1b[2J", "0123456789012", 0, 0xFFFFFFD6);
}

TEST(Listing, ShowsTheFixtureAsATable) {
    scratch::Directory dir;
    scratch::write_file(dir / "OLD", fixture());
    scratch::write_file(dir / "NEW", scratch::convert_slowly(fixture()));
    // The text columns are one wider than their fields, 52 and 14, to leave room for the mark
    // behind a text that fills its field. The value columns are 11 wide, the length of
    // -2147483648. Two spaces separate the columns.
    const std::string header = "      Satz  Text 1" + std::string(48, ' ') + "Text 2" + std::string(10, ' ') +
                               "     Wert 1       Wert 2";
    // \xAF is the mark for a text that fills its field. \xFA, a middle dot, replaces each control
    // character, so the line break in record 3 takes two columns and does not break the row.
    const std::vector<std::string> rows = {
        "         1  M\x81ller, \"Hans\"" + std::string(40, ' ') + "K\x94ln" + std::string(12, ' ') +
            "          1           -1",
        "         2  " + std::string(51, 'A') + "\xAF" "  a,b" + std::string(13, ' ') + "-2147483648   2147483647",
        "         3  Zeile\xFA\xFAzwei\xFA[2J" + std::string(39, ' ') + "0123456789012\xAF" "            0          -42",
    };
    std::string old_table = header + "\n";
    std::string new_table = header + "  Zusatz\n";
    for (const std::string& row : rows) {
        old_table += row + "\n";
        new_table += row + "  ??.??.??\n";
    }
    const child::Finished old_list = run(dir.path(), {"list", "OLD"});
    EXPECT_EQ(old_list.output, "vorka-records: OLD: Satzaufbau 04 erkannt.\n" + old_table);
    EXPECT_EQ(old_list.status, 0);
    // The note on the recognised layout comes only when --layout is absent, so the forced listing
    // below has none. There 3 * 84 = 252 bytes are read as records of 72: three whole ones and 36
    // bytes over.
    EXPECT_EQ(run(dir.path(), {"list", "NEW"}).output, "vorka-records: NEW: Satzaufbau 05 erkannt.\n" + new_table);
    // Forced into the old layout, the converted file ends with bytes that make no whole record.
    EXPECT_EQ(run(dir.path(), {"list", "NEW", "--layout", "04", "--count", "1"}).output,
              header + "\n" + rows[0] + "\nvorka-records: Hinweis: Die letzten 36 Bytes von NEW ergeben keinen ganzen Satz.\n");
}

TEST(Listing, TranslatesToUtf8AndSelectsRecords) {
    scratch::Directory dir;
    scratch::write_file(dir / "OLD", fixture());
    // Asked for, UTF-8 comes also under the C locale.
    const child::Finished list = run_in("C", dir.path(), {"list", "OLD", "--utf8", "--from", "1", "--count", "1"});
    // The line break in front ties the match to the start of a row, so a 1 elsewhere in the output
    // cannot satisfy it. The next two checks make sure that the listing stops after one record and
    // that no byte of the code page came through untranslated.
    EXPECT_NE(list.output.find("\n         1  M\xC3\xBCller, \"Hans\"" + std::string(40, ' ') + "K\xC3\xB6ln "),
              std::string::npos)
        << list.output;
    EXPECT_EQ(list.output.find("\n         2 "), std::string::npos);
    EXPECT_EQ(list.output.find('\x81'), std::string::npos);

    // A terminal whose locale uses UTF-8 gets UTF-8 without being asked.
    pty::Child terminal = pty::spawn({program, "list", "OLD", "--count", "1"}, {"LANG=C.UTF-8", "LC_ALL="}, dir.path());
    // Without a started child there is nothing to read, so the test stops here.
    ASSERT_TRUE(terminal.started());
    const std::string shown = terminal.read_to_end();
    EXPECT_NE(shown.find("  M\xC3\xBCller, \"Hans\""), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x81'), std::string::npos);

    const child::Finished third = run(dir.path(), {"list", "OLD", "--from", "3"});
    EXPECT_NE(third.output.find("\n         3  Zeile"), std::string::npos);
    EXPECT_EQ(third.output.find("\n         2 "), std::string::npos);
    // Starting behind the last of the three records is no error: the output ends with the header,
    // without a row.
    EXPECT_TRUE(run(dir.path(), {"list", "OLD", "--from", "4"}).output.ends_with("Wert 2\n"));
}

TEST(Listing, WritesCsvAfterRfc4180InUtf8) {
    scratch::Directory dir;
    scratch::write_file(dir / "OLD", fixture());
    scratch::write_file(dir / "NEW", scratch::convert_slowly(fixture()));
    // Only fields with a comma, a quote or a line break are quoted, and quotes inside are doubled;
    // K\xC3\xB6ln stays bare. Unlike the table, CSV into a pipe keeps control characters as they
    // are and puts no mark behind a text that fills its field.
    const std::vector<std::string> rows = {
        "1,\"M\xC3\xBCller, \"\"Hans\"\"\",K\xC3\xB6ln,1,-1",
        "2," + std::string(51, 'A') + ",\"a,b\",-2147483648,2147483647",
        "3,\"Zeile\r\nzwei\x1b[2J\",0123456789012,0,-42",
    };
    std::string old_csv = "Satz,Text 1,Text 2,Wert 1,Wert 2\r\n";
    std::string new_csv = "Satz,Text 1,Text 2,Wert 1,Wert 2,Zusatztext\r\n";
    for (const std::string& row : rows) {
        old_csv += row + "\r\n";
        new_csv += row + ",??.??.??\r\n";
    }
    // UTF-8 also under the C locale, whose messages are ASCII.
    const child::Finished csv = run_in("C", dir.path(), {"csv", "OLD"});
    EXPECT_EQ(csv.output, "vorka-records: OLD: Satzaufbau 04 erkannt.\n" + old_csv);
    EXPECT_EQ(csv.status, 0);
    // A given layout leaves nothing to recognise, so the output begins with the CSV header and not
    // with a note.
    EXPECT_EQ(run_in("C", dir.path(), {"csv", "NEW", "--layout", "05"}).output, new_csv);
}

TEST(Listing, ReachesRecordsPast2GiB) {
    scratch::Directory dir;
    // 2^31 / 72 rounds down to 29826161, so there are 29826163 records. The last begins at
    // 29826162 * 72 = 2147483664, 16 bytes past 2 GiB, where an offset in a signed 32-bit integer
    // would overflow. With + 1 it would still begin below that limit.
    constexpr long long records = (1LL << 31) / 72 + 2;
    {
        const std::string last = scratch::old_record("Letzter", "Satz", 7, 8);
        FILE* file = std::fopen((dir / "BIG").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        // Seeking past the end and writing there leaves a hole that reads as zero bytes, so the
        // file takes hardly any space where sparse files are supported. The result is kept until
        // the file is closed, so a skip does not leave it open.
        const bool placed = fseeko(file, static_cast<off_t>((records - 1) * 72), SEEK_SET) == 0 &&
                            std::fwrite(last.data(), 1, last.size(), file) == last.size();
        ASSERT_EQ(std::fclose(file), 0);
        if (!placed) GTEST_SKIP() << "no sparse file past 2 GiB here";
    }
    const std::string number = std::to_string(records);
    const child::Finished list = run(dir.path(), {"list", "BIG", "--from", number});
    // The record number is right-aligned in 10 columns: its 8 digits get two spaces in front.
    EXPECT_NE(list.output.find("\n" + std::string(10 - number.size(), ' ') + number + "  Letzter "),
              std::string::npos)
        << list.output;
    EXPECT_EQ(list.status, 0);
}

TEST(CommandLine, RefusesWrongArgumentsWithAMessage) {
    scratch::Directory dir;
    // FILE exists and is readable, so a refusal below can only come from the arguments.
    scratch::write_file(dir / "FILE", fixture());
    struct Case {
        std::vector<std::string> arguments;
        std::string message;  // the first line; the second points to the help
    };
    const Case cases[] = {
        {{}, "vorka-records: Befehl fehlt (preflight, check, list, csv oder browse)"},
        {{"show"}, "vorka-records: unbekannter Befehl show"},
        {{"--verbose"}, "vorka-records: unbekannte Option --verbose"},
        {{"list"}, "vorka-records list: DATEI fehlt"},
        {{"list", "FILE", "--colour"}, "vorka-records list: unbekannte Option --colour"},
        {{"list", "FILE", "-x"}, "vorka-records list: unbekannte Option -x"},
        {{"list", "FILE", "--utf8=1"}, "vorka-records list: --utf8 braucht keinen Wert"},
        {{"list", "FILE", "--help=no"}, "vorka-records list: --help braucht keinen Wert"},
        {{"list", "FILE", "--from"}, "vorka-records list: --from braucht einen Wert"},
        {{"list", "FILE", "--from", "0"}, "vorka-records list: --from braucht eine Satznummer ab 1, nicht \"0\""},
        {{"list", "FILE", "--count", "3x"}, "vorka-records list: --count braucht eine Anzahl ab 0, nicht \"3x\""},
        {{"list", "FILE", "--layout=06"}, "vorka-records list: --layout ist 04 oder 05, nicht \"06\""},
        {{"csv", "FILE", "FILE"}, "vorka-records csv: zu viele Argumente: FILE"},
        {{"csv", "FILE", "--utf8"}, "vorka-records csv: unbekannte Option --utf8"},
        {{"csv", "FILE", "--cp850"}, "vorka-records csv: unbekannte Option --cp850"},
        {{"list", "FILE", "--cp850", "--utf8"}, "vorka-records list: --utf8 und --cp850 schlie\xE1" "en sich aus"},
        {{"browse"}, "vorka-records browse: DATEI fehlt"},
        {{"check", "a", "b", "--json", "--cp850"}, "vorka-records check: --json und --cp850 schlie\xE1" "en sich aus"},
        {{"preflight", "--layout=04"}, "vorka-records preflight: unbekannte Option --layout=04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const child::Finished wrong = run(dir.path(), c.arguments);
        // The part before the colon names the command, if one was recognised: "vorka-records list:
        // ..." must point to "vorka-records list --help", while an unknown command points to the
        // general help.
        const std::string where = c.message.substr(0, c.message.find(':'));
        EXPECT_EQ(wrong.output, c.message + "\nHilfe: " + where + " --help\n");
        EXPECT_EQ(wrong.status, 2);
    }
}

TEST(CommandLine, RefusesFilesItCannotRead) {
    scratch::Directory dir;
    ASSERT_EQ(mkfifo((dir / "FIFO").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((dir / "DIR").c_str(), 0755), 0);
    scratch::write_file(dir / "FILE", "x");
    // Opening what is no regular file can act on it (a device) or block (a FIFO): it is
    // refused without being opened.
    const int opens = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(opens, 0);
    // The watches must be in place before the program first runs, as inotify reports only what
    // happens afterwards.
    ASSERT_GE(inotify_add_watch(opens, (dir / "FIFO").c_str(), IN_OPEN), 0);
    ASSERT_GE(inotify_add_watch(opens, (dir / "DIR").c_str(), IN_OPEN), 0);
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // The escape character and the euro sign, which code page 850 lacks, both come out as "?".
    // That is the program's own replacement: a euro sign printed as it is would turn into "<no
    // UTF-8>" in as_cp850.
    const Case cases[] = {
        {{"list", "MISSING"}, "vorka-records: MISSING gibt es nicht.\n"},
        // Names are typed in UTF-8 and shown in the code page, never steering the terminal.
        {{"list", "M\xC3\xBCller\x1b[2J"}, "vorka-records: M\x81ller?[2J gibt es nicht.\n"},
        {{"check", "\xE2\x82\xAC"}, "vorka-records: ? gibt es nicht.\n"},
        {{"csv", "FIFO"}, "vorka-records: FIFO ist keine gew\x94hnliche Datei.\n"},
        {{"browse", "DIR"}, "vorka-records: DIR ist keine gew\x94hnliche Datei.\n"},
        {{"check", "FILE"}, "vorka-records: FILE ist kein Verzeichnis.\n"},
        {{"check", "MISSING"}, "vorka-records: MISSING gibt es nicht.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const child::Finished wrong = run(dir.path(), c.arguments);
        EXPECT_EQ(wrong.output, c.message);
        EXPECT_EQ(wrong.status, 2);
    }
    // Room for one event with the longest file name and its zero byte. In a buffer too small for
    // the event read would fail as well, and the check below would take that for no event.
    char event[sizeof(inotify_event) + 256];
    EXPECT_LT(read(opens, event, sizeof event), 0) << "the FIFO or the directory was opened";
    close(opens);
}

TEST(CommandLine, TellsOnceThatTheOutputCannotBeWritten) {
    scratch::Directory dir;
    scratch::write_file(dir / "FILE", fixture());
    const std::string note = "vorka-records: FILE: Satzaufbau 04 erkannt.\n";
    // Only the first pair is spelled out, because the list takes its element type from it; the
    // others are converted to it. `before` is what standard error holds ahead of the failure: the
    // layout note for list and csv, nothing for check.
    for (const auto& [arguments, before] : {std::pair{std::vector<std::string>{"list", "FILE"}, note},
                                            {{"csv", "FILE"}, note}, {{"check"}, std::string()}}) {
        SCOPED_TRACE(arguments[0]);
        // Redirections apply from left to right: standard error goes to the pipe first, then
        // standard output alone to /dev/full, where each write fails for lack of space. The other
        // way round both would end in /dev/full and the message would be lost. As the whole output
        // is compared, a message printed twice fails too.
        std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1 >/dev/full", program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const child::Finished full = child::run_piped(argv, {}, {"LANG=C", "LC_ALL=", "LC_CTYPE="}, dir.path());
        // The reason in German, in ASCII for the C locale.
        EXPECT_EQ(full.output, before + "vorka-records: Die Ausgabe konnte nicht geschrieben werden: Kein Platz mehr auf "
                               "dem Datentrager.\n");
        EXPECT_EQ(full.status, 2);
    }
}

TEST(CommandLine, GivesHelpAndVersion) {
    // The names are taken as std::string and not as plain literals, so that + can join them to the
    // expected text.
    for (const std::string command : {"check", "list", "csv", "browse"}) {
        const child::Finished help = run({}, {command, "--help"});
        EXPECT_TRUE(help.output.starts_with("Aufruf: vorka-records " + command)) << help.output;
        EXPECT_EQ(help.status, 0);
    }
    const child::Finished help = run({}, {"--help"});
    EXPECT_NE(help.output.find("\n  vorka-records browse DATEI\n"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("man vorka-records"), std::string::npos) << help.output;
    EXPECT_EQ(help.status, 0);
    // The version macro must be a string literal, since it is joined to its neighbours at compile
    // time.
    EXPECT_EQ(run({}, {"--version"}).output, "vorka-records " VORKA_RECORDS_VERSION "\n");
}

}  // namespace
