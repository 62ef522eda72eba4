// A file in the new layout with broken records or a torn last record: list, csv and check take
// it by the converter's rule for what it is, a damaged file in layout 05, and say so, instead
// of showing its bytes shifted as records of the old layout.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/converter/scratch.h"
#include "tests/support/child.h"

namespace {

const std::string program = RECORDS_BINARY;
const std::string converter_program = CONVERTER_BINARY;
const std::string sample_path = VORKA_SAMPLE;

// The program under the C locale (its texts in ASCII), both outputs on one pipe.
child::Finished run(const std::string& directory, const std::vector<std::string>& arguments) {
    // The shell gets the program as $0 and the arguments as "$@", so none of them is split or
    // expanded again. Its 2>&1 puts both outputs in one text, which lets the tests check where a
    // message stands relative to the records, and exec makes the exit status the program's own.
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return child::run_piped(argv, {}, {"LC_ALL=C"}, directory);
}

// Counts the lines of the text that begin with the given start; an empty text gives 0.
std::size_t lines_starting(const std::string& text, const std::string& start) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        if (text.compare(at, start.size(), start) == 0) ++count;
        // Without this break a last line with no newline would loop forever: find gives npos, and
        // npos + 1 wraps round to 0, the start of the text.
        if (text.find('\n', at) == std::string::npos) break;
    }
    return count;
}

class Damaged : public testing::Test {
protected:
    void SetUp() override {
        scratch::write_file(dir / "VORKA.DAT", scratch::read_file(sample_path));
        // A failed assertion in SetUp keeps the test body from running, so no test works on a file
        // that was not converted.
        ASSERT_EQ(child::run_piped({converter_program}, {}, {}, dir.path()).status, 0);
        converted = scratch::read_file(dir / "VORKA.DAT");
        ASSERT_EQ(converted.size(), 40u * 84);
    }

    scratch::Directory dir;
    std::string converted;
};

// Begins with a blank and ends the line, so that it can follow any "Satz n", in the opening note
// as well as in the later messages.
const std::string filler_fault = " hat an Byte 82 kein Null-Byte (die Bytes 81 bis 83 sind immer null).\n";

