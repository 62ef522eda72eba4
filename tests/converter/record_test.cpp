#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/records.h"
#include "tests/converter/scratch.h"

namespace {

converter::Layout05Record converted_record() {
    converter::Layout05Record record{};
    std::memcpy(record.first_text, "Br\x81" "ckner", 8);
    std::memcpy(record.second_text, "Ulm", 4);
    record.first_value = 17;
    std::memcpy(record.added_text, "??.??.??", 9);
    return record;
}

using Record = converter::Layout05Record;
using OldRecord = converter::Layout04Record;

std::string bytes_of(const Record& record) { return {reinterpret_cast<const char*>(&record), sizeof record}; }

// The record of the new layout: an added text of 0 to 8 characters ended inside its 9 bytes,
// zero filler, terminated texts and no control character in a text field; or the mark the
// conversion writes, whatever the texts hold.
TEST(LooksConverted, WantsAShortAddedTextTheZeroFillerAndTextsOfCharacters) {
    struct Case {
        const char* what;
        void (*change)(Record&);
        bool converted;
    };
    const Case cases[] = {
        {"as converted", [](Record&) {}, true},
        {"a date", [](Record& r) { std::memcpy(r.added_text, "31.12.99", 9); }, true},
        {"a short added text with what a longer one left behind it",
         [](Record& r) { std::memcpy(r.added_text, "1.1.25\0" "9", 9); }, true},
        {"an empty added text", [](Record& r) { std::memset(r.added_text, 0, 9); }, true},
        {"empty texts", [](Record& r) { r.first_text[0] = r.second_text[0] = '\0'; }, true},
        {"no terminator in the added text", [](Record& r) { std::memcpy(r.added_text, "31.12.199", 9); }, false},
        {"first filler byte set", [](Record& r) { r.filler[0] = 1; }, false},
        {"last filler byte set", [](Record& r) { r.filler[2] = 1; }, false},
        {"a control character in the added text", [](Record& r) { std::memcpy(r.added_text, "1.\x01.25", 7); }, false},
        {"a control character behind the added text's terminator",
         [](Record& r) { std::memcpy(r.added_text, "1.1\0\x1F", 5); }, false},
        {"a control character behind the first text, another added text",
         [](Record& r) {
             r.first_text[40] = '\x1B';
             std::memcpy(r.added_text, "31.12.99", 9);
         },
         false},
        {"a control character in the second text, another added text",
         [](Record& r) {
             r.second_text[1] = '\n';
             std::memcpy(r.added_text, "31.12.99", 9);
         },
         false},
        // Control characters and texts that fill their field are ours with our own added text.
        {"a control character in the first text", [](Record& r) { r.first_text[1] = '\t'; }, true},
        {"first text fills its field", [](Record& r) { std::memset(r.first_text, 'x', sizeof r.first_text); }, true},
        {"second text fills its field", [](Record& r) { std::memset(r.second_text, 'x', sizeof r.second_text); },
         true},
        {"first text fills its field, another added text",
         [](Record& r) {
             std::memset(r.first_text, 'x', sizeof r.first_text);
             std::memcpy(r.added_text, "31.12.99", 9);
         },
         false},
        {"second text fills its field, another added text",
         [](Record& r) {
             std::memset(r.second_text, 'x', sizeof r.second_text);
             std::memcpy(r.added_text, "31.12.99", 9);
         },
         false},
        {"values of any bytes",
         [](Record& r) {
             r.first_value = 0x01020304, r.second_value = -1;
             std::memcpy(r.added_text, "31.12.99", 9);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Record record = converted_record();
        c.change(record);
        EXPECT_EQ(converter::looks_converted(record), c.converted);
    }
}

// Texts that fill their field without a terminator end at the field: nothing of the values
// or of the record's surroundings is taken for text (ASan sees a read past the record).
TEST(BuildRecord, CopiesAnUnterminatedTextNoFurtherThanItsField) {
    auto* from = new converter::Layout04Record;  // alone on the heap: a read past it is caught
    std::memset(from->first_text, 'a', sizeof from->first_text);
    std::memset(from->second_text, 'b', sizeof from->second_text);
    from->first_value = -1;
    from->second_value = 0x7F7F7F7F;
    converter::Layout05Record into{};
    std::memset(&into, '#', sizeof into);
    converter::build_record(*from, into);
    delete from;

    EXPECT_EQ(std::string(into.first_text, sizeof into.first_text), std::string(51, 'a'));
    EXPECT_EQ(std::string(into.second_text, sizeof into.second_text), std::string(13, 'b'));
    EXPECT_EQ(into.first_value, -1);
    EXPECT_EQ(into.second_value, 0x7F7F7F7F);
    EXPECT_EQ(std::string(into.added_text, 9), std::string("??.??.??", 9));
    EXPECT_EQ(std::string(into.filler, 3), "###");  // never written by a record
}

// The conversion written plainly, byte by byte, as the measure for the one the run uses.
template <std::size_t N>
void copy_text_plainly(const char (&from)[N], char (&into)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        into[i] = from[i];
        if (from[i] == '\0') return;
    }
}

void build_plainly(const OldRecord& from, Record& into) {
    copy_text_plainly(from.first_text, into.first_text);
    copy_text_plainly(from.second_text, into.second_text);
    into.first_value = from.first_value;
    into.second_value = from.second_value;
    std::memcpy(into.added_text, "??.??.??", 9);
}

// Random bytes, a quarter of them zero, in front of which each text's terminator is set at
// a position drawn evenly from its field, or left out (the field then filled with non-zero).
template <std::size_t N>
void random_text(std::mt19937& random, char (&text)[N]) {
    const std::size_t terminator = random() % (N + 1);
    for (std::size_t i = 0; i < N; ++i) {
        const char any = random() % 4 == 0 ? '\0' : static_cast<char>(random());
        const char non_zero = static_cast<char>(1 + random() % 255);
        text[i] = i < terminator ? non_zero : i == terminator ? '\0' : any;
    }
}

OldRecord random_record(std::mt19937& random) {
    OldRecord record;
    random_text(random, record.first_text);
    random_text(random, record.second_text);
    record.first_value = static_cast<std::int32_t>(random());
    record.second_value = static_cast<std::int32_t>(random());
    return record;
}

// Chunks of 0 to 40 records, each built on what the one before left, starting from a buffer
// of random bytes (the filler included): every record and the buffer after the chunk are
// what the plain conversion gives, and so is each record built alone by build_record.
TEST(BuildRecords, GiveWhatThePlainConversionGives) {
    std::mt19937 random(72);  // fixed: a failure comes back on every run
    Record carried;
    for (std::size_t i = 0; i < sizeof carried; ++i) reinterpret_cast<unsigned char*>(&carried)[i] = random() & 0xFF;
    Record expected = carried;
    Record alone = carried;
    for (int chunk = 0; chunk < 300; ++chunk) {
        std::vector<OldRecord> from(random() % 41);
        for (OldRecord& record : from) record = random_record(random);
        std::vector<Record> into(from.size());
        for (Record& record : into) std::memset(&record, '#', sizeof record);  // what is not written shows

        converter::build_records(from.data(), from.size(), into.data(), carried);
        for (std::size_t i = 0; i < from.size(); ++i) {
            build_plainly(from[i], expected);
            converter::build_record(from[i], alone);
            ASSERT_EQ(bytes_of(into[i]), bytes_of(expected)) << "chunk " << chunk << ", record " << i;
            ASSERT_EQ(bytes_of(alone), bytes_of(expected)) << "chunk " << chunk << ", record " << i;
        }
        ASSERT_EQ(bytes_of(carried), bytes_of(expected)) << "after chunk " << chunk;
    }
}

// The verdict on files of the new layout, whole, torn or broken, and of the old layout with
// slices that pass. Each file is also fed in pieces of 1 and of 7 records: the verdict is
// the same whatever the pieces.
using converter::Layout05Scan;
using converter::Layout05Verdict;

// `count` converted records with names of every length, so that texts behind terminators differ.
std::string new_file(int count) {
    std::string old;
    for (int i = 0; i < count; ++i) {
        old += scratch::old_record(std::string(1 + i % 40, static_cast<char>('A' + i % 26)), "Ort", i, 2 * i);
    }
    return scratch::convert_slowly(old);
}

// An old file whose record 2 has a first text of exactly 8 characters with zero bytes behind
// it: the first 84-byte slice passes.
std::string old_file(int count) {
    std::string old;
    for (int i = 0; i < count; ++i) {
        old += scratch::old_record(i == 1 ? "Mannheim" : "Name " + std::to_string(i), "Ort", 100 + i, 7);
    }
    return old;
}

void break_record(std::string& file, int record, std::size_t byte = 82) { file[(record - 1) * 84 + byte] = 1; }

Layout05Scan scanned_in_pieces(const std::string& file, std::size_t piece) {
    std::vector<Record> records(file.size() / sizeof(Record));
    if (!records.empty()) std::memcpy(records.data(), file.data(), records.size() * sizeof(Record));
    converter::Layout05Scanner scanner(static_cast<std::int64_t>(file.size()));
    for (std::size_t at = 0; at < records.size() && !scanner.settled(); at += piece) {
        const std::size_t count = std::min(piece, records.size() - at);
        EXPECT_EQ(scanner.taken(), static_cast<std::int64_t>(at));
        scanner.take(records.data() + at, count);
    }
    EXPECT_TRUE(scanner.settled());
    return scanner.result();
}

// The file as the application writes it: the added text of every record replaced.
std::string with_added_text(std::string file, const char* text) {
    for (std::size_t at = 72; at < file.size(); at += 84) std::memcpy(file.data() + at, text, 9);
    return file;
}

TEST(Layout05Scan, TellsConvertedDamagedOldAndUndecidedFiles) {
    struct Case {
        const char* what;
        std::string file;
        Layout05Verdict verdict;
        std::int64_t failing_record;  // 0: none
        std::int64_t partial_bytes;
    };
    std::string broken_middle = new_file(20);
    break_record(broken_middle, 7);
    std::string broken_first = new_file(20);
    std::memcpy(broken_first.data() + 72, "?????????", 9);  // no terminator in record 1's added text
    std::string broken_and_torn = new_file(20) + std::string(30, 'x');
    break_record(broken_and_torn, 12);
    std::string half_broken = new_file(4);
    break_record(half_broken, 1);
    break_record(half_broken, 3);
    std::string two_of_five_broken = new_file(5);
    break_record(two_of_five_broken, 1);
    break_record(two_of_five_broken, 3);
    const std::string old = old_file(14);  // 1008 bytes: 12 slices, a multiple of 84
    ASSERT_TRUE(converter::looks_converted(*reinterpret_cast<const Record*>(old_file(2).data())));
    const std::string dated = with_added_text(new_file(5), "01.02.25");
    std::string dated_broken = with_added_text(new_file(30), "01.02.25");
    dated_broken[10 * 84 + 5] = '\x02';

    const Case cases[] = {
        {"converted", new_file(20), Layout05Verdict::converted, 0, 0},
        {"one converted record", new_file(1), Layout05Verdict::converted, 0, 0},
        {"a torn last record", new_file(20) + new_file(1).substr(0, 50), Layout05Verdict::damaged, 0, 50},
        {"a broken record", broken_middle, Layout05Verdict::damaged, 7, 0},
        {"a broken first record", broken_first, Layout05Verdict::damaged, 1, 0},
        {"a broken record and a torn end", broken_and_torn, Layout05Verdict::damaged, 12, 30},
        {"two of five broken", two_of_five_broken, Layout05Verdict::damaged, 1, 0},
        // The conversion's mark makes a file ours however many of its records fail.
        {"half of the records broken", half_broken, Layout05Verdict::damaged, 1, 0},
        {"one converted record and a torn one", new_file(2).substr(0, 144), Layout05Verdict::damaged, 0, 60},
        // The application's dates: 420 bytes are no whole number of old records.
        {"the application's dates", dated, Layout05Verdict::converted, 0, 0},
        // Its values and long texts rule out the old layout.
        {"the application's dates, a broken record", dated_broken, Layout05Verdict::damaged, 11, 0},
        {"the application's dates, one record and a torn one", dated.substr(0, 144), Layout05Verdict::undecided, 0,
         60},
        {"old, the first slice passing", old, Layout05Verdict::not_converted, 2, 0},
        {"old, not a multiple of 84", old_file(15), Layout05Verdict::not_converted, 2, 1080 % 84},
        // One record and a torn one, or two old records: the file cannot tell.
        {"two old records, the slice passing", old_file(2), Layout05Verdict::undecided, 0, 60},
        {"504 zero bytes: 7 old records or 6 new ones", std::string(504, '\0'), Layout05Verdict::undecided, 0, 0},
        {"empty", "", Layout05Verdict::not_converted, 0, 0},
        {"less than a record", std::string(83, 'a'), Layout05Verdict::not_converted, 0, 83},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Layout05Scan whole = converter::scan_layout05(c.file.data(), c.file.size());
        EXPECT_EQ(whole.verdict, c.verdict);
        EXPECT_EQ(whole.records, static_cast<std::int64_t>(c.file.size() / 84));
        EXPECT_EQ(whole.failing_record, c.failing_record);
        EXPECT_EQ(whole.partial_bytes, c.partial_bytes);
        EXPECT_EQ(whole.old_partial_bytes, static_cast<std::int64_t>(c.file.size() % 72));
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}}) {
            const Layout05Scan pieces = scanned_in_pieces(c.file, piece);
            EXPECT_EQ(pieces.verdict, whole.verdict) << "in pieces of " << piece;
            EXPECT_EQ(pieces.failing_record, whole.failing_record) << "in pieces of " << piece;
            EXPECT_EQ(pieces.old_failing_record, whole.old_failing_record) << "in pieces of " << piece;
        }
    }
    // What fails, and why.
    const Layout05Scan first = converter::scan_layout05(broken_first.data(), broken_first.size());
    EXPECT_EQ(first.failure.fault, converter::Layout05Fault::added_text_unterminated);
    EXPECT_EQ(first.failure.offset, 72u);
    const Layout05Scan dated_scan = converter::scan_layout05(dated_broken.data(), dated_broken.size());
    EXPECT_EQ(dated_scan.failure.fault, converter::Layout05Fault::control_character);
    EXPECT_EQ(dated_scan.failure.offset, 5u);
}

