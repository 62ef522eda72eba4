// The rollback as a program of the run (run.h): its verdict is the converter's turned round (a
// data file in layout 05 is rewritten, one in layout 04 is done already, a damaged one is
// refused), its transform is the record rule of rollback_records.h, reading the converter's
// backup beside the data file a chunk at a time.
#include "converter/rollback_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "converter/file_io.h"
#include "converter/run.h"

namespace converter {

char old_backup_file_name[256];

namespace {

// The backup's records for a chunk of the data file, read in pieces of at most this many.
constexpr std::size_t PIECE_RECORDS = 16384;
alignas(64) Layout04Record old_chunk[PIECE_RECORDS];

struct RollbackRun {
    RollbackResult* result = nullptr;
    int old_backup = -1;  // the converter's backup, open while the records are rewritten
    std::int64_t old_records = 0;
    unsigned char old_tail[sizeof(Layout04Record)] = {};
    std::size_t old_tail_size = 0;
    Rollback rollback{0, 0};

    RollbackRun() = default;
    RollbackRun(const RollbackRun&) = delete;
    RollbackRun& operator=(const RollbackRun&) = delete;
    ~RollbackRun() {
        if (old_backup >= 0) close_once(old_backup);
    }
};

// The data file in layout 05 is rewritten; the converter's rule decides, read a chunk at a
// time as far as it needs (the whole file, for one in layout 05).
Verdict judge(void*, int fd, std::int64_t size, unsigned char* buffer, std::size_t room, RunResult& result) noexcept {
    Layout05Scanner scanner(size);
    const std::int64_t whole = scanner.result().records * static_cast<std::int64_t>(NEW_RECORD_SIZE);
    const auto chunk = static_cast<std::int64_t>(room / NEW_RECORD_SIZE * NEW_RECORD_SIZE);
    for (std::int64_t offset = 0; offset < whole && !scanner.settled();) {
        const auto want = static_cast<std::size_t>(std::min(whole - offset, chunk));
        const std::int64_t got = sys::read_full(fd, buffer, want, offset);
        if (got < 0) {
            fail(result, Step::read, data_file_name);
            return Verdict::failed;
        }
        if (static_cast<std::size_t>(got) < want) {
            fail(result, Step::shrank, data_file_name, 0);
            return Verdict::failed;
        }
        // The run's buffer is aligned for any record type.
        scanner.take(reinterpret_cast<const Layout05Record*>(buffer), want / NEW_RECORD_SIZE);
        offset += got;
    }
    const Layout05Scan scan = scanner.result();
    switch (scan.verdict) {
    case Layout05Verdict::converted: return Verdict::rewrite;
    // A file whose layout cannot be told is not rewritten either way.
    case Layout05Verdict::damaged:
    case Layout05Verdict::undecided: result.damage = scan; return Verdict::damaged;
    case Layout05Verdict::not_converted: break;
    }
    return Verdict::done_already;
}

// Whether the converter's backup, open as `fd` and `size` bytes long, is in layout 04 by the
// layout rule: at least one whole record, and not taken for the new layout. One the rule cannot
// tell is used too: a record is taken from it only where the data file holds that record's
// exact conversion, all 84 bytes of it.
bool old_layout(int fd, std::int64_t size, RunResult& result, bool& old) noexcept {
    Layout05Scanner scanner(size);
    Layout05Record records[64];
    for (std::int64_t offset = 0; !scanner.settled();) {
        const std::int64_t left = scanner.result().records * static_cast<std::int64_t>(NEW_RECORD_SIZE) - offset;
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, sizeof records));
        const std::int64_t got = sys::read_full(fd, records, want, offset);
        if (got < 0) return fail(result, Step::read, old_backup_file_name);
        if (static_cast<std::size_t>(got) < want) return fail(result, Step::shrank, old_backup_file_name, 0);
        scanner.take(records, want / NEW_RECORD_SIZE);
        offset += got;
    }
    old = size >= static_cast<std::int64_t>(OLD_RECORD_SIZE) && (scanner.result().verdict == Layout05Verdict::not_converted ||
                                                                 scanner.result().verdict == Layout05Verdict::undecided);
    return true;
}

