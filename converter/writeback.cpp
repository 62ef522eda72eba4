/*
 * Passes space reservation, early writeback and directory syncs to the kernel; false leaves the
 * cause in errno, and the first two count an unsupported call as success.
 */
#include "converter/writeback.h"

#include <fcntl.h>

#include <cerrno>

#include "converter/file_io.h"
#include "converter/names.h"

namespace converter {

std::int64_t writeback_window = std::int64_t{64} << 20;

bool reserve(int fd, std::int64_t size) noexcept {
    if (size <= 0) return true;
    if (sys::calls.fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return true;
    return errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL;
}

bool Writeback::written(std::int64_t end) noexcept {
    // An end at or below started_ brings nothing new to write back.
    if (!enabled_ || fd_ < 0 || end <= started_) return true;
    if (!range(started_, end, SYNC_FILE_RANGE_WRITE)) return false;
    started_ = end;
    // The call above may have cleared enabled_, so it is tested again. With a 64 MiB window and
    // waited_ at 0, an end of 100 MiB waits for the first 36 MiB.
    if (enabled_ && end - writeback_window > waited_) {
        if (!range(waited_, end - writeback_window, SYNC_FILE_RANGE_WAIT_BEFORE)) return false;
        waited_ = end - writeback_window;
    }
    return true;
}

bool Writeback::range(std::int64_t from, std::int64_t to, unsigned flags) noexcept {
    if (sys::calls.sync_file_range(fd_, static_cast<off_t>(from), static_cast<off_t>(to - from), flags) == 0) {
        return true;
    }
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == ESPIPE) {
        enabled_ = false;
        return true;
    }
    return false;
}

bool sync_directory_of(const char* path) noexcept {
    Directory directory;
    const int fd = sys::open_retry(directory_of(path, directory), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = sys::calls.fsync(fd) == 0;
    // Closing can change errno, so the fsync error is kept here and put back below.
    const int error = errno;
    const bool closed = close_once(fd);
    if (!synced) errno = error;
    return synced && closed;
}

}  // namespace converter