// Why a file cannot be told, in both readings.
TEST(Layout05Scan, SaysWhyAFileCannotBeTold) {
    const auto told = [](const std::string& file) {
        char text[640];
        const converter::Layout05Scan scan = converter::scan_layout05(file.data(), file.size());
        EXPECT_EQ(scan.verdict, Layout05Verdict::undecided);
        const int length = converter::describe_undecided(scan, text, sizeof text);
        EXPECT_EQ(static_cast<std::size_t>(length), std::strlen(text));
        return std::string(text);
    };
    EXPECT_EQ(told(std::string(504, '\0')),
              "Als Satzaufbau 05 gelesen, passen alle 6 gepr\x81" "ften S\x84tze; als Satzaufbau 04 gelesen, passen "
              "alle 7 gepr\x81" "ften S\x84tze. Kein Satz tr\x84gt den Zusatztext \"??.??.??\" der Umstellung.");
    EXPECT_EQ(told(old_file(2)),
              "Als Satzaufbau 05 gelesen, endet sie mit 60 Bytes eines unvollst\x84ndigen Satzes; als Satzaufbau 04 "
              "gelesen, passt ihr einziger Satz. Kein Satz tr\x84gt den Zusatztext \"??.??.??\" der Umstellung.");
    std::string broken(84, '\0');
    broken[82] = 'x';
    EXPECT_EQ(told(broken),
              "Als Satzaufbau 05 gelesen, hat Satz 1 an Byte 82 kein Null-Byte (die Bytes 81 bis 83 sind immer null); "
              "als Satzaufbau 04 gelesen, endet sie mit 12 Bytes eines unvollst\x84ndigen Satzes. Kein Satz tr\x84gt "
              "den Zusatztext \"??.??.??\" der Umstellung.");
}

