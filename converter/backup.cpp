#include "converter/backup.h"

#include <sys/stat.h>

#include <cerrno>

#include "converter/file_io.h"
#include "converter/rights.h"
#include "converter/writeback.h"

namespace converter {
namespace {

// The errnos that say a file system cannot make a link, a clone or an in-kernel copy. The
// run then takes the next way; any other errno is a failure of the run.
bool link_refused(int error) noexcept {
    return error == EXDEV || error == EPERM || error == EMLINK || error == EOPNOTSUPP;
}
bool clone_refused(int error) noexcept {
    return error == EOPNOTSUPP || error == ENOTTY || error == EXDEV || error == EINVAL;
}
bool copy_refused(int error) noexcept {
    return error == EOPNOTSUPP || error == ENOSYS || error == EXDEV || error == EINVAL;
}

// Copies the data file into a new staged backup: a clone where the file system shares
// blocks, else a copy inside the kernel, else the run writes it while it converts. A new
// backup is no more open to others than the data file it copies.
bool copy_backup(RunResult& result, const DataFile& data, const RunPaths& paths, StagedBackup& backup) noexcept {
    backup.fd = create_new(paths.staged, creation_mode(data.status, NewFile::backup_copy));
    if (backup.fd < 0) return fail(result, Step::create, paths.staged);
    backup.staged = true;
    if (!give_rights(result, data.fd, data.status, backup.fd, paths.staged, NewFile::backup_copy)) return false;

    if (sys::calls.clone(backup.fd, data.fd) == 0) {
        result.backup = Backup::cloned;
        return true;
    }
    if (!clone_refused(errno)) return fail(result, Step::clone, paths.staged);

    off_t from = 0;
    off_t to = 0;
    while (from < data.size) {
        const std::int64_t left = data.size - from;
        const std::size_t want = left < (std::int64_t{1} << 30) ? static_cast<std::size_t>(left) : std::size_t{1} << 30;
        const ssize_t copied = sys::calls.copy_file_range(data.fd, &from, backup.fd, &to, want, 0);
        if (copied > 0 || (copied < 0 && errno == EINTR)) continue;
        if (copied == 0) return fail(result, Step::shrank, data_file_name, 0);
        if (from > 0 || !copy_refused(errno)) return fail(result, Step::copy, paths.staged);
        result.backup = Backup::copied;
        return reserve(backup.fd, data.size) || fail(result, Step::create, paths.staged);
    }
    result.backup = Backup::copied_in_kernel;
    return true;
}

}  // namespace

bool make_backup(RunResult& result, const DataFile& data, const RunPaths& paths, ChangeGuard& changes,
                 StagedBackup& backup) noexcept {
    struct stat earlier {};
    const bool has_earlier = sys::calls.lstat(backup_file_name, &earlier) == 0;
    if (!has_earlier && errno != ENOENT) return fail(result, Step::create, backup_file_name);
    if (has_earlier && S_ISDIR(earlier.st_mode)) return fail(result, Step::create, backup_file_name, EISDIR);
    const bool kept = has_earlier && S_ISREG(earlier.st_mode) && same_file(earlier, data.status);
    const bool sole_name = changes.links() == (kept ? 2u : 1u);
    if (sole_name && kept) {
        result.backup = Backup::kept;
        return true;
    }
    if (sole_name) {
        // The link changes the data file's status: whatever happened to it before must show now.
        if (!changes.unchanged(result)) return false;
        if (sys::calls.link(paths.target, paths.staged) == 0) {
            backup.staged = true;
            result.backup = Backup::linked;
            return changes.take_own_change(result, changes.links() + 1);
        }
        if (!link_refused(errno)) return fail(result, Step::link, backup_file_name);
    }
    return copy_backup(result, data, paths, backup);
}

bool name_backup(RunResult& result, const DataFile& data, const RunPaths& paths, ChangeGuard& changes,
                 StagedBackup& backup) noexcept {
    // The swap or rename changes the status of each file it moves: the linked backup (the data
    // file itself), and an earlier backup that is a name of the data file (an operator's or an
    // interrupted run's second name, where the data file has a third). Those are the run's own
    // changes; a rename over such an earlier backup takes one of the data file's names.
    struct stat earlier {};
    const bool earlier_is_data = sys::calls.lstat(backup_file_name, &earlier) == 0 && same_file(earlier, data.status);
    const bool own_inode = result.backup == Backup::linked || earlier_is_data;
    if (sys::calls.exchange(paths.staged, backup_file_name) == 0) {
        backup.exchanged = true;
        return !own_inode || changes.take_own_change(result, changes.links());
    }
    if (errno != ENOENT && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return fail(result, Step::replace_backup, backup_file_name);
    }
    if (sys::calls.rename(paths.staged, backup_file_name) != 0) return fail(result, Step::replace_backup, backup_file_name);
    backup.staged = false;
    return !own_inode || changes.take_own_change(result, changes.links() - (earlier_is_data ? 1 : 0));
}

void release_staged(StagedBackup& backup, const RunPaths& paths) noexcept {
    // Already failing: the results of these clean-up calls change nothing. The swap back is
    // synced, since a power failure must not bring the new backup back under the name.
    const bool swapped_back = backup.exchanged && sys::calls.exchange(paths.staged, backup_file_name) == 0;
    if (backup.exchanged && !swapped_back) backup.staged = false;
    if (backup.staged) sys::calls.unlink(paths.staged);
    if (swapped_back) sync_directory_of(backup_file_name);
    backup.staged = backup.exchanged = false;
}

}  // namespace converter
