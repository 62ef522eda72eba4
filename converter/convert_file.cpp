#include "converter/convert_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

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

namespace {

// The run streams the file in chunks of whole records, so its memory stays the same
// whatever the file's size. A chunk is large enough that the system calls cost little.
constexpr std::size_t CHUNK_RECORDS = 16384;
Layout04Record old_chunk[CHUNK_RECORDS];
Layout05Record new_chunk[CHUNK_RECORDS];

// Where the converted file goes: the data file itself, or the file a symbolic link named
// like the data file points to. The temporary file is made beside it, so the rename never
// crosses file systems and the link stays a link.
char target_path[PATH_MAX];
char temp_path[PATH_MAX + 256];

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

// Everything the run has opened or created, undone on every way out but success.
class Run {
public:
    Run() = default;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run() {
        // Already failing: the results of these clean-up calls change nothing.
        for (int* fd : {&data, &backup, &temp}) {
            if (*fd >= 0) sys::calls.close(*fd);
        }
        if (temp_created) sys::calls.unlink(temp_path);
    }

    // Records the failing step with the errno of the call that failed.
    RunResult fail(Step step, const char* file, int error = errno) noexcept {
        result.outcome = Outcome::failed;
        result.step = step;
        result.file = file;
        result.error = error;
        return result;
    }

    bool close(int& fd) noexcept {
        const int closing = fd;
        fd = -1;
        return close_once(closing);
    }

    int data = -1;
    int backup = -1;
    int temp = -1;
    bool temp_created = false;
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

// Starts the writeback of a finished range at once instead of leaving all of it to the
// final fsync, so the disk works while the conversion goes on. Only a hint: where the file
// system refuses it, the run stops asking and fsync does all the work (fsync is what
// reports a failed write).
struct Writeback {
    bool enabled = true;
    void start(int fd, std::int64_t offset, std::size_t size) noexcept {
        if (!enabled || size == 0) return;
        if (sys::calls.sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(size),
                                       SYNC_FILE_RANGE_WRITE) != 0) {
            enabled = false;
        }
    }
};

// A non-empty file whose every 84-byte record looks converted is in the new layout already.
// A file in the old layout fails this on its first record or soon after.
enum class Check { converted, not_converted, read_failed, shrank };
Check check_converted(int fd, std::int64_t size) noexcept {
    if (size <= 0 || size % static_cast<std::int64_t>(NEW_RECORD_SIZE) != 0) return Check::not_converted;
    for (std::int64_t offset = 0; offset < size;) {
        const std::int64_t left = size - offset;
        const std::size_t want = left < static_cast<std::int64_t>(sizeof new_chunk) ? static_cast<std::size_t>(left)
                                                                                    : sizeof new_chunk;
        const std::int64_t got = sys::read_full(fd, new_chunk, want, offset);
        if (got < 0) return Check::read_failed;
        if (static_cast<std::size_t>(got) < want) return Check::shrank;
        for (std::size_t i = 0; i < want / NEW_RECORD_SIZE; ++i) {
            if (!looks_converted(new_chunk[i])) return Check::not_converted;
        }
        offset += got;
    }
    return Check::converted;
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
        return run.fail(Step::query_size, data_file_name);
    }

