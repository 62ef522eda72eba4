// The conversion run: VORKA.DAT from layout 04 to layout 05, the old file kept as VORKA.SIK.
//
// The converter is the run of run.h with the conversion of one record (layout 04 to layout 05)
// as its transform and the layout verdict as its check: a file in layout 05 already is left
// alone, a damaged one in layout 05 is refused. The run's units (names, lock, changes, rights,
// backup, writeback) state their rules at their tops.
#pragma once

#include "converter/records.h"
#include "converter/run.h"
#include "converter/run_result.h"

namespace converter {

// The converter's part of the run: 72-byte records to 84-byte records through build_records
// and new_record; a file in the new layout (or a damaged one, see Layout05Scanner) is not
// converted again.
const RecordTransform& conversion() noexcept;

// Converts the data file. Writes nothing to the screen; the caller tells the user.
RunResult convert_file() noexcept;

}  // namespace converter
