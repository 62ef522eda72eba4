// The rollback run: VORKA.DAT from layout 05 back to layout 04, the layout-05 file kept as
// VORKA.S05, the records untouched since the conversion taken from the converter's backup
// VORKA.SIK (see rollback_records.h). It is the conversion's run with another record
// transform, input verdict and backup: the same lock, names, rights, change checks, backup
// ladder, writeback and replacement.
#pragma once

#include <cstdint>

#include "converter/convert_file.h"
#include "converter/rollback_records.h"

namespace converter {

// The converter's backup, read by the rollback and never changed. Its name.
extern char old_backup_file_name[256];

// What became of the converter's backup.
enum class OldBackup {
    used,         // in layout 04: the untouched records came from it
    missing,      // there is none
    not_old,      // not in layout 04 by the layout rule (converted, damaged, or no whole record)
    not_regular,  // a symbolic link, a directory or another kind of file: never opened
};

struct RollbackResult {
    // How the run ended, as the conversion's run reports it: `converted` for a data file that
    // is in layout 04 now, `already_converted` for one that was in layout 04 already, the
    // failures and the rights of the new files as there.
    RunResult run;
    OldBackup old_backup = OldBackup::missing;
    RollbackCounts counts;
    bool result_is_old_backup = false;  // the result is the old backup byte for byte, a partial record included
};

// Takes the data file back. Writes nothing to the screen; the caller tells the user.
RollbackResult roll_back_file() noexcept;

}  // namespace converter
