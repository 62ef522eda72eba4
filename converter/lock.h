// One run at a time on a directory.
//
// Rule: a run holds an exclusive lock on every directory it writes in (the data file's, and
// the one a linked data file lies in, where the temporary file is made) from before it
// touches anything until it has cleaned up; a second run that finds a lock taken does not wait
// and touches nothing. A file system without locks lets the run go on unlocked.
#pragma once

#include "converter/run_result.h"

namespace converter {

class DirectoryLocks {
public:
    DirectoryLocks() = default;
    DirectoryLocks(const DirectoryLocks&) = delete;
    DirectoryLocks& operator=(const DirectoryLocks&) = delete;
    ~DirectoryLocks() { release(); }

    // Locks the directory that holds the data file's name (`data_name`), then, where it is a
    // second one, the directory of the file it leads to (`target`).
    bool lock_data_directory(RunResult& result, const char* data_name) noexcept;
    bool lock_target_directory(RunResult& result, const char* target) noexcept;
    // Whether the run holds a second directory (the data file is a link into another one).
    bool second() const noexcept { return fds_[1] >= 0; }
    void release() noexcept;

private:
    bool lock(RunResult& result, int& fd, const char* path) noexcept;
    int fds_[2] = {-1, -1};
};

}  // namespace converter
