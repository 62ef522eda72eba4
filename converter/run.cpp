// The order of the run; each safety it relies on is a unit of its own (names, lock, changes,
// rights, backup, writeback), with its rule at the top of its header.
#include "converter/run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <initializer_list>

#include "converter/backup.h"
#include "converter/changes.h"
#include "converter/file_io.h"
#include "converter/lock.h"
#include "converter/rights.h"

namespace converter {

bool fail(RunResult& result, Step step, const char* file, int error) noexcept {
    result.outcome = Outcome::failed;
    result.step = step;
    result.file = file;
    result.error = error;
    return false;
}

namespace {

// The run streams the file in chunks of whole records, so its memory stays the same
// whatever the file's size. A chunk is large enough that the system calls cost little.
constexpr std::size_t CHUNK_RECORDS = 16384;
alignas(64) unsigned char in_chunk[CHUNK_RECORDS * MAX_RECORD_SIZE];
alignas(64) unsigned char out_chunk[CHUNK_RECORDS * MAX_RECORD_SIZE];

// The names the run writes; the result names them after the run has ended.
RunPaths run_paths;

// Everything the run has opened or created, undone on every way out but success.
struct Run {
    Run() = default;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run() {
        // Already failing: the results of these clean-up calls change nothing.
        for (int* fd : {&data.fd, &backup.fd, &temp}) {
            if (*fd >= 0) sys::calls.close(*fd);
        }
        if (temp_created) sys::calls.unlink(paths.temp);
        release_staged(backup, paths);
        locks.release();  // the locks go last: the clean-up above is the run's too
    }

    bool close(int& fd) noexcept {
        const int closing = fd;
        fd = -1;
        return close_once(closing);
    }