// Opens the converter's backup and settles whether it is used. Its name is never followed:
// the backup the converter makes is a regular file, and a link there leads somewhere else.
bool begin(void* context, std::int64_t data_size, RunResult& result) noexcept {
    RollbackRun& run = *static_cast<RollbackRun*>(context);
    OldBackup& use = run.result->old_backup;
    const std::int64_t data_records = data_size / static_cast<std::int64_t>(NEW_RECORD_SIZE);
    run.rollback = Rollback(data_records, 0);
    run.old_backup = sys::open_retry(old_backup_file_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (run.old_backup < 0) {
        if (errno != ENOENT && errno != ELOOP) return fail(result, Step::open, old_backup_file_name);
        use = errno == ENOENT ? OldBackup::missing : OldBackup::not_regular;
        return true;
    }
    struct stat status {};
    if (sys::calls.fstat(run.old_backup, &status) != 0) return fail(result, Step::query_size, old_backup_file_name);
    bool old = false;
    if (S_ISREG(status.st_mode) && !old_layout(run.old_backup, status.st_size, result, old)) return false;
    if (!old) {
        use = S_ISREG(status.st_mode) ? OldBackup::not_old : OldBackup::not_regular;
        return true;
    }

    use = OldBackup::used;
    run.old_records = status.st_size / static_cast<std::int64_t>(OLD_RECORD_SIZE);
    run.old_tail_size = static_cast<std::size_t>(status.st_size % static_cast<std::int64_t>(OLD_RECORD_SIZE));
    const std::int64_t tail_at = run.old_records * static_cast<std::int64_t>(OLD_RECORD_SIZE);
    const std::int64_t got = sys::read_full(run.old_backup, run.old_tail, run.old_tail_size, tail_at);
    if (got < 0) return fail(result, Step::read, old_backup_file_name);
    if (static_cast<std::size_t>(got) < run.old_tail_size) return fail(result, Step::shrank, old_backup_file_name, 0);
    run.rollback = Rollback(data_records, run.old_records);
    return true;
}

bool transform(void* context, const unsigned char* from, std::size_t count, std::int64_t first, unsigned char* to,
               RunResult& result) noexcept {
    RollbackRun& run = *static_cast<RollbackRun*>(context);
    for (std::size_t done = 0; done < count;) {
        const std::size_t piece = std::min(PIECE_RECORDS, count - done);
        const std::size_t old = run.old_backup >= 0 ? run.rollback.backup_records_for(piece) : 0;
        if (old > 0) {
            const std::int64_t at = (first + static_cast<std::int64_t>(done)) * static_cast<std::int64_t>(OLD_RECORD_SIZE);
            const std::size_t want = old * OLD_RECORD_SIZE;
            const std::int64_t got = sys::read_full(run.old_backup, old_chunk, want, at);
            if (got < 0) return fail(result, Step::read, old_backup_file_name);
            if (static_cast<std::size_t>(got) < want) return fail(result, Step::shrank, old_backup_file_name, 0);
        }
        // The run's chunks are aligned for any record type, and the records stand in a row.
        const auto* data = reinterpret_cast<const Layout05Record*>(from + done * NEW_RECORD_SIZE);
        auto* into = reinterpret_cast<Layout04Record*>(to + done * OLD_RECORD_SIZE);
        run.rollback.take(data, old > 0 ? old_chunk : nullptr, piece, into);
        done += piece;
    }
    return true;
}

// Behind the last record: the backup's partial record, where the result is the backup.
std::size_t tail(void* context, const unsigned char*, std::size_t, unsigned char* to, std::size_t room) noexcept {
    RollbackRun& run = *static_cast<RollbackRun*>(context);
    if (!run.rollback.result_is_backup() || run.old_tail_size > room) return 0;
    std::memcpy(to, run.old_tail, run.old_tail_size);
    return run.old_tail_size;
}

}  // namespace

RollbackResult roll_back_file() noexcept {
    RollbackResult result;
    RollbackRun run;
    run.result = &result;
    RecordTransform rollback;
    rollback.from_size = NEW_RECORD_SIZE;
    rollback.to_size = OLD_RECORD_SIZE;
    rollback.judge = judge;
    rollback.begin = begin;
    rollback.transform = transform;
    rollback.tail = tail;
    rollback.context = &run;
    result.run = run_records(rollback);
    result.counts = run.rollback.counts();
    result.result_is_old_backup = result.run.outcome == Outcome::converted && run.rollback.result_is_backup() &&
                                  result.old_backup == OldBackup::used;
    return result;
}

}  // namespace converter
