/*
 * Holds a baseline of the data file's status and tests the open file and its name against it, with
 * an inotify queue as a second witness. start comes first, since it sets the descriptor, path and
 * baseline the other methods read. unchanged compares and drains the queue but leaves the baseline
 * alone; take_own_change drains it too, then moves change time and link count forward.
 */
#include "converter/changes.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "converter/file_io.h"
#include "converter/names.h"

namespace converter {

// Closes the watch alone; the descriptor given to start stays open.
ChangeGuard::~ChangeGuard() {
    if (watch_ >= 0) sys::calls.close(watch_);
}

void ChangeGuard::start(int fd, const struct stat& status, const char* path) noexcept {
    fd_ = fd;
    path_ = path;
    status_ = status;
    ctime_ = status.st_ctim;
    links_ = status.st_nlink;
    watch_ = sys::calls.inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ < 0) return;
    constexpr std::uint32_t EVENTS = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;
    char own[64];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", fd);
    if (sys::calls.inotify_add_watch(watch_, own, EVENTS) >= 0 || sys::calls.inotify_add_watch(watch_, path, EVENTS) >= 0) {
        return;
    }
    // An inotify descriptor with no watch on it would report nothing, so watching() must turn
    // false here.
    close_once(watch_);
    watch_ = -1;
}

bool ChangeGuard::watch_saw_something() noexcept {
    if (watch_ < 0) return false;
    bool seen = false;
    alignas(struct inotify_event) char events[4096];
    for (;;) {
        // IN_NONBLOCK makes an empty queue end the loop instead of blocking the run.
        const ssize_t got = read(watch_, events, sizeof events);
        if (got > 0) {
            seen = true;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        return seen;  // EAGAIN: nothing more queued
    }
}

bool ChangeGuard::unchanged(RunResult& result) noexcept {
    struct stat now {};
    struct stat named {};
    if (sys::calls.fstat(fd_, &now) != 0) return fail(result, Step::query_size, data_file_name);
    if (sys::calls.stat(path_, &named) != 0) {
        return errno == ENOENT ? fail(result, Step::changed, data_file_name, 0)
                               : fail(result, Step::query_size, data_file_name);
    }
    // Tested before the general comparison, so that an added name is reported as second_name; a
    // lost one falls through to changed.
    if (now.st_nlink > links_) return fail(result, Step::second_name, data_file_name, 0);
    const bool same = same_file(named, status_) && now.st_size == status_.st_size &&
                      now.st_mtim.tv_sec == status_.st_mtim.tv_sec && now.st_mtim.tv_nsec == status_.st_mtim.tv_nsec &&
                      now.st_ctim.tv_sec == ctime_.tv_sec && now.st_ctim.tv_nsec == ctime_.tv_nsec &&
                      now.st_nlink == links_;
    // The watch is asked last, so that an event is not taken for the run's own afterwards.
    return (same && !watch_saw_something()) || fail(result, Step::changed, data_file_name, 0);
}

bool ChangeGuard::take_own_change(RunResult& result, nlink_t links) noexcept {
    watch_saw_something();
    struct stat now {};
    if (sys::calls.fstat(fd_, &now) != 0) return fail(result, Step::query_size, data_file_name);
    ctime_ = now.st_ctim;
    // After make_backup links a file with one name, links is 2; a count of 3 means another name
    // appeared meanwhile.
    if (now.st_nlink != links) return fail(result, Step::second_name, data_file_name, 0);
    links_ = links;
    return true;
}

}  // namespace converter