    DirectoryLocks locks;
    RunPaths& paths = run_paths;
    DataFile data;
    ChangeGuard changes;
    StagedBackup backup;
    int temp = -1;
    bool temp_created = false;
    RunResult result;
};

// Removes what an earlier run left under a name the run creates, whatever it is (a file, a
// link, a FIFO), as a name: whatever it points to is never opened.
// A staged backup that an interrupted run made as a second name of the data file is one of
// its names: its removal is the run's own change of the data file's status.
bool remove_leftover(Run& run, const char* path) noexcept {
    struct stat leftover {};
    if (sys::calls.lstat(path, &leftover) != 0) return errno == ENOENT || fail(run.result, Step::create, path);
    const bool own_name = same_file(leftover, run.data.status);
    if (own_name && !run.changes.unchanged(run.result)) return false;
    if (sys::calls.unlink(path) != 0) return fail(run.result, Step::remove, path);
    return !own_name || run.changes.take_own_change(run.result, run.changes.links() - 1);
}

// The temporary file is always new, with the data file's rights, and the space for the new
// records reserved.
bool create_temp(Run& run, const RecordTransform& transform) noexcept {
    run.temp = create_new(run.paths.temp, creation_mode(run.data.status, NewFile::replacement));
    if (run.temp < 0) return fail(run.result, Step::create, run.paths.temp);
    run.temp_created = true;
    if (!give_rights(run.result, run.data.fd, run.data.status, run.temp, run.paths.temp, NewFile::replacement)) {
        return false;
    }
    const std::int64_t new_size = run.data.size / static_cast<std::int64_t>(transform.from_size) *
                                  static_cast<std::int64_t>(transform.to_size);
    return reserve(run.temp, new_size) || fail(run.result, Step::create, run.paths.temp);
}

// One pass: each chunk, transformed, to the temporary file, and where the run writes the
// backup itself, as read to the backup (a partial record at the end too, so the backup is a
// complete copy).
bool rewrite_records(Run& run, const RecordTransform& transform) noexcept {
    const std::size_t chunk = CHUNK_RECORDS * transform.from_size;
    const bool write_backup = run.result.backup == Backup::copied;
    Writeback backup_writeback(write_backup ? run.backup.fd : -1);
    Writeback temp_writeback(run.temp);
    std::int64_t written = 0;
    const unsigned char* partial = in_chunk;  // the data file's partial record, once read
    for (std::int64_t offset = 0; offset < run.data.size;) {
        const std::int64_t left = run.data.size - offset;
        const std::size_t want = left < static_cast<std::int64_t>(chunk) ? static_cast<std::size_t>(left) : chunk;
        const std::int64_t got = sys::read_full(run.data.fd, in_chunk, want, offset);
        if (got < 0) return fail(run.result, Step::read, data_file_name);
        if (static_cast<std::size_t>(got) < want) return fail(run.result, Step::shrank, data_file_name, 0);

        if (write_backup) {
            if (!sys::write_all(run.backup.fd, in_chunk, want)) return fail(run.result, Step::write, run.paths.staged);
            if (!backup_writeback.written(offset + static_cast<std::int64_t>(want))) {
                return fail(run.result, Step::sync, run.paths.staged);
            }
        }

        const std::size_t records = want / transform.from_size;
        if (!transform.transform(transform.context, in_chunk, records, run.result.records, out_chunk, run.result)) {
            return false;
        }
        const std::size_t bytes = records * transform.to_size;
        if (offset + got == run.data.size) partial = in_chunk + records * transform.from_size;
        if (!sys::write_all(run.temp, out_chunk, bytes)) return fail(run.result, Step::write, run.paths.temp);
        offset += got;
        written += static_cast<std::int64_t>(bytes);
        run.result.records += static_cast<std::int64_t>(records);
        if (!temp_writeback.written(written)) return fail(run.result, Step::sync, run.paths.temp);
    }
    run.result.trailing_bytes = run.data.size % static_cast<std::int64_t>(transform.from_size);
    if (transform.tail == nullptr) return true;
    // The partial record is still in the chunk buffer, behind the last whole one.
    const std::size_t bytes = transform.tail(transform.context, partial,
                                             static_cast<std::size_t>(run.result.trailing_bytes), out_chunk,
                                             sizeof out_chunk);
    if (bytes == 0) return true;
    if (!sys::write_all(run.temp, out_chunk, bytes)) return fail(run.result, Step::write, run.paths.temp);
    return temp_writeback.written(written + static_cast<std::int64_t>(bytes)) ||
           fail(run.result, Step::sync, run.paths.temp);
}

// What the writes took from the new files given back, before they are synced.
bool finish_new_files(Run& run) noexcept {
    if (!finish_rights(run.result, run.data.fd, run.temp, run.paths.temp, NewFile::replacement)) return false;
    return run.backup.fd < 0 ||
           finish_rights(run.result, run.data.fd, run.backup.fd, run.paths.staged, NewFile::backup_copy);
}

// Everything on disk, the backup under its name, then the data file replaced.
bool replace_data_file(Run& run) noexcept {
    RunResult& result = run.result;
    const RunPaths& paths = run.paths;
    // The backup's bytes: a fsync of its inode, through the data file when the backup is a
    // name of it (cheap when its pages are clean, and it covers what the application wrote
    // just before the run).
    const bool own_backup = run.backup.fd >= 0;
    const char* backup_name = own_backup ? paths.staged : backup_file_name;
    if (sys::calls.fsync(own_backup ? run.backup.fd : run.data.fd) != 0) return fail(result, Step::sync, backup_name);
    if (own_backup && !run.close(run.backup.fd)) return fail(result, Step::close, paths.staged);
    if (sys::calls.fsync(run.temp) != 0) return fail(result, Step::sync, paths.temp);
    if (!run.close(run.temp)) return fail(result, Step::close, paths.temp);

    // A data file that changed while the run read it fails the run here already, before the
    // earlier backup is given up where the file system cannot swap names; the check right
    // before the rename catches what changes after it.
    if (!run.changes.unchanged(result)) return false;
    if (run.backup.staged && !name_backup(result, run.data, paths, run.changes, run.backup)) return false;
    // The backup's directory entry reaches the disk before the data file is replaced, so no
    // crash can leave a converted data file without its backup.
    if (!sync_directory_of(backup_file_name)) return fail(result, Step::sync_directory, backup_file_name);
    // The temporary file's directory is a second one exactly when the run holds a second lock.
    if (run.locks.second() && !sync_directory_of(paths.temp)) return fail(result, Step::sync_directory, paths.temp);

    if (!run.changes.unchanged(result)) return false;
    if (!run.close(run.data.fd)) return fail(result, Step::close, data_file_name);
    if (sys::calls.rename(paths.temp, paths.target) != 0) return fail(result, Step::rename, paths.temp);
    run.temp_created = false;
    run.backup.exchanged = false;  // the earlier backup under the staged name goes with the run

    if (!sync_directory_of(paths.target)) {
        const int error = errno;
        fail(result, Step::sync_directory, data_file_name, error);
        result.outcome = Outcome::not_durable;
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

RunResult run_records(const RecordTransform& transform) noexcept {
    run_paths = RunPaths{};
    Run run;
    RunResult& result = run.result;
    if (transform.from_size == 0 || transform.from_size > MAX_RECORD_SIZE || transform.to_size == 0 ||
        transform.to_size > MAX_RECORD_SIZE) {
        fail(result, Step::none, data_file_name, EINVAL);
        return result;
    }
    if (file_size(data_file_name) < 0) {
        if (errno == ENOENT) {
            result.outcome = Outcome::no_data_file;
            return result;
        }
        fail(result, Step::query_size, data_file_name);
        return result;
    }
    if (!run.locks.lock_data_directory(result, data_file_name) || !locate(run.paths, result) ||
        !run.locks.lock_target_directory(result, run.paths.target) || !open_data(run.data, run.paths, result)) {
        return result;
    }
    run.changes.start(run.data.fd, run.data.status, run.paths.target);
    result.unwatched = !run.changes.watching();

    const Verdict verdict =
        transform.judge(transform.context, run.data.fd, run.data.size, in_chunk, sizeof in_chunk, result);
    // A file the program refuses is not touched, nor is anything beside it.
    if (verdict == Verdict::failed) return result;
    if (verdict == Verdict::damaged) {
        result.outcome = Outcome::damaged;
        return result;
    }

    // Leftovers of an earlier run go before anything else, also where there is nothing to do
    // (a run killed right after its rename leaves the earlier backup under the staged name);
    // and a staged backup that is a second name of the data file would otherwise count as
    // one of its other names.
    if (!remove_leftover(run, run.paths.temp) || !remove_leftover(run, run.paths.staged)) return result;
    if (verdict == Verdict::done_already) {
        if (!run.close(run.data.fd)) {
            fail(result, Step::close, data_file_name);
            return result;
        }
        result.outcome = Outcome::already_converted;
        return result;
    }

    if (create_temp(run, transform) &&
        make_backup(result, run.data, run.paths, run.changes, run.backup) &&
        (transform.begin == nullptr || transform.begin(transform.context, run.data.size, result)) &&
        rewrite_records(run, transform) && finish_new_files(run) && replace_data_file(run)) {
        result.outcome = Outcome::converted;
    }
    return result;
}

}  // namespace converter
