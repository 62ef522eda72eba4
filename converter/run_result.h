// What a run on the data file reports to its caller: how it ended, where it stopped, how the
// backup was made and what the new files could not be given. Every unit of the run reports
// into it; the screen tells the user from it.
#pragma once

#include <cerrno>
#include <cstdint>

#include "converter/records.h"

namespace converter {

// How the backup was made, cheapest first.
enum class Backup {
    none,              // no backup was made (nothing converted)
    kept,              // the backup was the data file's second name already (an interrupted run)
    linked,            // a second name of the data file, whose blocks the rename frees of it
    cloned,            // a clone sharing the data file's blocks until either changes
    copied_in_kernel,  // copied by the kernel, without passing through the program
    copied,            // written by the run as it reads the data file
};

enum class Outcome {
    converted,          // the data file is in the new layout, the backup holds the old file
    no_data_file,       // there is no data file: nothing was created or changed
    already_converted,  // the data file is in the new layout already and was left alone
    damaged,            // the data file looks converted but is damaged (see `damage`): left alone
    failed,             // stopped before the replacement: the data file is unchanged
    not_durable,        // replaced and backed up, but the last directory sync failed
};

// Where a failed run stopped.
enum class Step {
    none,
    locked,          // another run holds the lock on the directory
    lock,            // the directory could not be opened to lock it
    query_size,      // the data file's status could not be had (other than "no such file")
    resolve_link,    // the data file is a symbolic link that could not be resolved
    open,            // opening a file to read it
    not_regular,     // the data file is not a regular file
    read,
    shrank,          // the data file ended before its size said it would
    create,          // creating the staged backup or the temporary file
    same_file,       // the data file is reached through one of the names the run writes
    untrusted_link,  // the data file is a symbolic link of a user who may not replace its target
    remove,          // removing a staged backup or a temporary file left by an earlier run
    link,            // making the backup a second name of the data file
    clone,           // making the backup a clone of the data file
    copy,            // copying the data file into the backup inside the kernel
    replace_backup,  // giving the staged backup the backup's name
    set_mode,        // giving the temporary file the data file's permission bits
    attributes,      // giving a new file the data file's ACL or an extended attribute
    too_open,        // a new file without the data file's ACL would be more open than it
    write,
    sync,
    close,
    changed,         // the data file changed while the run read it
    second_name,     // the data file got a further name while the run worked
    sync_directory,  // syncing the directory that holds `file`
    rename,          // the temporary file over the data file
};

struct RunResult {
    Outcome outcome = Outcome::converted;
    Step step = Step::none;
    const char* file = nullptr;       // the file the failing step worked on
    int error = 0;                    // errno of the failing call; 0 when no call failed
    Backup backup = Backup::none;
    bool owner_changed = false;       // the new files could not be given the data file's owner
    bool group_changed = false;       // nor its group: theirs has no rights
    // What of the data file's access ACL and extended attributes the new files could not be given.
    bool acl_not_carried = false;
    std::int64_t attributes_not_carried = 0;
    char attribute_not_carried[256] = {};  // the first of them by name (cut to fit)
    // The data file has an ACL that its file system does not apply (ACLs switched off there):
    // the new files have the permission bits alone.
    bool acl_not_applied = false;
    // The change watch could not be set up (no inotify, or its limits reached): the run
    // checked the times alone, and a write that leaves them as they were could go unseen.
    bool unwatched = false;
    std::int64_t records = 0;         // records converted
    std::int64_t trailing_bytes = 0;  // a partial record at the end, kept in the backup only
    Layout05Scan damage;              // for Outcome::damaged: the first record that fails
};

// Records a failed step in `result`, with the errno of the call that failed. Always false, so
// that a step ends with `return fail(...)`.
bool fail(RunResult& result, Step step, const char* file, int error = errno) noexcept;

}  // namespace converter
