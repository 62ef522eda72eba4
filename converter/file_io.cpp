/*
 * Routes system calls through a table of function pointers: the helpers here reach the kernel
 * through `calls`, a writable copy of the constant table REAL. The helpers add the loops that raw
 * calls need. All three repeat a call that was interrupted, and the reading and writing ones also
 * carry on after a partial transfer.
 */
#include "converter/file_io.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace converter::sys {
namespace {

// Entries are matched to the fields of Calls by position, so both lists must keep one order.
// rename, exchange and link share a type, as do stat and lstat: swapping them would still compile.
constexpr Calls REAL{
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    ::pread,
    ::write,
    ::fsync,
    ::close,
    ::rename,
    [](const char* a, const char* b) { return ::renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE); },
    ::unlink,
    [](const char* path, struct stat* status) { return ::stat(path, status); },
    [](const char* path, struct stat* status) { return ::lstat(path, status); },
    [](int fd, struct stat* status) { return ::fstat(fd, status); },
    ::fchmod,
    ::fchown,
    ::flock,
    ::realpath,
    [](int fd, int mode, off_t offset, off_t size) { return ::fallocate(fd, mode, offset, size); },
    [](int fd, off_t offset, off_t size, unsigned flags) { return ::sync_file_range(fd, offset, size, flags); },
    ::link,
    [](int to, int from) { return ::ioctl(to, FICLONE, from); },
    [](int from, off_t* from_offset, int to, off_t* to_offset, std::size_t size, unsigned flags) {
        return ::copy_file_range(from, from_offset, to, to_offset, size, flags);
    },
    ::flistxattr,
    ::fgetxattr,
    ::fsetxattr,
    ::fremovexattr,
    ::inotify_init1,
    [](int fd, const char* path, std::uint32_t mask) { return ::inotify_add_watch(fd, path, mask); },
};

}  // namespace

Calls calls = REAL;

const Calls& real_calls() noexcept { return REAL; }

std::int64_t read_full(int fd, void* data, std::size_t size, std::int64_t offset) noexcept {
    auto* bytes = static_cast<unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        // Asked for 84 bytes at offset 168, a first read of 50 is followed by one for 34 bytes at
        // 218.
        const ssize_t n = calls.pread(fd, bytes + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == 0) {
            // End of file is no error: the caller sees it as a count below `size`.
            break;
        } else if (errno != EINTR) {
            return -1;
        }
    }
    return static_cast<std::int64_t>(done);
}

bool write_all(int fd, const void* data, std::size_t size) noexcept {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = calls.write(fd, bytes, size);
        if (n > 0) {
            bytes += n;
            size -= static_cast<std::size_t>(n);
        } else if (n == 0) {
            errno = EIO;  // a write that makes no progress would otherwise spin forever
            return false;
        } else if (errno != EINTR) {
            // Part of the data may already be written by now, and the caller is not told how much.
            return false;
        }
    }
    return true;
}

int open_retry(const char* path, int flags, mode_t mode) noexcept {
    for (;;) {
        const int fd = calls.open(path, flags, mode);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

}  // namespace converter::sys
