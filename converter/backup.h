// The backup: the data file's bytes kept under the backup's name, made the cheapest way that
// gives an independent copy (a second name, a clone, a copy inside the kernel, or the run's
// own copy as it streams the data file; see `Backup`).
//
// Rule: a backup is complete and on the disk before it takes its name, and it never shares its
// blocks with a file that someone may still change: a second name is made only of a data file
// that has no other name (the run then replaces the data file's name, so the blocks are the
// backup's alone). The new backup is made under the staged name and swapped with an earlier
// backup, so that a failure before the data file is replaced can swap the earlier one back.
#pragma once

#include "converter/changes.h"
#include "converter/names.h"
#include "converter/run_result.h"

namespace converter {

// The run's staged backup.
struct StagedBackup {
    int fd = -1;             // the staged backup, when the run writes it (cloned or copied)
    bool staged = false;     // the staged name is the run's to remove
    bool exchanged = false;  // the staged name holds the earlier backup, the backup's name the new one
};

// Makes the backup under the staged name (or finds that the backup's name is a second name of
// the data file already: Backup::kept). Sets result.backup; for Backup::copied the run writes
// the bytes into `backup.fd` as it reads them.
bool make_backup(RunResult& result, const DataFile& data, const RunPaths& paths, ChangeGuard& changes,
                 StagedBackup& backup) noexcept;

// The staged backup takes the backup's name, complete and synced. An earlier backup is swapped
// to the staged name rather than replaced; where there is none, or the file system cannot
// swap names, the staged backup is renamed.
bool name_backup(RunResult& result, const DataFile& data, const RunPaths& paths, ChangeGuard& changes,
                 StagedBackup& backup) noexcept;

// At the end of the run, `backup.fd` closed. After a failure: the earlier backup back under its
// name (and on the disk so), the staged name removed; where the swap back fails, the earlier
// backup stays under the staged name rather than being removed with it. After the data file
// was replaced (`exchanged` cleared by then): the earlier backup under the staged name goes.
void release_staged(StagedBackup& backup, const RunPaths& paths) noexcept;

}  // namespace converter