    // Resolve a link named like the data file; the temporary file goes beside its target.
    struct stat named {};
    if (sys::calls.lstat(data_file_name, &named) != 0) return run.fail(Step::query_size, data_file_name);
    if (S_ISLNK(named.st_mode)) {
        if (sys::calls.realpath(data_file_name, target_path) == nullptr) {
            return run.fail(Step::resolve_link, data_file_name);
        }
        const char* base = std::strrchr(temp_file_name, '/');
        base = base == nullptr ? temp_file_name : base + 1;
        Directory directory;
        const int length = std::snprintf(temp_path, sizeof temp_path, "%s/%s", directory_of(target_path, directory), base);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof temp_path) {
            return run.fail(Step::resolve_link, data_file_name, ENAMETOOLONG);
        }
    } else {
        std::snprintf(target_path, sizeof target_path, "%s", data_file_name);
        std::snprintf(temp_path, sizeof temp_path, "%s", temp_file_name);
    }

    // The data file is only read; its size is taken from the open file, 64 bits wide.
    // O_NONBLOCK keeps a FIFO by that name from blocking the open; it is refused below.
    run.data = sys::open_retry(data_file_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (run.data < 0) return run.fail(Step::open, data_file_name);
    struct stat data {};
    if (sys::calls.fstat(run.data, &data) != 0) return run.fail(Step::query_size, data_file_name);
    if (!S_ISREG(data.st_mode)) return run.fail(Step::not_regular, data_file_name, 0);
    const std::int64_t size = static_cast<std::int64_t>(data.st_size);

    switch (check_converted(run.data, size)) {
    case Check::converted:
        if (!run.close(run.data)) return run.fail(Step::close, data_file_name);
        run.result.outcome = Outcome::already_converted;
        return run.result;
    case Check::read_failed: return run.fail(Step::read, data_file_name);
    case Check::shrank: return run.fail(Step::shrank, data_file_name, 0);
    case Check::not_converted: break;
    }

    // The backup: an earlier one is emptied, but never when it is the data file itself
    // (a link or a second name), which O_TRUNC would have emptied before anyone could look.
    // A new backup is no more open to others than the data file it copies.
    const mode_t backup_mode = (data.st_mode & 0666) | 0600;
    run.backup = sys::open_retry(backup_file_name, O_WRONLY | O_CREAT | O_CLOEXEC, backup_mode);
    if (run.backup < 0) return run.fail(Step::create, backup_file_name);
    struct stat backup {};
    if (sys::calls.fstat(run.backup, &backup) != 0) return run.fail(Step::create, backup_file_name);
    if (same_file(backup, data)) return run.fail(Step::same_file, backup_file_name, 0);
    if (sys::calls.ftruncate(run.backup, 0) != 0) return run.fail(Step::truncate, backup_file_name);

    // The temporary file is always new: a leftover one (or a link by its name) is removed
    // first, and O_EXCL makes sure nothing else is written through.
    struct stat leftover {};
    if (sys::calls.lstat(temp_path, &leftover) == 0) {
        if (same_file(leftover, data)) return run.fail(Step::same_file, temp_path, 0);
        if (sys::calls.unlink(temp_path) != 0) return run.fail(Step::remove, temp_path);
    } else if (errno != ENOENT) {
        return run.fail(Step::create, temp_path);
    }
    run.temp = sys::open_retry(temp_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (run.temp < 0) return run.fail(Step::create, temp_path);
    run.temp_created = true;
    if (sys::calls.fchmod(run.temp, data.st_mode & 07777) != 0) return run.fail(Step::set_mode, temp_path);

    if (!reserve(run.backup, size)) return run.fail(Step::create, backup_file_name);
    if (!reserve(run.temp, size / static_cast<std::int64_t>(OLD_RECORD_SIZE) * static_cast<std::int64_t>(NEW_RECORD_SIZE))) {
        return run.fail(Step::create, temp_path);
    }

    // One pass: each chunk goes to the backup as read (a partial record at the end too, so
    // the backup is a complete copy) and, converted, to the temporary file.
    Writeback writeback;
    std::int64_t written = 0;
    for (std::int64_t offset = 0; offset < size;) {
        const std::int64_t left = size - offset;
        const std::size_t want = left < static_cast<std::int64_t>(sizeof old_chunk) ? static_cast<std::size_t>(left)
                                                                                    : sizeof old_chunk;
        const std::int64_t got = sys::read_full(run.data, old_chunk, want, offset);
        if (got < 0) return run.fail(Step::read, data_file_name);
        if (static_cast<std::size_t>(got) < want) return run.fail(Step::shrank, data_file_name, 0);

        if (!sys::write_all(run.backup, old_chunk, want)) return run.fail(Step::write, backup_file_name);
        writeback.start(run.backup, offset, want);

        const std::size_t records = want / OLD_RECORD_SIZE;
        for (std::size_t i = 0; i < records; ++i) {
            build_record(old_chunk[i], new_record);
            new_chunk[i] = new_record;
        }
        const std::size_t bytes = records * NEW_RECORD_SIZE;
        if (!sys::write_all(run.temp, new_chunk, bytes)) return run.fail(Step::write, temp_path);
        writeback.start(run.temp, written, bytes);

        offset += got;
        written += static_cast<std::int64_t>(bytes);
        run.result.records += static_cast<std::int64_t>(records);
    }
    run.result.trailing_bytes = size % static_cast<std::int64_t>(OLD_RECORD_SIZE);
    if (!run.close(run.data)) return run.fail(Step::close, data_file_name);

    if (sys::calls.fsync(run.backup) != 0) return run.fail(Step::sync, backup_file_name);
    if (!run.close(run.backup)) return run.fail(Step::close, backup_file_name);
    if (sys::calls.fsync(run.temp) != 0) return run.fail(Step::sync, temp_path);
    if (!run.close(run.temp)) return run.fail(Step::close, temp_path);

    // The backup's directory entry reaches the disk before the data file is replaced, so no
    // crash can leave a converted data file without its backup.
    if (!sync_directory_of(backup_file_name)) return run.fail(Step::sync_directory, backup_file_name);
    Directory backup_directory;
    Directory temp_directory;
    if (std::strcmp(directory_of(backup_file_name, backup_directory), directory_of(temp_path, temp_directory)) != 0 &&
        !sync_directory_of(temp_path)) {
        return run.fail(Step::sync_directory, temp_path);
    }

    if (sys::calls.rename(temp_path, target_path) != 0) return run.fail(Step::rename, temp_path);
    run.temp_created = false;

    if (!sync_directory_of(target_path)) {
        const int error = errno;
        run.result.outcome = Outcome::not_durable;
        run.result.step = Step::sync_directory;
        run.result.file = data_file_name;
        run.result.error = error;
        return run.result;
    }
    run.result.outcome = Outcome::converted;
    return run.result;
}

}  // namespace converter
