#include "converter/convert_file.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/limits.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "converter/file_io.h"
#include "converter/records.h"

namespace converter {

char data_file_name[256];
char backup_file_name[256];
char temp_file_name[256];
std::int64_t writeback_window = std::int64_t{64} << 20;

namespace {

// The run streams the file in chunks of whole records, so its memory stays the same
// whatever the file's size. A chunk is large enough that the system calls cost little.
constexpr std::size_t CHUNK_RECORDS = 16384;
Layout04Record old_chunk[CHUNK_RECORDS];
Layout05Record new_chunk[CHUNK_RECORDS];

// Where the converted file goes: the data file itself, or the file a symbolic link named
// like the data file points to. The temporary file is made beside it, so the rename never
// crosses file systems and the link stays a link. The backup is staged beside its own name.
char target_path[PATH_MAX];
char temp_path[PATH_MAX + 256];
char staged_path[256 + 8];

using Directory = char[PATH_MAX + 256];

// Linux releases the descriptor even when close fails, so close is never retried (a retry
// could close a descriptor opened meanwhile). An interrupted close has lost nothing: every
// file the run writes is synced before it is closed.
bool close_once(int fd) noexcept { return sys::calls.close(fd) == 0 || errno == EINTR; }

bool same_file(const struct stat& a, const struct stat& b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The directory part of `path`: "." for a bare name.
const char* directory_of(const char* path, Directory& directory) noexcept {
    const char* slash = std::strrchr(path, '/');
    const std::size_t length = slash == nullptr ? 0 : slash == path ? 1 : static_cast<std::size_t>(slash - path);
    if (length == 0) return ".";
    std::memcpy(directory, path, length);
    directory[length] = '\0';
    return directory;
}

bool sync_directory_of(const char* path) noexcept {
    Directory directory;
    const int fd = sys::open_retry(directory_of(path, directory), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = sys::calls.fsync(fd) == 0;
    const int error = errno;
    const bool closed = close_once(fd);
    if (!synced) errno = error;
    return synced && closed;
}

// Everything the run has opened or created, undone on every way out but success.
class Run {
public:
    Run() = default;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run() {
        // Already failing: the results of these clean-up calls change nothing.
        for (int* fd : {&data, &backup, &temp, &watch}) {
            if (*fd >= 0) sys::calls.close(*fd);
        }
        if (temp_created) sys::calls.unlink(temp_path);
        // The earlier backup back under its name, and on the disk so (the swap was synced, and a
        // power failure must not bring it back); where the swap fails, the earlier backup stays
        // under the staged name rather than being removed with it.
        const bool swapped_back = exchanged && sys::calls.exchange(staged_path, backup_file_name) == 0;
        if (exchanged && !swapped_back) staged = false;
        if (staged) sys::calls.unlink(staged_path);
        if (swapped_back) sync_directory_of(backup_file_name);
        for (const int fd : locks) {  // the locks go last: the clean-up above is the run's too
            if (fd >= 0) sys::calls.close(fd);
        }
    }

    // Records the failing step with the errno of the call that failed. Always false.
    bool fail(Step step, const char* file, int error = errno) noexcept {
        result.outcome = Outcome::failed;
        result.step = step;
        result.file = file;
        result.error = error;
        return false;
    }

    bool close(int& fd) noexcept {
        const int closing = fd;
        fd = -1;
        return close_once(closing);
    }

    int locks[2] = {-1, -1};  // the locked directories
    int data = -1;
    int backup = -1;  // the staged backup, when the run writes it
    int temp = -1;
    int watch = -1;  // the inotify instance watching the data file, when the system has one
    bool temp_created = false;
    bool staged = false;     // the staged name is the run's to remove
    bool exchanged = false;  // the staged name holds the earlier backup, VORKA.SIK the new one
    struct stat status {};  // the data file's, from its open descriptor
    // Its change time and link count as the run's own steps leave them (a second name, the
    // backup's rename); everything else of `status` stays as found.
    struct timespec ctime {};
    nlink_t links = 0;
    bool via_link = false;  // the data file's name is a symbolic link
    uid_t link_owner = 0;
    std::int64_t size = 0;
    RunResult result;
};

// Reserves the space a file will take before it is written: a disk too full for the run
// shows at once, before anything is written, and the file's blocks are allocated in one
// piece instead of chunk by chunk. The file's size stays as written (a failed run leaves no
// backup that looks complete). File systems that cannot reserve simply go without.
bool reserve(int fd, std::int64_t size) noexcept {
    if (size <= 0) return true;
    if (sys::calls.fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return true;
    return errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL;
}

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
    bool written(std::int64_t end) noexcept {
        if (!enabled_ || fd_ < 0 || end <= started_) return true;
        if (!range(started_, end, SYNC_FILE_RANGE_WRITE)) return false;
        started_ = end;
        if (enabled_ && end - writeback_window > waited_) {
            if (!range(waited_, end - writeback_window, SYNC_FILE_RANGE_WAIT_BEFORE)) return false;
            waited_ = end - writeback_window;
        }
        return true;
    }

private:
    // False with errno for an error that is no "not supported" (which turns the hint off).
    bool range(std::int64_t from, std::int64_t to, unsigned flags) noexcept {
        if (sys::calls.sync_file_range(fd_, static_cast<off_t>(from), static_cast<off_t>(to - from), flags) == 0) {
            return true;
        }
        if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == ESPIPE) {
            enabled_ = false;
            return true;
        }
        return false;
    }

    int fd_;
    bool enabled_ = true;
    std::int64_t started_ = 0;  // writeback is started up to here
    std::int64_t waited_ = 0;   // and done up to here
};

// Whether the file is in the new layout already, or is a damaged one (see Layout05Scanner):
// read a chunk at a time as far as the verdict needs, the first read no larger than the part
// that settles a file in the old layout.
enum class Check { done, read_failed, shrank };
Check check_converted(int fd, std::int64_t size, Layout05Scan& scan) noexcept {
    Layout05Scanner scanner(size);
    const std::int64_t whole = scanner.result().records * static_cast<std::int64_t>(NEW_RECORD_SIZE);
    for (std::int64_t offset = 0; offset < whole && !scanner.settled();) {
        const std::int64_t limit = offset == 0 ? LAYOUT05_SAMPLE * static_cast<std::int64_t>(NEW_RECORD_SIZE)
                                               : static_cast<std::int64_t>(sizeof new_chunk);
        const std::size_t want = static_cast<std::size_t>(std::min(whole - offset, limit));
        const std::int64_t got = sys::read_full(fd, new_chunk, want, offset);
        if (got < 0) return Check::read_failed;
        if (static_cast<std::size_t>(got) < want) return Check::shrank;
        scanner.take(new_chunk, want / NEW_RECORD_SIZE);
        offset += got;
    }
    scan = scanner.result();
    return Check::done;
}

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

const char* base_name(const char* path) noexcept {
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}

// Whether two paths name one directory entry: the same last part in the same directory.
bool same_entry(const char* a, const char* b) noexcept {
    if (std::strcmp(base_name(a), base_name(b)) != 0) return false;
    Directory a_directory;
    Directory b_directory;
    struct stat a_status {};
    struct stat b_status {};
    return sys::calls.stat(directory_of(a, a_directory), &a_status) == 0 &&
           sys::calls.stat(directory_of(b, b_directory), &b_status) == 0 && same_file(a_status, b_status);
}

// Locks the directory that holds `path` for the run, so that a second run on the same files
// stops at once instead of working against this one (and does not wait for it). A file system
// without locks lets the run go on unlocked.
bool lock_directory_of(Run& run, int& lock, const char* path) noexcept {
    Directory directory;
    lock = sys::open_retry(directory_of(path, directory), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0) return run.fail(Step::lock, path);
    if (sys::calls.flock(lock, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return run.fail(Step::locked, data_file_name, 0);
    return errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL || run.fail(Step::lock, path);
}

// The run holds the directory of the backup (the data file's name) and, for a data file that
// is a link into another directory, that directory too, where its temporary file is made.
bool lock_target_directory(Run& run) noexcept {
    struct stat first {};
    struct stat target {};
    Directory directory;
    // Whether it is one directory must be known: a second lock on it would be refused to the
    // run itself, as if another run held it.
    if (sys::calls.fstat(run.locks[0], &first) != 0 ||
        sys::calls.stat(directory_of(target_path, directory), &target) != 0) {
        return run.fail(Step::lock, target_path);
    }
    return same_file(first, target) || lock_directory_of(run, run.locks[1], target_path);
}

// Resolves a link named like the data file and sets the names the run writes.
bool locate(Run& run) noexcept {
    std::snprintf(staged_path, sizeof staged_path, "%s.NEU", backup_file_name);
    struct stat named {};
    if (sys::calls.lstat(data_file_name, &named) != 0) return run.fail(Step::query_size, data_file_name);
    if (!S_ISLNK(named.st_mode)) {
        std::snprintf(target_path, sizeof target_path, "%s", data_file_name);
        std::snprintf(temp_path, sizeof temp_path, "%s", temp_file_name);
        return true;
    }
    run.via_link = true;
    run.link_owner = named.st_uid;
    if (sys::calls.realpath(data_file_name, target_path) == nullptr) {
        return run.fail(Step::resolve_link, data_file_name);
    }
    Directory directory;
    const int length =
        std::snprintf(temp_path, sizeof temp_path, "%s/%s", directory_of(target_path, directory), base_name(temp_file_name));
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof temp_path) {
        return run.fail(Step::resolve_link, data_file_name, ENAMETOOLONG);
    }
    // A link to one of the run's own names would have the run replace the old file with its
    // backup or its temporary file.
    for (const char* own : {temp_path, staged_path, backup_file_name}) {
        if (same_entry(target_path, own)) return run.fail(Step::same_file, own, 0);
    }
    return true;
}

bool unchanged(Run& run) noexcept;

// Watches the data file for writes, changes of its status (a name added, times set) and
// renames or removal from now until the rename, so that a write that leaves size, modification
// and change time as they were (coarse or missing times, a program that puts them back) is
// seen too. The watch is on the open file itself (through /proc) where it can be, else on its
// name. Without inotify (or with its limits reached) the run goes on with the times alone.
void watch_data(Run& run) noexcept {
    run.watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (run.watch < 0) return;
    constexpr std::uint32_t EVENTS = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;
    char own[64];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", run.data);
    if (inotify_add_watch(run.watch, own, EVENTS) >= 0 || inotify_add_watch(run.watch, target_path, EVENTS) >= 0) {
        return;
    }
    close_once(run.watch);
    run.watch = -1;
}

// Whether the watch saw anything since it was last asked: everything queued is read.
bool watch_saw_something(const Run& run) noexcept {
    if (run.watch < 0) return false;
    bool seen = false;
    alignas(struct inotify_event) char events[4096];
    for (;;) {
        const ssize_t got = read(run.watch, events, sizeof events);
        if (got > 0) {
            seen = true;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        return seen;  // EAGAIN: nothing more queued
    }
}

// After a step of the run's own that changes the data file's status (a second name made, the
// backup renamed): what the watch saw and the new change time are the run's own doing. Before
// such a step the run has checked that nobody else changed the file (see unchanged).
bool take_own_change(Run& run, nlink_t links) noexcept {
    watch_saw_something(run);
    struct stat now {};
    if (sys::calls.fstat(run.data, &now) != 0) return run.fail(Step::query_size, data_file_name);
    run.ctime = now.st_ctim;
    if (now.st_nlink != links) return run.fail(Step::second_name, data_file_name, 0);
    run.links = links;
    return true;
}

// The data file is only read; its size is taken from the open file, 64 bits wide.
// O_NONBLOCK keeps a FIFO by that name from blocking the open; it is refused below.
bool open_data(Run& run) noexcept {
    run.data = sys::open_retry(data_file_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (run.data < 0) return run.fail(Step::open, data_file_name);
    if (sys::calls.fstat(run.data, &run.status) != 0) return run.fail(Step::query_size, data_file_name);
    if (!S_ISREG(run.status.st_mode)) return run.fail(Step::not_regular, data_file_name, 0);
    // A link is followed only where its maker could replace the file it leads to anyway, or
    // is the user who runs the conversion or root: in a directory that others may write, a
    // link planted there would have the run replace any file it points to.
    if (run.via_link && run.link_owner != geteuid() && run.link_owner != 0 && run.link_owner != run.status.st_uid) {
        return run.fail(Step::untrusted_link, data_file_name, 0);
    }
    run.size = static_cast<std::int64_t>(run.status.st_size);
    run.ctime = run.status.st_ctim;
    run.links = run.status.st_nlink;
    watch_data(run);
    return true;
}

// Removes what an earlier run left under a name the run creates, whatever it is (a file, a
// link, a FIFO), as a name: whatever it points to is never opened.
// A staged backup that an interrupted run made as a second name of the data file is one of
// its names: its removal is the run's own change of the data file's status.
bool remove_leftover(Run& run, const char* path) noexcept {
    struct stat leftover {};
    if (sys::calls.lstat(path, &leftover) != 0) return errno == ENOENT || run.fail(Step::create, path);
    const bool own_name = same_file(leftover, run.status);
    if (own_name && !unchanged(run)) return false;
    if (sys::calls.unlink(path) != 0) return run.fail(Step::remove, path);
    return !own_name || take_own_change(run, run.links - 1);
}

// A new file gets the data file's owner and group where the system allows (a run as root
// on the application's file). Where owner and group cannot both be kept, the group is kept
// alone where the system allows (the runner belongs to it). True when the new file has the
// data file's group; where it has not, its group must get no rights (see below).
bool keep_owner(Run& run, int fd) noexcept {
    const uid_t owner = run.status.st_uid;
    const gid_t group = run.status.st_gid;
    if (sys::calls.fchown(fd, owner, group) == 0) return true;
    struct stat created {};
    if (sys::calls.fstat(fd, &created) != 0) {
        run.result.owner_changed = run.result.group_changed = true;
        return false;
    }
    if (created.st_uid != owner) run.result.owner_changed = true;
    if (created.st_gid == group || sys::calls.fchown(fd, static_cast<uid_t>(-1), group) == 0) return true;
    run.result.group_changed = true;
    return false;
}

// A file system without permission bits (FAT through FUSE and the like) refuses them, and
// the run goes on without: the bits mean nothing there.
bool set_mode(Run& run, int fd, mode_t mode, const char* name) noexcept {
    if (sys::calls.fchmod(fd, mode) == 0) return true;
    return errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM || run.fail(Step::set_mode, name);
}

// The access ACL as the kernel gives it: a version word, then entries of a 16-bit tag, 16-bit
// permissions and a 32-bit id, all little-endian.
constexpr char ACL_ACCESS[] = "system.posix_acl_access";
constexpr unsigned ACL_USER_OBJ = 0x01;
constexpr unsigned ACL_GROUP_OBJ = 0x04;
constexpr unsigned ACL_MASK = 0x10;
constexpr unsigned ACL_OTHER = 0x20;
constexpr std::size_t ACL_HEADER = 4;
constexpr std::size_t ACL_ENTRY = 8;

unsigned acl_field(const unsigned char* at) noexcept { return at[0] | static_cast<unsigned>(at[1]) << 8; }

// What the data file's ACL grants its owning group and others.
struct AclRights {
    unsigned group = 0;
    unsigned mask = 7;
    unsigned other = 0;
};

AclRights acl_rights(const unsigned char* acl, std::size_t size) noexcept {
    AclRights rights;
    for (std::size_t at = ACL_HEADER; at + ACL_ENTRY <= size; at += ACL_ENTRY) {
        const unsigned tag = acl_field(acl + at);
        const unsigned permissions = acl_field(acl + at + 2) & 7;
        if (tag == ACL_GROUP_OBJ) rights.group = permissions;
        if (tag == ACL_MASK) rights.mask = permissions;
        if (tag == ACL_OTHER) rights.other = permissions;
    }
    return rights;
}

// The ACL as a new file gets it: the owning group's entry empty when the file could not be
// given the data file's group; for a backup, no execute rights and the owner always able to
// read and write it (as with the backup's permission bits).
void adapt_acl(unsigned char* acl, std::size_t size, bool group_kept, bool backup) noexcept {
    for (std::size_t at = ACL_HEADER; at + ACL_ENTRY <= size; at += ACL_ENTRY) {
        const unsigned tag = acl_field(acl + at);
        unsigned permissions = acl_field(acl + at + 2);
        if (tag == ACL_GROUP_OBJ && !group_kept) permissions = 0;
        if (backup) permissions = (permissions & 6) | (tag == ACL_USER_OBJ ? 6 : 0);
        acl[at + 2] = static_cast<unsigned char>(permissions & 0xFF);
        acl[at + 3] = static_cast<unsigned char>(permissions >> 8);
    }
}

// The errnos with which a file system or the system's rules refuse an attribute to a new
// file: no extended attributes or ACLs there, not allowed to this user, too large for the
// file system, an ACL it cannot hold. The run goes on without it and says so.
bool attribute_refused(int error) noexcept {
    return error == EOPNOTSUPP || error == ENOTSUP || error == EPERM || error == EACCES || error == E2BIG ||
           error == ENOSPC || error == ERANGE || error == EINVAL;
}

void note_not_carried(Run& run, const char* name) noexcept {
    if (run.result.attributes_not_carried++ == 0) {
        char* kept = run.result.attribute_not_carried;
        const std::size_t length = strnlen(name, sizeof run.result.attribute_not_carried - 1);
        std::memcpy(kept, name, length);
        kept[length] = '\0';
    }
}

// A new file without the data file's ACL gets no more rights for its group and for others
// than the ACL gave the owning group (its entry within the mask; none where the group could
// not be kept) and others. The named users and groups lose their access, which the notice
// says; a file system that keeps the file more open than that fails the run.
bool no_more_open_without_acl(Run& run, int fd, const char* name, const AclRights& rights, bool group_kept) noexcept {
    const mode_t group = group_kept ? static_cast<mode_t>(rights.group & rights.mask) << 3 : 0;
    const mode_t allowed = 0700 | group | rights.other;
    struct stat now {};
    if (sys::calls.fstat(fd, &now) != 0) return run.fail(Step::set_mode, name);
    if ((now.st_mode & 0777 & ~allowed) == 0) return true;
    sys::calls.fchmod(fd, (now.st_mode & 07777 & ~0777) | (now.st_mode & allowed));
    if (sys::calls.fstat(fd, &now) != 0) return run.fail(Step::set_mode, name);
    return (now.st_mode & 0777 & ~allowed) == 0 || run.fail(Step::too_open, name, 0);
}

// Gives a new file the data file's access ACL and its extended attributes (user.*, and
// security.* and trusted.* where the system lets the run set them), as `cp -a` does, before
// any record is written. What the system refuses is left out and told (see above).
bool carry_attributes(Run& run, int fd, const char* name, bool group_kept, bool backup) noexcept {
    static char names[XATTR_LIST_MAX];
    static unsigned char value[XATTR_SIZE_MAX];
    const ssize_t listed = sys::calls.flistxattr(run.data, names, sizeof names);
    if (listed < 0) return errno == EOPNOTSUPP || errno == ENOTSUP || run.fail(Step::read, data_file_name);
    // The backup usually refuses what the temporary file refused: its own are counted only
    // when the temporary file lost none.
    const bool count = !backup || run.result.attributes_not_carried == 0;
    bool acl_found = false;
    bool acl_carried = false;
    AclRights rights;
    for (const char* attribute = names; attribute < names + listed; attribute += std::strlen(attribute) + 1) {
        const bool acl = std::strcmp(attribute, ACL_ACCESS) == 0;
        const auto in = [attribute](const char* space) { return std::strncmp(attribute, space, std::strlen(space)) == 0; };
        if (!acl && !in("user.") && !in("security.") && !in("trusted.")) continue;
        const ssize_t got = sys::calls.fgetxattr(run.data, attribute, value, sizeof value);
        if (got < 0 && errno == ENODATA) continue;  // removed since it was listed
        if (got < 0) return run.fail(Step::read, data_file_name);
        const auto size = static_cast<std::size_t>(got);
        if (acl) {
            acl_found = true;
            rights = acl_rights(value, size);
            adapt_acl(value, size, group_kept, backup);
        }
        if (sys::calls.fsetxattr(fd, attribute, value, size, 0) == 0) {
            acl_carried = acl_carried || acl;
            continue;
        }
        if (!attribute_refused(errno)) return run.fail(Step::attributes, name);
        if (acl) {
            run.result.acl_not_carried = true;
        } else if (count) {
            note_not_carried(run, attribute);
        }
    }
    return !acl_found || acl_carried || no_more_open_without_acl(run, fd, name, rights, group_kept);
}

// The temporary file is always new (O_EXCL: nothing else is written through), with the
// data file's owner, permission bits, ACL and extended attributes, and the space for the
// converted records reserved. A group that could not be kept gets no rights.
bool create_temp(Run& run) noexcept {
    run.temp = sys::open_retry(temp_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (run.temp < 0) return run.fail(Step::create, temp_path);
    run.temp_created = true;
    const bool group_kept = keep_owner(run, run.temp);
    const mode_t mode = run.status.st_mode & (group_kept ? 07777 : 07707);
    if (!set_mode(run, run.temp, mode, temp_path)) return false;
    if (!carry_attributes(run, run.temp, temp_path, group_kept, false)) return false;
    const std::int64_t converted_size =
        run.size / static_cast<std::int64_t>(OLD_RECORD_SIZE) * static_cast<std::int64_t>(NEW_RECORD_SIZE);
    return reserve(run.temp, converted_size) || run.fail(Step::create, temp_path);
}

// Copies the data file into a new staged backup: a clone where the file system shares
// blocks, else a copy inside the kernel, else the run writes it while it converts. A new
// backup is no more open to others than the data file it copies.
bool copy_backup(Run& run) noexcept {
    const mode_t mode = (run.status.st_mode & 0666) | 0600;
    run.backup = sys::open_retry(staged_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (run.backup < 0) return run.fail(Step::create, staged_path);
    run.staged = true;
    const bool group_kept = keep_owner(run, run.backup);
    if (!group_kept) {
        struct stat created {};
        if (sys::calls.fstat(run.backup, &created) != 0) return run.fail(Step::set_mode, staged_path);
        if (!set_mode(run, run.backup, created.st_mode & 07707, staged_path)) return false;
    }
    if (!carry_attributes(run, run.backup, staged_path, group_kept, true)) return false;

    if (sys::calls.clone(run.backup, run.data) == 0) {
        run.result.backup = Backup::cloned;
        return true;
    }
    if (!clone_refused(errno)) return run.fail(Step::clone, staged_path);

    off_t from = 0;
    off_t to = 0;
    while (from < run.size) {
        const std::int64_t left = run.size - from;
        const std::size_t want = left < (std::int64_t{1} << 30) ? static_cast<std::size_t>(left) : std::size_t{1} << 30;
        const ssize_t copied = sys::calls.copy_file_range(run.data, &from, run.backup, &to, want, 0);
        if (copied > 0 || (copied < 0 && errno == EINTR)) continue;
        if (copied == 0) return run.fail(Step::shrank, data_file_name, 0);
        if (from > 0 || !copy_refused(errno)) return run.fail(Step::copy, staged_path);
        run.result.backup = Backup::copied;
        return reserve(run.backup, run.size) || run.fail(Step::create, staged_path);
    }
    run.result.backup = Backup::copied_in_kernel;
    return true;
}

// The backup in the cheapest way (see `Backup`). A second name is made only when the data
// file has no other name: a backup must never share its blocks with a file that someone may
// still change. A backup that an interrupted run made that way is the backup already.
bool make_backup(Run& run) noexcept {
    struct stat earlier {};
    const bool has_earlier = sys::calls.lstat(backup_file_name, &earlier) == 0;
    if (!has_earlier && errno != ENOENT) return run.fail(Step::create, backup_file_name);
    if (has_earlier && S_ISDIR(earlier.st_mode)) return run.fail(Step::create, backup_file_name, EISDIR);
    const bool kept = has_earlier && S_ISREG(earlier.st_mode) && same_file(earlier, run.status);
    const bool sole_name = run.links == (kept ? 2u : 1u);
    if (sole_name && kept) {
        run.result.backup = Backup::kept;
        return true;
    }
    if (sole_name) {
        // The link changes the data file's status: whatever happened to it before must show now.
        if (!unchanged(run)) return false;
        if (sys::calls.link(target_path, staged_path) == 0) {
            run.staged = true;
            run.result.backup = Backup::linked;
            return take_own_change(run, run.links + 1);
        }
        if (!link_refused(errno)) return run.fail(Step::link, backup_file_name);
    }
    return copy_backup(run);
}

// One pass: each chunk, converted, to the temporary file, and where the run writes the
// backup itself, as read to the backup (a partial record at the end too, so the backup is a
// complete copy).
bool convert_records(Run& run) noexcept {
    const bool write_backup = run.result.backup == Backup::copied;
    Writeback backup_writeback(write_backup ? run.backup : -1);
    Writeback temp_writeback(run.temp);
    for (std::int64_t offset = 0; offset < run.size;) {
        const std::int64_t left = run.size - offset;
        const std::size_t want = left < static_cast<std::int64_t>(sizeof old_chunk) ? static_cast<std::size_t>(left)
                                                                                    : sizeof old_chunk;
        const std::int64_t got = sys::read_full(run.data, old_chunk, want, offset);
        if (got < 0) return run.fail(Step::read, data_file_name);
        if (static_cast<std::size_t>(got) < want) return run.fail(Step::shrank, data_file_name, 0);

        if (write_backup) {
            if (!sys::write_all(run.backup, old_chunk, want)) return run.fail(Step::write, staged_path);
            if (!backup_writeback.written(offset + static_cast<std::int64_t>(want))) {
                return run.fail(Step::sync, staged_path);
            }
        }

        const std::size_t records = want / OLD_RECORD_SIZE;
        build_records(old_chunk, records, new_chunk, new_record);
        const std::size_t bytes = records * NEW_RECORD_SIZE;
        if (!sys::write_all(run.temp, new_chunk, bytes)) return run.fail(Step::write, temp_path);
        offset += got;
        run.result.records += static_cast<std::int64_t>(records);
        if (!temp_writeback.written(run.result.records * static_cast<std::int64_t>(NEW_RECORD_SIZE))) {
            return run.fail(Step::sync, temp_path);
        }
    }
    run.result.trailing_bytes = run.size % static_cast<std::int64_t>(OLD_RECORD_SIZE);
    return true;
}

// Before the backup takes its name and right before the replacement (and before the run
// makes a second name of it): the data file is the file the run read (not replaced by
// another), of the same size, modification and change time, with no name added or removed
// (a second name made meanwhile would share the linked backup's inode), and the watch saw
// nothing happen to it. The application may have appended records, or rewritten one in
// place, that neither new file holds.
bool unchanged(Run& run) noexcept {
    struct stat now {};
    struct stat named {};
    if (sys::calls.fstat(run.data, &now) != 0) return run.fail(Step::query_size, data_file_name);
    if (sys::calls.stat(target_path, &named) != 0) {
        return errno == ENOENT ? run.fail(Step::changed, data_file_name, 0) : run.fail(Step::query_size, data_file_name);
    }
    if (now.st_nlink > run.links) return run.fail(Step::second_name, data_file_name, 0);
    const bool same = same_file(named, run.status) && now.st_size == run.status.st_size &&
                      now.st_mtim.tv_sec == run.status.st_mtim.tv_sec &&
                      now.st_mtim.tv_nsec == run.status.st_mtim.tv_nsec && now.st_ctim.tv_sec == run.ctime.tv_sec &&
                      now.st_ctim.tv_nsec == run.ctime.tv_nsec && now.st_nlink == run.links;
    // The watch is asked last, so that an event is not taken for the run's own afterwards.
    return (same && !watch_saw_something(run)) || run.fail(Step::changed, data_file_name, 0);
}

// The staged backup takes the backup's name. An earlier backup is swapped to the staged name
// rather than replaced, so that a failure before the data file is replaced can swap it back;
// where there is none, or the file system cannot swap names, the staged backup is renamed.
bool name_backup(Run& run) noexcept {
    const bool own_inode = run.result.backup == Backup::linked;  // renaming it changes its status
    if (sys::calls.exchange(staged_path, backup_file_name) == 0) {
        run.exchanged = true;
        return !own_inode || take_own_change(run, run.links);
    }
    if (errno != ENOENT && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return run.fail(Step::replace_backup, backup_file_name);
    }
    if (sys::calls.rename(staged_path, backup_file_name) != 0) return run.fail(Step::replace_backup, backup_file_name);
    run.staged = false;
    return !own_inode || take_own_change(run, run.links);
}

// Everything on disk, the backup under its name, then the data file replaced.
bool replace_data_file(Run& run) noexcept {
    // The backup's bytes: a fsync of its inode, through the data file when the backup is a
    // name of it (cheap when its pages are clean, and it covers what the application wrote
    // just before the run).
    const bool own_backup = run.backup >= 0;
    const char* backup_name = own_backup ? staged_path : backup_file_name;
    if (sys::calls.fsync(own_backup ? run.backup : run.data) != 0) return run.fail(Step::sync, backup_name);
    if (own_backup && !run.close(run.backup)) return run.fail(Step::close, staged_path);
    if (sys::calls.fsync(run.temp) != 0) return run.fail(Step::sync, temp_path);
    if (!run.close(run.temp)) return run.fail(Step::close, temp_path);

    // A data file that changed while the run read it fails the run here already, before the
    // earlier backup is given up where the file system cannot swap names; the check right
    // before the rename catches what changes after it.
    if (!unchanged(run)) return false;
    if (run.staged && !name_backup(run)) return false;
    // The backup's directory entry reaches the disk before the data file is replaced, so no
    // crash can leave a converted data file without its backup.
    if (!sync_directory_of(backup_file_name)) return run.fail(Step::sync_directory, backup_file_name);
    // The temporary file's directory is a second one exactly when the run holds a second lock.
    if (run.locks[1] >= 0 && !sync_directory_of(temp_path)) return run.fail(Step::sync_directory, temp_path);

    if (!unchanged(run)) return false;
    if (!run.close(run.data)) return run.fail(Step::close, data_file_name);
    if (sys::calls.rename(temp_path, target_path) != 0) return run.fail(Step::rename, temp_path);
    run.temp_created = false;
    run.exchanged = false;  // the earlier backup under the staged name goes with the run

    if (!sync_directory_of(target_path)) {
        const int error = errno;
        run.result.outcome = Outcome::not_durable;
        run.result.step = Step::sync_directory;
        run.result.file = data_file_name;
        run.result.error = error;
        return false;
    }
    return true;
}

}  // namespace

std::int64_t file_size(const char* name) noexcept {
    struct stat status {};
    if (sys::calls.stat(name, &status) != 0) return -1;
    return static_cast<std::int64_t>(status.st_size);
}

RunResult convert_file() noexcept {
    Run run;
    if (file_size(data_file_name) < 0) {
        if (errno == ENOENT) {
            run.result.outcome = Outcome::no_data_file;
            return run.result;
        }
        run.fail(Step::query_size, data_file_name);
        return run.result;
    }
    if (!lock_directory_of(run, run.locks[0], data_file_name) || !locate(run) || !lock_target_directory(run) ||
        !open_data(run)) {
        return run.result;
    }

    Layout05Scan scan;
    switch (check_converted(run.data, run.size, scan)) {
    case Check::read_failed: run.fail(Step::read, data_file_name); return run.result;
    case Check::shrank: run.fail(Step::shrank, data_file_name, 0); return run.result;
    case Check::done: break;
    }
    // A damaged file in the new layout is not converted again (that would make garbage of it
    // and give up the earlier backup, the only copy in the old layout), nor one whose layout
    // cannot be told: nothing is touched.
    if (refused(scan.verdict)) {
        run.result.outcome = Outcome::damaged;
        run.result.damage = scan;
        return run.result;
    }

    // Leftovers of an earlier run go before anything else, also where the data file is
    // converted already (a run killed right after its rename leaves the earlier backup under
    // the staged name); and a staged backup that is a second name of the data file would
    // otherwise count as one of its other names.
    if (!remove_leftover(run, temp_path) || !remove_leftover(run, staged_path)) return run.result;
    if (scan.verdict == Layout05Verdict::converted) {
        if (!run.close(run.data)) {
            run.fail(Step::close, data_file_name);
            return run.result;
        }
        run.result.outcome = Outcome::already_converted;
        return run.result;
    }

    if (create_temp(run) && make_backup(run) && convert_records(run) && replace_data_file(run)) {
        run.result.outcome = Outcome::converted;
    }
    return run.result;
}

}  // namespace converter