TEST_F(Damaged, ListAndCsvReadItInLayout05AndNameTheFailingRecords) {
    std::string broken = converted;
    // Records count from 1 and bytes from 0: for record 7 this sets byte 6 * 84 + 82 = 586 of the
    // file.
    for (const int record : {7, 12, 30}) broken[(record - 1) * 84 + 82] = 1;
    struct Case {
        const char* what;
        std::string file;
        // Names only the first broken record, here 7; records 12 and 30 follow in others, after
        // the last row.
        std::string note;    // the first line on standard error
        std::string others;  // what standard error says after the records
    };
    const Case cases[] = {
        {"three broken records", broken,
         "vorka-records: VORKA.DAT: Satzaufbau 05 erkannt, aber beschadigt: Satz 7" + filler_fault,
         "vorka-records: Satz 12" + filler_fault + "vorka-records: Satz 30" + filler_fault},
        {"a torn last record", converted + std::string(30, 'x'),
         "vorka-records: VORKA.DAT: Satzaufbau 05 erkannt, aber der letzte Satz ist unvollstandig.\n",
         "vorka-records: Hinweis: Die letzten 30 Bytes von VORKA.DAT ergeben keinen ganzen Satz.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch::write_file(dir / "VORKA.DAT", c.file);

        const child::Finished list = run(dir.path(), {"list", "VORKA.DAT"});
        EXPECT_TRUE(list.output.starts_with(c.note + "      Satz  Text 1")) << list.output;
        EXPECT_NE(list.output.find("Wert 2  Zusatz\n"), std::string::npos) << list.output;
        // Numbers are right-aligned to ten columns, so 40 has eight blanks before it and 7 has
        // nine, while the heading has only six and is not counted. The 30 torn bytes must not add
        // a row 41.
        EXPECT_EQ(lines_starting(list.output, "        "), 40u) << list.output;  // the 40 records, none shifted
        EXPECT_NE(list.output.find("\n        40  Wagner, Uwe, Konigsweg 71"), std::string::npos) << list.output;
        EXPECT_TRUE(list.output.ends_with("  ??.??.??\n" + c.others)) << list.output;
        // The status is 1 even though all 40 records were printed.
        EXPECT_EQ(list.status, 1);

        const child::Finished csv = run(dir.path(), {"csv", "VORKA.DAT"});
        EXPECT_TRUE(csv.output.starts_with(c.note + "Satz,Text 1,Text 2,Wert 1,Wert 2,Zusatztext\r\n")) << csv.output;
        // The csv keeps the umlaut as UTF-8 under the C locale too, where list writes a plain o.
        EXPECT_NE(csv.output.find("\r\n40,\"Wagner, Uwe, K\xC3\xB6nigsweg 71\","), std::string::npos) << csv.output;
        EXPECT_TRUE(csv.output.ends_with(",??.??.??\r\n" + c.others)) << csv.output;
        EXPECT_EQ(csv.status, 1);
    }
}

TEST_F(Damaged, CheckSaysSoAndFindsNoExactConversion) {
    std::string broken = converted;
    broken[6 * 84 + 82] = 1;
    struct Case {
        const char* what;
        std::string file;
        std::string data_lines;
        std::string verdict;
    };
    // In the second case all 40 records still match the backup, so the verdict is about the 4
    // bytes left over and names no record.
    const Case cases[] = {
        {"a broken record", broken,
         "VORKA.DAT: Satzaufbau 05, 40 Satze zu 84 Bytes.\n  Beschadigt: Satz 7" + filler_fault,
         "VORKA.DAT ist nicht die Umstellung von VORKA.SIK: Satz 7 weicht ab.\n"},
        {"a torn record behind an exact conversion", converted + "torn",
         "VORKA.DAT: Satzaufbau 05, 40 Satze zu 84 Bytes, dazu 4 Bytes eines unvollstandigen Satzes am Ende.\n"
         "  Beschadigt: der letzte Satz ist unvollstandig.\n",
         "VORKA.DAT endet mit 4 Bytes eines unvollstandigen Satzes.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch::write_file(dir / "VORKA.DAT", c.file);
        const child::Finished check = run(dir.path(), {"check"});
        EXPECT_TRUE(check.output.starts_with(c.data_lines + "VORKA.SIK: Satzaufbau 04")) << check.output;
        EXPECT_NE(check.output.find(c.verdict), std::string::npos) << check.output;
        EXPECT_EQ(check.status, 1);
    }
}

// Seven old records of short texts and zero values are 504 bytes, and read as six new records
// they pass too: the converter refuses the file, list reads it in the new layout and says
// why it is not sure and how to read it the other way.
TEST(Undecided, TheConverterRefusesItAndListSaysHowToReadItTheOtherWay) {
    scratch::Directory dir;
    std::string old;
    // 7 * 72 = 6 * 84 = 504, so the size fits both layouts. The bytes that must be null in the new
    // one also fall on zeros: bytes 81 to 83 of the first new record are bytes 9 to 11 of the
    // second old one, behind "Anna", and those of the sixth lie in the last old record's second
    // value, 0.
    for (const char* name : {"Ute", "Anna", "Uwe", "Eva", "Jan", "Hans", "Petra"}) old += scratch::old_record(name, "Ulm", 0, 0);
    ASSERT_EQ(old.size(), 504u);
    scratch::write_file(dir / "VORKA.DAT", old);

    const child::Finished converter = child::run_piped({converter_program}, {}, {"LC_ALL=C"}, dir.path());
    EXPECT_EQ(converter.status, 1);
    EXPECT_NE(converter.output.find("Fehler: Ob VORKA.DAT schon umgestellt ist, l\x84sst sich nicht sicher sagen."),
              std::string::npos)
        << converter.output;
    EXPECT_NE(converter.output.find("Klarheit gibt \"vorka-records check\" (der Vergleich mit VORKA.SIK)"),
              std::string::npos)
        << converter.output;
    EXPECT_TRUE(scratch::read_file(dir / "VORKA.DAT") == old) << "the data file changed";
    // The refusal comes before anything is written: no backup or temporary file is left in the
    // directory.
    EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT");

    const child::Finished list = run(dir.path(), {"list", "VORKA.DAT"});
    EXPECT_TRUE(list.output.starts_with(
        "vorka-records: VORKA.DAT: Satzaufbau nicht sicher erkannt. Als Satzaufbau 05 gelesen, passen alle 6 "
        "gepruften Satze; als Satzaufbau 04 gelesen, passen alle 7 gepruften Satze. Kein Satz tragt den Zusatztext "
        "\"??.??.??\" der Umstellung. Gelesen als Satzaufbau 05; \"--layout 04\" liest die Datei als Satzaufbau 04, "
        "\"vorka-records check\" vergleicht VORKA.DAT mit VORKA.SIK.\n"))
        << list.output;
    EXPECT_EQ(lines_starting(list.output, "        "), 6u) << list.output;
    // Doubt about the layout is only a note; unlike damage, it leaves the status at 0.
    EXPECT_EQ(list.status, 0);
    // The same bytes now give seven rows, the last of them Petra's.
    const child::Finished as_old = run(dir.path(), {"list", "VORKA.DAT", "--layout", "04"});
    EXPECT_EQ(lines_starting(as_old.output, "        "), 7u) << as_old.output;
    EXPECT_NE(as_old.output.find("         7  Petra"), std::string::npos) << as_old.output;
}

}  // namespace