// Only the first LAYOUT05_SAMPLE records count for ruling the new layout out; a failure
// behind them is still found and named. More failures in the sample than layout_few allows
// rule out a file without the conversion's mark; none rule out one with it. An old file is
// settled without reading past the sample.
TEST(Layout05Scan, WeighsTheFirstRecordsOnly) {
    const std::int64_t sample = converter::LAYOUT05_SAMPLE;
    const int records = static_cast<int>(3 * sample);
    std::string late_failure = new_file(records);
    break_record(late_failure, static_cast<int>(2 * sample + 5));
    const Layout05Scan late = converter::scan_layout05(late_failure.data(), late_failure.size());
    EXPECT_EQ(late.verdict, Layout05Verdict::damaged);
    EXPECT_EQ(late.failing_record, 2 * sample + 5);

    const std::int64_t few = converter::layout_few(sample);
    ASSERT_EQ(few, sample / 10);
    const auto broken_start = [&](const std::string& file, std::int64_t broken) {
        std::string copy = file;
        for (std::int64_t record = 1; record <= broken; ++record) break_record(copy, static_cast<int>(2 * record));
        return converter::scan_layout05(copy.data(), copy.size()).verdict;
    };
    const std::string dated = with_added_text(new_file(records), "01.02.25");
    EXPECT_EQ(broken_start(dated, few + 1), Layout05Verdict::not_converted);
    EXPECT_NE(broken_start(dated, few), Layout05Verdict::not_converted);
    EXPECT_EQ(broken_start(new_file(records), sample / 2), Layout05Verdict::damaged);

    const std::string old = old_file(static_cast<int>(4 * sample));
    std::vector<Record> old_records(old.size() / sizeof(Record));
    std::memcpy(old_records.data(), old.data(), old_records.size() * sizeof(Record));
    converter::Layout05Scanner scanner(static_cast<std::int64_t>(old.size()));
    EXPECT_FALSE(scanner.take(old_records.data(), old_records.size()));
    EXPECT_EQ(scanner.result().verdict, Layout05Verdict::not_converted);
    EXPECT_LE(scanner.taken(), sample);
}

