// Getting what the run writes onto the disk, and knowing when it did not get there.
//
// Rule: no write error is ever lost. The kernel reports a failed writeback once, to whichever
// call asks first, and then counts it as reported: so every error of an early writeback call
// fails the run as a failed fsync does, and every file and directory entry the run relies on
// is synced, with its result looked at, before the step that relies on it. Only "not supported"
// answers are no failure: the file system then goes without the hint, and fsync does the work.
#pragma once

#include <cstdint>

namespace converter {

// How far the writeback of a file the run writes may lag behind its writes (64 MiB): the run
// waits for what lies further behind. Tests make it smaller to reach the waits with small files.
extern std::int64_t writeback_window;

// Reserves the space a file will take before it is written: a disk too full for the run
// shows at once, before anything is written, and the file's blocks are allocated in one
// piece instead of chunk by chunk. The file's size stays as written (a failed run leaves no
// backup that looks complete). File systems that cannot reserve simply go without.
bool reserve(int fd, std::int64_t size) noexcept;

// Starts the writeback of each finished range of a file at once instead of leaving all of
// it to the final fsync, so the disk works from the first chunk to the last while the
// conversion goes on; and waits for what lies more than a window behind, so that the final
// fsync finds at most the window left to write and the run never piles up more unwritten
// pages than that. Where the file system does not support the call (EINVAL, ENOSYS,
// EOPNOTSUPP, ESPIPE), the run stops asking and fsync does all the work. Any other error is a
// write that failed: the kernel reports it to this call and then counts it as reported, so
// the final fsync would return 0 for the lost range. It fails the run as a failed fsync does.
class Writeback {
public:
    explicit Writeback(int fd) noexcept : fd_(fd) {}

    // The file is written up to `end`. False with errno when a range could not be written.
    bool written(std::int64_t end) noexcept;

private:
    // False with errno for an error that is no "not supported" (which turns the hint off).
    bool range(std::int64_t from, std::int64_t to, unsigned flags) noexcept;

    int fd_;
    bool enabled_ = true;
    std::int64_t started_ = 0;  // writeback is started up to here
    std::int64_t waited_ = 0;   // and done up to here
};

// Syncs the directory that holds `path`: its entries (a name made, renamed or removed) are on
// the disk. False with errno when the directory could not be opened, synced or closed.
bool sync_directory_of(const char* path) noexcept;

}  // namespace converter
