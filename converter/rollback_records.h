// The way back from the new layout to the old one, record by record.
//
// Record n of the result is record n of the backup VORKA.SIK, byte for byte, where the
// backup holds a record n and record n of the data file is still exactly what the
// conversion made of it (all 84 bytes, the bytes a text field carries from earlier records
// included); else it is the first 72 bytes of record n of the data file: the record was
// changed or appended since the conversion, and its texts and values are kept as they are
// now. So a data file that nobody touched goes back to the backup byte for byte, and every
// record written since the conversion is kept. Only the added text of the new layout has no
// place in the old one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "converter/records.h"

namespace converter {

struct RollbackCounts {
    std::int64_t from_backup = 0;  // records taken from the backup (untouched since the conversion)
    std::int64_t from_data = 0;    // records taken from the data file (changed or appended)
    // Records whose added text is neither empty nor the conversion's "??.??.??": a text that
    // the old layout cannot hold and that is lost.
    std::int64_t texts_lost = 0;
};

// Whether the added text of `record` is one the old layout loses (see RollbackCounts).
bool added_text_lost(const Layout05Record& record) noexcept;

// Streams the way back over the data file in chunks of any length, in file order. It holds
// the conversion's record buffer, so that the backup's records are converted as the
// conversion converted them, and the counts.
class Rollback {
public:
    // For a data file of `data_records` records and a backup of `backup_records` whole records
    // (0 without a usable backup).
    Rollback(std::int64_t data_records, std::int64_t backup_records) noexcept;

    // Writes into `into` the result for the next `count` data records (records taken() to
    // taken() + count - 1, counted from 0). `backup` holds the backup's records at the same
    // positions, as many as the backup has there (min(count, backup records left)); it may be
    // null when there are none. `into` may not overlap either input.
    void take(const Layout05Record* data, const Layout04Record* backup, std::size_t count,
              Layout04Record* into) noexcept;

    std::int64_t taken() const noexcept { return taken_; }
    // The backup records still to come at the current position (0 once the backup has ended).
    std::size_t backup_records_for(std::size_t count) const noexcept;
    const RollbackCounts& counts() const noexcept { return counts_; }

    // Once every data record was taken: the result is the backup exactly, so that the backup's
    // partial record at its end (if any) belongs at the end of the result too. True when
    // every record came from the backup and the two files have as many records.
    bool result_is_backup() const noexcept;

private:
    std::int64_t data_records_;
    std::int64_t backup_records_;
    std::int64_t taken_ = 0;
    Layout05Record carried_{};  // the conversion's buffer: zero bytes at its start
    RollbackCounts counts_;
};

}  // namespace converter
