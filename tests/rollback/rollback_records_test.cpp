// The way back record by record, against a reference written the slow way: the conversion
// of the whole backup by scratch::convert_slowly, then each record compared on its own.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/rollback_records.h"
#include "tests/converter/run_fixture.h"
#include "tests/converter/scratch.h"
#include "tests/rollback/reference.h"

namespace {

using converter::Layout04Record;
using converter::Layout05Record;

constexpr std::size_t OLD = 72;
constexpr std::size_t NEW = 84;

using Result = scratch::RolledBack;
using scratch::roll_back_slowly;

// The streaming way, in chunks of `chunk` records.
Result roll_back(const std::string& backup, const std::string& data, std::size_t chunk) {
    const std::size_t data_records = data.size() / NEW;
    const std::size_t backup_records = backup.size() / OLD;
    std::vector<Layout05Record> found(data_records);
    std::vector<Layout04Record> old(backup_records);
    std::vector<Layout04Record> into(data_records);
    if (data_records > 0) std::memcpy(found.data(), data.data(), data_records * NEW);
    if (backup_records > 0) std::memcpy(old.data(), backup.data(), backup_records * OLD);
    converter::Rollback rollback(static_cast<std::int64_t>(data_records), static_cast<std::int64_t>(backup_records));
    for (std::size_t at = 0; at < data_records; at += chunk) {
        const std::size_t count = std::min(chunk, data_records - at);
        const bool has_backup = rollback.backup_records_for(count) > 0;
        rollback.take(found.data() + at, has_backup ? old.data() + at : nullptr, count, into.data() + at);
    }
    Result result{std::string(reinterpret_cast<const char*>(into.data()), data_records * OLD), rollback.counts()};
    if (rollback.result_is_backup()) result.bytes += backup.substr(backup_records * OLD);
    return result;
}

// The record in the data file's bytes, counted from 0.
char* record(std::string& data, std::size_t n) { return data.data() + n * NEW; }

TEST(RollbackRecords, KeepsTheUntouchedFromTheBackupAndEveryChangedRecordFromTheDataFile) {
    struct Case {
        const char* what;
        std::size_t records, trailing;  // the backup's
        void (*change)(std::string& data, std::string& backup);
        std::int64_t from_data, texts_lost;
        bool is_backup;  // the result is the backup byte for byte, its tail included
    };
    const Case cases[] = {
        {"untouched", 600, 0, [](std::string&, std::string&) {}, 0, 0, true},
        {"untouched, the backup with a partial record", 600, 37, [](std::string&, std::string&) {}, 0, 0, true},
        {"a text changed", 600, 37, [](std::string& d, std::string&) { record(d, 300)[0] = 'X'; }, 1, 0, false},
        {"a value changed", 600, 0, [](std::string& d, std::string&) { record(d, 0)[66] ^= 1; }, 1, 0, false},
        // Only a byte behind a terminator, which the new version wrote as it reused its buffer.
        {"a carried byte changed", 600, 0, [](std::string& d, std::string&) { record(d, 257)[50] ^= 0x55; }, 1, 0,
         false},
        {"a real date", 600, 0, [](std::string& d, std::string&) { std::memcpy(record(d, 255) + OLD, "24.12.26", 9); },
         1, 1, false},
        {"a short date", 600, 0, [](std::string& d, std::string&) { std::memcpy(record(d, 256) + OLD, "1.1.26\0\0", 9); },
         1, 1, false},
        {"the added text emptied", 600, 0, [](std::string& d, std::string&) { std::memset(record(d, 9) + OLD, 0, 9); },
         1, 0, false},
        {"records appended", 600, 20,
         [](std::string& d, std::string&) {
             std::string more = d.substr(0, 3 * NEW);
             std::memcpy(more.data() + NEW + OLD, "01.02.27", 9);
             d += more;
         },
         3, 1, false},
        {"the last records gone", 600, 20, [](std::string& d, std::string&) { d.resize(d.size() - 2 * NEW); }, 0, 0,
         false},
        // A record of the backup changed since: its conversion is not the data file's record,
        // and neither are those it passed its bytes on to.
        {"the backup changed", 600, 0, [](std::string&, std::string& b) { b[5 * OLD] ^= 0x20; }, 1, 0, false},
        {"no backup", 0, 0, [](std::string&, std::string&) {}, 600, 0, false},
        {"nothing at all", 0, 0, [](std::string& d, std::string&) { d.clear(); }, 0, 0, true},
    };
    const std::string sample = scratch::sample_file(600);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string backup = scratch::sample_file(c.records, c.trailing);
        std::string data = scratch::convert_slowly(sample);
        c.change(data, backup);
        const Result expected = roll_back_slowly(backup, data);
        EXPECT_EQ(expected.counts.from_data, c.from_data);
        EXPECT_EQ(expected.counts.texts_lost, c.texts_lost);
        EXPECT_EQ(expected.bytes == backup, c.is_backup);
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{256}, std::size_t{257},
                                        std::size_t{100000}}) {
            SCOPED_TRACE(testing::Message() << "chunks of " << chunk);
            const Result got = roll_back(backup, data, chunk);
            EXPECT_TRUE(got.bytes == expected.bytes) << "the result differs";
            EXPECT_EQ(got.counts.from_backup, expected.counts.from_backup);
            EXPECT_EQ(got.counts.from_data, expected.counts.from_data);
            EXPECT_EQ(got.counts.texts_lost, expected.counts.texts_lost);
        }
    }
}

// A changed record keeps its texts and values as the new version left them, with the bytes
// behind its terminators as they stand in the data file.
TEST(RollbackRecords, TakesTheFirst72BytesOfAChangedRecord) {
    const std::string backup = scratch::old_record("Alt", "Ulm", 1, 2) + scratch::old_record("Zweiter", "Bonn", 3, 4);
    std::string data = scratch::convert_slowly(backup);
    std::memcpy(record(data, 1), "Neu\0", 4);
    const Result got = roll_back(backup, data, 2);
    EXPECT_TRUE(got.bytes.substr(0, OLD) == backup.substr(0, OLD));
    EXPECT_TRUE(got.bytes.substr(OLD) == data.substr(NEW, OLD));
    EXPECT_EQ(got.bytes.substr(OLD, 8), std::string("Neu\0ter\0", 8));
}

}  // namespace
