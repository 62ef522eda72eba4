// Recognition of the new layout, record by record and for whole files.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "converter/records.h"
#include "records/layout.h"
#include "records/record_file.h"
#include "tests/converter/scratch.h"

namespace {

using converter::Layout05Fault;

// Builds an old record and sends it through the conversion, so the added text and the filler are
// the conversion's own bytes. A text may fill its field of 51 or 13 bytes, which leaves no room
// for a zero byte.
std::string converted(std::string_view first_text, std::string_view second_text) {
    return scratch::convert_slowly(scratch::old_record(first_text, second_text, 1, 2));
}

// Checks one record both ways: looks_converted must say yes exactly when check_layout05 finds no
// fault. `bytes` must hold at least sizeof record bytes, as the copy does not look at its length.
converter::Layout05Check checked(const std::string& bytes) {
    converter::Layout05Record record;
    std::memcpy(&record, bytes.data(), sizeof record);
    const converter::Layout05Check check = converter::check_layout05(record);
    EXPECT_EQ(converter::looks_converted(record), check.fault == Layout05Fault::none);
    return check;
}

TEST(Layout05Check, NamesTheFaultAndItsByte) {
    const std::string full_first(51, 'x');
    const std::string full_second(13, 'y');
    struct Case {
        const char* what;
        std::string record;
        std::size_t set_at;  // a byte changed before the check (84: none)
        char set_to;
        Layout05Fault fault;
        std::size_t offset;
    };
    // Offsets count from the start of the 84-byte record. An unterminated text is reported at its
    // first byte (72, though byte 80 was overwritten), a control character or filler byte where it
    // stands. Faults in the first two texts count only beside another added text: the same \x01
    // passes when the added text is the converter's.
    const Case cases[] = {
        {"a converted record", converted("Hans", "Bonn"), 84, 0, Layout05Fault::none, 0},
        {"another added text", converted("Hans", "Bonn"), 74, '1', Layout05Fault::none, 0},
        {"a zero byte in the added text: a shorter one", converted("Hans", "Bonn"), 77, 0, Layout05Fault::none, 0},
        {"the added text unterminated", converted("Hans", "Bonn"), 80, '!', Layout05Fault::added_text_unterminated,
         72},
        {"a control character in a text with another added text", converted("Ha\x01ns", "Bonn"), 73, '1',
         Layout05Fault::control_character, 2},
        {"a control character in a text with our added text", converted("Ha\x01ns", "Bonn"), 84, 0,
         Layout05Fault::none, 0},
        {"a filler byte set", converted("Hans", "Bonn"), 82, 1, Layout05Fault::filler_not_zero, 82},
        {"a full first text with our added text", converted(full_first, "Bonn"), 84, 0, Layout05Fault::none, 0},
        {"a full first text with another added text", converted(full_first, "Bonn"), 73, '1',
         Layout05Fault::first_text_unterminated, 0},
        {"a full second text with another added text", converted("Hans", full_second), 73, '1',
         Layout05Fault::second_text_unterminated, 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string record = c.record;
        // 84 is the record's size, so rows with that set_at skip the assignment.
        if (c.set_at < record.size()) record[c.set_at] = c.set_to;
        const converter::Layout05Check check = checked(record);
        EXPECT_EQ(check.fault, c.fault);
        EXPECT_EQ(check.offset, c.offset);
    }
}

class FileLayouts : public testing::Test {
protected:
    // Uses EXPECT and not ASSERT, because ASSERT can only leave a function that returns void;
    // after a failure the layout is returned all the same.
    records::FileLayout detected(const std::string& bytes) {
        scratch::write_file(dir / "FILE", bytes);
        records::RecordFile file;
        records::Problem problem;
        records::FileLayout layout;
        EXPECT_TRUE(file.open(dir / "FILE", problem)) << problem.message;
        EXPECT_TRUE(records::detect_layout(file, layout, problem)) << problem.message;
        return layout;
    }

    scratch::Directory dir;
};

// The converter's rule: a file whose records pass in the new layout is in it, damaged when a
// few fail or the last is torn; one where many fail is in the old layout; one that fits both
// is undecided and read in the layout whose reading has no fault.
TEST_F(FileLayouts, AreToldByTheConvertersRule) {
    // 7 * 72 = 504 = 6 * 84 bytes: seven old records also divide evenly into new ones, so the size
    // alone cannot settle the layout.
    std::string old_records;
    for (int i = 0; i < 7; ++i) old_records += scratch::old_record("Name " + std::to_string(i), "Ort", 1, 2);
    std::string six_converted;  // 504 bytes: also seven old records
    for (int i = 0; i < 6; ++i) six_converted += converted("Name", "Ort");
    std::string fourth_broken = six_converted;
    // Byte 334, in the filler of the record with index 3; the results call it record 4, byte 82.
    fourth_broken[3 * 84 + 82] = 'x';

    using records::Layout;
    using records::NotNew;
    // not_new is compared only where the expected layout is not new05; in the other rows it is a
    // placeholder. A failing record of 0 means none, as records count from 1.
    struct Case {
        const char* what;
        std::string bytes;
        Layout layout;
        std::int64_t records;
        std::int64_t partial;
        NotNew not_new;
        bool damaged;
        std::int64_t failing;
        bool undecided = false;
    };
    // 144 bytes are two old records, or one new one and 60 bytes over; the old reading leaves
    // nothing torn, so it is chosen. In the seven old records the second stretch of 84 bytes is
    // the first to fail; cut to 144 bytes that stretch is no longer whole, and the file becomes
    // undecided.
    const Case cases[] = {
        {"empty", "", Layout::neither, 0, 0, NotNew::empty, false, 0},
        {"less than a record", std::string(40, 'x'), Layout::neither, 0, 40, NotNew::size, false, 0},
        {"old records and a partial one", old_records.substr(0, 3 * 72 + 5), Layout::old04, 3, 5, NotNew::size,
         false, 0},
        {"old records filling 84-byte records", old_records, Layout::old04, 7, 0, NotNew::record, false, 2},
        {"converted records", six_converted, Layout::new05, 6, 0, NotNew::empty, false, 0},
        {"converted records but the fourth", fourth_broken, Layout::new05, 6, 0, NotNew::empty, true, 4},
        {"converted records and a torn one", six_converted + "torn", Layout::new05, 6, 4, NotNew::empty, true, 0},
        {"seven old or six new records of zero bytes", std::string(504, '\0'), Layout::new05, 6, 0, NotNew::empty,
         false, 0, true},
        {"one new record and a torn one, or two old ones", old_records.substr(0, 144), Layout::old04, 2, 0,
         NotNew::undecided, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const records::FileLayout layout = detected(c.bytes);
        EXPECT_EQ(layout.layout, c.layout);
        EXPECT_EQ(layout.records, c.records);
        EXPECT_EQ(layout.partial_bytes, c.partial);
        EXPECT_EQ(layout.damaged, c.damaged);
        EXPECT_EQ(layout.failing_record, c.failing);
        EXPECT_EQ(layout.undecided, c.undecided);
        EXPECT_EQ(layout.undecided_why.empty(), !c.undecided);
        if (c.layout != Layout::new05) {
            EXPECT_EQ(layout.not_new, c.not_new);
        }
    }
    EXPECT_EQ(detected(fourth_broken).failure.offset, 82u);
}

TEST_F(FileLayouts, FindAFailingRecordBeyondTheFirstChunk) {
    const std::string record = converted("Name", "Ort");
    const std::size_t count = records::RecordStream::CHUNK_RECORDS + 10;
    std::string bytes;
    bytes.reserve(count * 84);
    for (std::size_t i = 0; i < count; ++i) bytes += record;
    // Index count - 3 is CHUNK_RECORDS + 7, past the first chunk; numbered from 1 it is record
    // count - 2. A number counted from the start of a chunk would come out too small.
    bytes[(count - 3) * 84 + 81] = 'x';
    const records::FileLayout layout = detected(bytes);
    EXPECT_EQ(layout.layout, records::Layout::new05);
    EXPECT_TRUE(layout.damaged);
    EXPECT_EQ(layout.failing_record, static_cast<std::int64_t>(count - 2));
    EXPECT_EQ(layout.failure.fault, Layout05Fault::filler_not_zero);
}

}  // namespace
