#include "converter/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "converter/file_io.h"
#include "converter/names.h"

namespace converter {

bool DirectoryLocks::lock(RunResult& result, int& fd, const char* path) noexcept {
    Directory directory;
    fd = sys::open_retry(directory_of(path, directory), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(result, Step::lock, path);
    if (sys::calls.flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return fail(result, Step::locked, data_file_name, 0);
    return errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL || fail(result, Step::lock, path);
}

bool DirectoryLocks::lock_data_directory(RunResult& result, const char* data_name) noexcept {
    return lock(result, fds_[0], data_name);
}

bool DirectoryLocks::lock_target_directory(RunResult& result, const char* target) noexcept {
    struct stat first {};
    struct stat other {};
    Directory directory;
    // Whether it is one directory must be known: a second lock on it would be refused to the
    // run itself, as if another run held it.
    if (sys::calls.fstat(fds_[0], &first) != 0 || sys::calls.stat(directory_of(target, directory), &other) != 0) {
        return fail(result, Step::lock, target);
    }
    return same_file(first, other) || lock(result, fds_[1], target);
}

void DirectoryLocks::release() noexcept {
    for (int& fd : fds_) {
        if (fd >= 0) sys::calls.close(fd);
        fd = -1;
    }
}

}  // namespace converter
