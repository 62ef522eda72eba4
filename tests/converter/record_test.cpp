#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/records.h"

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

TEST(LooksConverted, WantsTheAddedTextTheZeroFillerAndTerminatedTexts) {
    struct Case {
        const char* what;
        void (*change)(Record&);
        bool converted;
    };
    const Case cases[] = {
        {"as converted", [](Record&) {}, true},
        {"another added text", [](Record& r) { std::memcpy(r.added_text, "31.12.99", 9); }, true},
        {"empty texts", [](Record& r) { r.first_text[0] = r.second_text[0] = '\0'; }, true},
        {"zero inside the added text", [](Record& r) { r.added_text[7] = '\0'; }, false},
        {"added text unterminated", [](Record& r) { r.added_text[8] = 'x'; }, false},
        {"first filler byte set", [](Record& r) { r.filler[0] = 1; }, false},
        {"last filler byte set", [](Record& r) { r.filler[2] = 1; }, false},
        // A text that filled its field is taken as converted only with our own added text.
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

}  // namespace
