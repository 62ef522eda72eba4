// The names a run works with, and how it opens them.
//
// Rule: a name the run writes is never followed and never trusted. The files it writes are
// always new (O_EXCL, O_NOFOLLOW); whatever stands under one of their names before is removed
// as a name; the backup's name is never opened at all, only renamed over. The data file's name
// is followed only where it is a symbolic link whose maker could replace the file it leads to
// anyway, and never to one of the run's own names.
#pragma once

#include <linux/limits.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>

#include "converter/run_result.h"

namespace converter {

// The file names; set once by a program's main, read by the run. NUL-terminated, at most 255
// characters, without a directory: the files of the current directory.
extern char data_file_name[256];
extern char backup_file_name[256];
extern char temp_file_name[256];

using Directory = char[PATH_MAX + 256];

// The directory part of `path` in `directory`: "." for a bare name.
const char* directory_of(const char* path, Directory& directory) noexcept;
const char* base_name(const char* path) noexcept;
bool same_file(const struct stat& a, const struct stat& b) noexcept;
// Whether two paths name one directory entry: the same last part in the same directory.
bool same_entry(const char* a, const char* b) noexcept;

// Linux releases the descriptor even when close fails, so close is never retried (a retry
// could close a descriptor opened meanwhile). An interrupted close has lost nothing: every
// file the run writes is synced before it is closed.
bool close_once(int fd) noexcept;

// Where the new file goes: the data file itself, or the file a symbolic link named like the
// data file points to. The temporary file is made beside it, so the rename never crosses file
// systems and the link stays a link. The backup is staged beside its own name, under the
// backup's name with ".NEU".
struct RunPaths {
    char target[PATH_MAX] = {};
    char temp[PATH_MAX + 256] = {};
    char staged[256 + 8] = {};
    bool via_link = false;  // the data file's name is a symbolic link
    uid_t link_owner = 0;
};

// Resolves a link named like the data file and sets the names the run writes. A link to one
// of the run's own names is refused (it would have the run replace the old file with its
// backup or its temporary file).
bool locate(RunPaths& paths, RunResult& result) noexcept;

// Whether the link the data file was reached through may be followed to the file found
// (`target`): its maker is the user who runs the program, root, or the target's owner. In a
// directory that others may write, a link planted there would have the run replace any file it
// points to. Always true when the data file is no link.
bool trusted_link(const RunPaths& paths, const struct stat& target) noexcept;

// The data file as the run opened it: only ever read, its size taken from the open file, 64
// bits wide.
struct DataFile {
    int fd = -1;
    struct stat status {};
    std::int64_t size = 0;
};

// Opens the data file for reading. O_NONBLOCK keeps a FIFO by that name from blocking the
// open; anything but a regular file is refused, and so is a link that may not be followed.
bool open_data(DataFile& data, const RunPaths& paths, RunResult& result) noexcept;

// A new file under `path` for writing: never an existing one, never through a link.
int create_new(const char* path, mode_t mode) noexcept;

}  // namespace converter
