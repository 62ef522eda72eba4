/*
 * Runs the backup's records through the conversion again and compares each outcome with the data
 * file's record, which decides whether the result takes the backup's bytes or the data record's
 * first 72. The position, the carried buffer and the counts run on from one take() to the next, so
 * the chunks must come in file order.
 */
#include "converter/rollback_records.h"

#include <algorithm>
#include <cstring>

namespace converter {
namespace {

constexpr char CONVERSION_TEXT[9] = "??.??.??";

// The backup's records are converted in blocks that stay in the first-level cache, and
// each is compared with the data file's record while both are still there.
constexpr std::size_t BLOCK = 256;

}  // namespace

bool added_text_lost(const Layout05Record& record) noexcept {
    // The text may fill its field without a closing zero. A date such as "01.02.03" also has
    // length 8, so the bytes decide.
    const std::size_t length = strnlen(record.added_text, sizeof record.added_text);
    if (length == 0) return false;
    return length != sizeof CONVERSION_TEXT - 1 ||
           std::memcmp(record.added_text, CONVERSION_TEXT, sizeof CONVERSION_TEXT - 1) != 0;
}

Rollback::Rollback(std::int64_t data_records, std::int64_t backup_records) noexcept
    : data_records_(std::max<std::int64_t>(data_records, 0)), backup_records_(std::max<std::int64_t>(backup_records, 0)) {}

std::size_t Rollback::backup_records_for(std::size_t count) const noexcept {
    const std::int64_t left = std::max<std::int64_t>(backup_records_ - taken_, 0);
    return static_cast<std::size_t>(std::min(left, static_cast<std::int64_t>(count)));
}

void Rollback::take(const Layout05Record* data, const Layout04Record* backup, std::size_t count,
                    Layout04Record* into) noexcept {
    const std::size_t with_backup = backup == nullptr ? 0 : backup_records_for(count);
    Layout05Record expected[BLOCK];
    for (std::size_t start = 0; start < count; start += BLOCK) {
        const std::size_t length = std::min(BLOCK, count - start);
        // With 300 backup records and a count of 600, the blocks convert 256, 44 and 0.
        const std::size_t converted = start < with_backup ? std::min(length, with_backup - start) : 0;
        build_records(backup + start, converted, expected, carried_);
        for (std::size_t i = 0; i < length; ++i) {
            const Layout05Record& found = data[start + i];
            if (added_text_lost(found)) ++counts_.texts_lost;
            // The index test comes first: beyond it `expected` holds nothing for this block.
            if (i < converted && std::memcmp(&expected[i], &found, sizeof found) == 0) {
                std::memcpy(&into[start + i], &backup[start + i], sizeof(Layout04Record));
                ++counts_.from_backup;
            } else {
                std::memcpy(&into[start + i], &found, sizeof(Layout04Record));
                ++counts_.from_data;
            }
        }
    }
    taken_ += static_cast<std::int64_t>(count);
}

bool Rollback::result_is_backup() const noexcept {
    // The record counts must match too: 8 data records that all came from a backup of 10 are not
    // the whole backup.
    return taken_ == data_records_ && counts_.from_data == 0 && data_records_ == backup_records_;
}

}  // namespace converter
