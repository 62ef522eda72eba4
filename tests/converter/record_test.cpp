#include <cstring>
#include <string>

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

}  // namespace
