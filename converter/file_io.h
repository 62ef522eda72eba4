// The system calls the conversion run makes, gathered in one table so that a test can make
// any one of them fail (or be interrupted, or come back short). They are the real calls
// unless a test swaps an entry; real_calls() gives the untouched table back.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace converter::sys {

struct Calls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*pread)(int fd, void* data, std::size_t size, off_t offset);
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    // Swaps two names atomically (renameat2 with RENAME_EXCHANGE).
    int (*exchange)(const char* a, const char* b);
    int (*unlink)(const char* path);
    int (*stat)(const char* path, struct stat* status);
    int (*lstat)(const char* path, struct stat* status);
    int (*fstat)(int fd, struct stat* status);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    // Locks the directories a run works in against a second run.
    int (*flock)(int fd, int operation);
    char* (*realpath)(const char* path, char* resolved);
    // Reserves disk space ahead of the writes; a file system without it is no failure.
    int (*fallocate)(int fd, int mode, off_t offset, off_t size);
    // Starts writeback of a finished range early; only a hint (see writeback.h).
    int (*sync_file_range)(int fd, off_t offset, off_t size, unsigned flags);
    // The three ways to a backup that cost no copy through the program: a second name, a
    // clone sharing the data file's blocks (FICLONE), a copy inside the kernel.
    int (*link)(const char* from, const char* to);
    int (*clone)(int to, int from);
    ssize_t (*copy_file_range)(int from, off_t* from_offset, int to, off_t* to_offset, std::size_t size,
                               unsigned flags);
    // The data file's access ACL and extended attributes, carried to the files the run makes.
    ssize_t (*flistxattr)(int fd, char* names, std::size_t size);
    ssize_t (*fgetxattr)(int fd, const char* name, void* value, std::size_t size);
    int (*fsetxattr)(int fd, const char* name, const void* value, std::size_t size, int flags);
    // An access ACL that a new file inherited from its directory's default ACL is removed.
    int (*fremovexattr)(int fd, const char* name);
    // The watch on the data file (see changes.h); without it the run goes on with the times.
    int (*inotify_init1)(int flags);
    int (*inotify_add_watch)(int fd, const char* path, std::uint32_t mask);
};

extern Calls calls;
const Calls& real_calls() noexcept;

// Reads up to `size` bytes at `offset`, carrying on after short reads and interruptions
// until `size` bytes are in or the file ends. The number of bytes read, or -1 with errno.
std::int64_t read_full(int fd, void* data, std::size_t size, std::int64_t offset) noexcept;

// Writes all of `data`; short writes and interruptions are carried on, not failures.
// False with errno on a real failure.
bool write_all(int fd, const void* data, std::size_t size) noexcept;

// Opens, retrying when interrupted. The descriptor, or -1 with errno.
int open_retry(const char* path, int flags, mode_t mode = 0) noexcept;

}  // namespace converter::sys