// The reasons in the words of `vorka-records check`.
TEST(DescribeLayout05Fault, SaysWhyARecordFails) {
    using converter::Layout05Fault;
    const std::pair<converter::Layout05Check, std::string> cases[] = {
        {{Layout05Fault::control_character, 77},
         "an Byte 77 ein Steuerzeichen (in Textfeldern stehen nur Zeichen und Null-Bytes)"},
        {{Layout05Fault::added_text_unterminated, 72}, "im Zusatztext (Bytes 72 bis 80) kein Null-Byte"},
        {{Layout05Fault::filler_not_zero, 82}, "an Byte 82 kein Null-Byte (die Bytes 81 bis 83 sind immer null)"},
        {{Layout05Fault::first_text_unterminated, 0}, "im ersten Text (Bytes 0 bis 50) kein Null-Byte"},
        {{Layout05Fault::second_text_unterminated, 51}, "im zweiten Text (Bytes 51 bis 63) kein Null-Byte"},
    };
    for (const auto& [check, words] : cases) {
        char text[128];
        EXPECT_EQ(converter::describe_layout05_fault(check, text, sizeof text), static_cast<int>(words.size()));
        EXPECT_EQ(text, words);
    }
    char tiny[8];
    EXPECT_GT(converter::describe_layout05_fault(cases[0].first, tiny, sizeof tiny), 8);
    EXPECT_STREQ(tiny, "an Byte");
}

}  // namespace
