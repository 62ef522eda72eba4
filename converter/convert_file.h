// The conversion run: VORKA.DAT from layout 04 to layout 05, the old file kept as VORKA.SIK.
//
// The data file is never changed: the converted records go to the temporary file, which is
// renamed over it at the end. So the old file itself can be the backup, and the run makes it
// in the cheapest way that gives an independent copy of its bytes (see `Backup`). The new
// backup is made under a staging name (the backup's name with ".NEU") and takes the name
// VORKA.SIK only when it is complete and synced, so an earlier backup survives a failed run.
//
// Replacement without a window for loss: the backup's bytes and the temporary file are
// synced, the backup takes its name, the directory is synced so that the backup's entry is
// on disk, then the temporary file is renamed over the data file (atomic) and the directory
// is synced again. Until that rename the data file is untouched.
#pragma once

#include <cstdint>

#include "converter/records.h"

namespace converter {

// The file names; set once by main, read by the run. NUL-terminated, at most 255 characters.
extern char data_file_name[256];
extern char backup_file_name[256];
extern char temp_file_name[256];

// How far the writeback of a file the run writes may lag behind its writes (64 MiB): the run
// waits for what lies further behind. Tests make it smaller to reach the waits with small files.
extern std::int64_t writeback_window;

// The size of the named file in bytes as the file system reports it (a symbolic link is
// followed), or -1 with errno when it cannot be had. Opens and changes nothing.
std::int64_t file_size(const char* name) noexcept;

// How the backup was made, cheapest first.
enum class Backup {
    none,              // no backup was made (nothing converted)
    kept,              // VORKA.SIK was the data file's second name already (an interrupted run)
    linked,            // a second name of the data file, whose blocks the rename frees of it
    cloned,            // a clone sharing the data file's blocks until either changes
    copied_in_kernel,  // copied by the kernel, without passing through the program
    copied,            // written by the run as it reads the data file
};

enum class Outcome {
    converted,          // the data file is in the new layout, the backup holds the old file
    no_data_file,       // there is no data file: nothing was created or changed
    already_converted,  // the data file is in the new layout already and was left alone
    damaged,            // the data file looks converted but is damaged, or its layout cannot be told
                        // (see `damage` and its verdict): left alone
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
    std::int64_t records = 0;         // records converted
    std::int64_t trailing_bytes = 0;  // a partial record at the end, kept in the backup only
    Layout05Scan damage;              // for Outcome::damaged: the verdict, the first record that fails
};

// Converts the data file. Writes nothing to the screen; the caller tells the user.
RunResult convert_file() noexcept;

}  // namespace converter
