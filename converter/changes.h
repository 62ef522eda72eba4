// Whether someone else changed the data file while the run worked on it.
//
// Rule: the run's own steps are never seen as a change, every other change is. The data file
// counts as unchanged while it is the file the run opened (not replaced by another under its
// name), of the same size, modification time, change time and link count, and the watch on it
// saw nothing. A step of the run's own that changes the data file's status (a second name
// made or removed, a name of it renamed) is checked for in front (`unchanged`) and taken into
// account after (`take_own_change`), so that what it did is not taken for a stranger's change
// and a stranger's change just before it is not taken for the run's own.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include "converter/run_result.h"

namespace converter {

class ChangeGuard {
public:
    ChangeGuard() = default;
    ChangeGuard(const ChangeGuard&) = delete;
    ChangeGuard& operator=(const ChangeGuard&) = delete;
    ~ChangeGuard();

    // From now on: the data file open as `fd`, with `status` as the run found it, reached by
    // `path`. Watches it for writes, changes of its status (a name added, times set) and
    // renames or removal until the guard ends, so that a write that leaves size, modification
    // and change time as they were (coarse or missing times, a program that puts them back)
    // is seen too. The watch is on the open file itself (through /proc) where it can be, else
    // on its name. Without inotify (or with its limits reached) the guard goes on with the
    // times alone.
    void start(int fd, const struct stat& status, const char* path) noexcept;

    // The data file is as the run found it, apart from the run's own steps. False, with the
    // run failed (changed, second_name, query_size), when not.
    bool unchanged(RunResult& result) noexcept;

    // After a step of the run's own that changed the data file's status and left it `links`
    // names: what the watch saw and the new change time are the run's own doing. The step
    // must have been preceded by `unchanged`.
    bool take_own_change(RunResult& result, nlink_t links) noexcept;

    nlink_t links() const noexcept { return links_; }
    bool watching() const noexcept { return watch_ >= 0; }

private:
    // Whether the watch saw anything since it was last asked: everything queued is read.
    bool watch_saw_something() noexcept;

    int fd_ = -1;
    const char* path_ = nullptr;
    struct stat status_ {};  // as found
    // The change time and link count as the run's own steps leave them; everything else of
    // `status_` stays as found.
    struct timespec ctime_ {};
    nlink_t links_ = 0;
    int watch_ = -1;
};

}  // namespace converter
