// Every file operation of the run made to fail in turn: the data file must come through
// each failure byte for byte, the temporary file must be gone, and the user must be told
// which file failed and why.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "console/output.h"
#include "converter/convert_file.h"
#include "converter/file_io.h"
#include "converter/records.h"
#include "converter/screen.h"
#include "samples/sample_data.h"
#include "tests/converter/scratch.h"
#include "tests/support/fake_terminal.h"

namespace {

using converter::Outcome;
using converter::Step;

// Each kind is recorded with one file: rename and exchange with the first name, link with the new
// name, clone and copy_file_range with the file written to. fchown, realpath, inotify and the
// remaining attribute calls go straight to the system, so no Fault can hit them and the trace does
// not show them.
enum class Call {
    open, pread, write, fsync, close, rename, exchange, unlink, stat, lstat, fstat, fchmod, fallocate,
    link, clone, copy_file_range, flock, flistxattr,
    start_writeback,  // sync_file_range with SYNC_FILE_RANGE_WRITE
    wait_writeback,   // sync_file_range with SYNC_FILE_RANGE_WAIT_BEFORE
};

// The one call that fails: the n-th call of a kind on a file (by its name; "." is the
// directory), with this errno.
struct Fault {
    Call call;
    std::string file;
    // Counts from 1. The 0 of an empty Fault is never met, because seen is raised before it is
    // compared.
    int occurrence;
    int error;
};

Fault fault;
// Counts only calls that match the fault's kind and file. Setting a new fault does not reset it,
// so a test that injects one fault per round has to put it back to 0 each time.
int seen = 0;
// Every call the run made, with the file it worked on, in order.
std::vector<std::pair<Call, std::string>> trace;
std::map<int, std::string> names;  // open descriptors and the names they were opened by
std::map<std::string, int> closes;  // close calls per name
// The way the backup is to be made: the cheaper ways are refused as a file system without
// them would (a clone is refused by this machine's file system already where it has none).
converter::Backup way = converter::Backup::linked;

// A path with directories and the bare name give the same result, so a fault or a trace entry is
// found however the run spells the file. A name without a slash is returned as it is.
std::string base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}

// Records the call first, so the trace holds the failing call too. Only a call of the right kind
// on the right file gets as far as raising seen. With occurrence 2 the first match passes, the
// second fails and a third passes again, so clean-up after the fault works normally.
bool strikes(Call call, const std::string& file) {
    trace.emplace_back(call, file);
    if (call != fault.call || file != fault.file || ++seen != fault.occurrence) return false;
    errno = fault.error;
    return true;
}

// Looks before it uses names[fd], which would insert an empty name for an unknown descriptor and
// make it look left open.
bool strikes(Call call, int fd) { return strikes(call, names.count(fd) ? names[fd] : std::string("?")); }

// Filled by position, so the entries must stand in the order of the members of Calls. An entry
// that can be made to fail asks strikes first and then returns -1 without making the system call;
// close is the exception and makes it either way.
const converter::sys::Calls faulty{
    [](const char* path, int flags, mode_t mode) {
        if (strikes(Call::open, base_name(path))) return -1;
        const int fd = ::open(path, flags, mode);
        if (fd >= 0) names[fd] = base_name(path);
        return fd;
    },
    [](int fd, void* data, std::size_t size, off_t offset) -> ssize_t {
        return strikes(Call::pread, fd) ? -1 : ::pread(fd, data, size, offset);
    },
    [](int fd, const void* data, std::size_t size) -> ssize_t {
        return strikes(Call::write, fd) ? -1 : ::write(fd, data, size);
    },
    [](int fd) { return strikes(Call::fsync, fd) ? -1 : ::fsync(fd); },
    [](int fd) {
        const bool fails = strikes(Call::close, fd);
        // Saved because the map operations and the real close may change errno, and the caller has
        // to see the fault's. strikes is asked before the name is erased, since it looks the
        // descriptor up.
        const int error = errno;
        ++closes[names[fd]];
        names.erase(fd);
        const int result = ::close(fd);  // a failed close releases the descriptor all the same
        errno = error;
        return fails ? -1 : result;
    },
    [](const char* from, const char* to) { return strikes(Call::rename, base_name(from)) ? -1 : ::rename(from, to); },
    [](const char* a, const char* b) {
        return strikes(Call::exchange, base_name(a)) ? -1 : converter::sys::real_calls().exchange(a, b);
    },
    [](const char* path) { return strikes(Call::unlink, base_name(path)) ? -1 : ::unlink(path); },
    [](const char* path, struct stat* status) { return strikes(Call::stat, base_name(path)) ? -1 : ::stat(path, status); },
    [](const char* path, struct stat* status) {
        return strikes(Call::lstat, base_name(path)) ? -1 : ::lstat(path, status);
    },
    [](int fd, struct stat* status) { return strikes(Call::fstat, fd) ? -1 : ::fstat(fd, status); },
    [](int fd, mode_t mode) { return strikes(Call::fchmod, fd) ? -1 : ::fchmod(fd, mode); },
    ::fchown,
    [](int fd, int operation) { return strikes(Call::flock, fd) ? -1 : ::flock(fd, operation); },
    ::realpath,
    [](int fd, int mode, off_t offset, off_t size) {
        return strikes(Call::fallocate, fd) ? -1 : ::fallocate(fd, mode, offset, size);
    },
    [](int fd, off_t offset, off_t size, unsigned flags) {
        const Call call = (flags & SYNC_FILE_RANGE_WAIT_BEFORE) != 0 ? Call::wait_writeback : Call::start_writeback;
        return strikes(call, fd) ? -1 : converter::sys::real_calls().sync_file_range(fd, offset, size, flags);
    },
    [](const char* from, const char* to) {
        if (strikes(Call::link, base_name(to))) return -1;
        // Relies on the enumerators of Backup going from the cheapest way to the dearest: linked,
        // cloned, copied_in_kernel, copied. The fault is asked first, so it is counted even where
        // the way is refused anyway.
        if (way > converter::Backup::linked) return errno = EXDEV, -1;
        return ::link(from, to);
    },
    [](int to, int from) {
        if (strikes(Call::clone, to)) return -1;
        if (way > converter::Backup::cloned) return errno = EOPNOTSUPP, -1;
        return converter::sys::real_calls().clone(to, from);
    },
    [](int from, off_t* from_offset, int to, off_t* to_offset, std::size_t size, unsigned flags) -> ssize_t {
        if (strikes(Call::copy_file_range, to)) return -1;
        // Refused for Backup::copied only. The run then reads and writes the backup itself, which
        // makes the write faults on VORKA.SIK.NEU reachable.
        if (way > converter::Backup::copied_in_kernel) return errno = EXDEV, -1;
        return ::copy_file_range(from, from_offset, to, to_offset, size, flags);
    },
    [](int fd, char* list, std::size_t size) -> ssize_t {
        return strikes(Call::flistxattr, fd) ? -1 : ::flistxattr(fd, list, size);
    },
    ::fgetxattr,
    ::fsetxattr,
    ::fremovexattr,
    ::inotify_init1,
    [](int fd, const char* path, std::uint32_t mask) { return ::inotify_add_watch(fd, path, mask); },
};

// More than one chunk of records and a partial record, so that reads and writes fail in the
// middle of the file too.
std::string old_file() {
    // 20000 x 72 + 4 = 1,440,004 bytes. The new file has 20000 x 84 = 1,680,000, as the four bytes
    // of Rest are left out.
    std::vector<converter::Layout04Record> records(20000);
    sample::records(0, records.size(), records.data());
    return std::string(reinterpret_cast<const char*>(records.data()), records.size() * 72) + "Rest";
}

// The suites below share this fixture, most of them by an alias. It sets the converter's globals,
// which outlive a test: file names, record buffer, system calls and writeback window.
class InjectedFault : public WithFakeTerminal {
protected:
    void SetUp() override {
        WithFakeTerminal::SetUp();
        std::strcpy(converter::data_file_name, "VORKA.DAT");
        std::strcpy(converter::backup_file_name, "VORKA.SIK");
        std::strcpy(converter::temp_file_name, "VORKA.XYX");
        // Text left in the buffer by an earlier run would show behind the terminators of shorter
        // texts. Tests that convert several times in a loop reset it as well.
        converter::new_record = {};
        fault = {};  // no call fails unless the test says so
        seen = 0;
        trace.clear();
        names.clear();
        closes.clear();
        converter::sys::calls = faulty;
        // Each file's writeback is waited for a chunk or so behind its writes.
        converter::writeback_window = std::int64_t{1} << 20;
        way = converter::Backup::linked;
        data = old_file();
        scratch::write_file("VORKA.DAT", data);
        scratch::write_file("VORKA.SIK", earlier_backup);
    }
    void TearDown() override {
        converter::sys::calls = converter::sys::real_calls();
        // Back to 64 MiB. The tests need the 1 MiB of SetUp: files of 1.4 and 1.7 million bytes
        // would be finished before the larger window made the run wait for any writeback.
        converter::writeback_window = std::int64_t{64} << 20;
        WithFakeTerminal::TearDown();
    }

    scratch::Directory dir;
    std::string data;
    const std::string earlier_backup = "from an earlier run";
};

struct FailingStep {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    converter::Backup way;
    Fault fault;
    Step step;
    // Can differ from the file of the fault. A fault on the directory is told as VORKA.DAT or
    // VORKA.SIK, and the sync of a linked backup fails on the descriptor of VORKA.DAT but is told
    // as VORKA.SIK.
    const char* file;  // as the result names it
};

class EachStep : public InjectedFault, public testing::WithParamInterface<FailingStep> {};

TEST_P(EachStep, LeavesTheDataFileAndTheEarlierBackupAsTheyWere) {
    fault = GetParam().fault;
    way = GetParam().way;
    const converter::RunResult result = converter::convert_file();

    // At least and not exactly, since calls after the failure may match the kind and file of the
    // fault again.
    EXPECT_GE(seen, fault.occurrence) << "the fault was never reached";
    EXPECT_EQ(result.outcome, Outcome::failed);
    EXPECT_EQ(result.step, GetParam().step);
    EXPECT_STREQ(result.file, GetParam().file);
    // Clean-up makes system calls of its own, and their errno must not take the place of the first
    // failure's.
    EXPECT_EQ(result.error, fault.error);
    EXPECT_TRUE(scratch::read_file("VORKA.DAT") == data) << "the data file changed";
    EXPECT_EQ(scratch::read_file("VORKA.SIK"), earlier_backup);
    EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT VORKA.SIK");
    // The message is evaluated only when the check fails, so names.begin() is never dereferenced
    // on an empty map.
    EXPECT_TRUE(names.empty()) << names.size() << " descriptors left open, e.g. " << names.begin()->second;

    // The user is told which file and the system's reason, and the program ends with 1.
    EXPECT_EQ(converter::report_result(result), 1);
    console::detail::flush();
    const std::string shown = fake_terminal::output();
    EXPECT_NE(shown.find(GetParam().file), std::string::npos) << shown;
    EXPECT_NE(shown.find(converter::reason(fault.error)), std::string::npos) << shown;
    EXPECT_NE(shown.find("VORKA.DAT ist unver\x84ndert."), std::string::npos) << shown;
}

using converter::Backup;
// The way in each row is one that leads the run to the call. The number counts calls of that kind
// on that name: the directory is opened first for the lock and then to be synced, while its first
// close is the sync's, as the lock is held longer. Rows that fail once the backup has its name
// also need the swap undone, or the earlier backup would be lost.
const FailingStep failing_steps[] = {
    {"OpenDirectoryToLock", Backup::linked, {Call::open, ".", 1, EACCES}, Step::lock, "VORKA.DAT"},
    {"Lock", Backup::linked, {Call::flock, ".", 1, EIO}, Step::lock, "VORKA.DAT"},
    {"StatDirectoryToLock", Backup::linked, {Call::stat, ".", 1, EIO}, Step::lock, "VORKA.DAT"},
    {"StatData", Backup::linked, {Call::stat, "VORKA.DAT", 1, EACCES}, Step::query_size, "VORKA.DAT"},
    {"LstatData", Backup::linked, {Call::lstat, "VORKA.DAT", 1, EIO}, Step::query_size, "VORKA.DAT"},
    {"OpenData", Backup::linked, {Call::open, "VORKA.DAT", 1, EACCES}, Step::open, "VORKA.DAT"},
    {"FstatData", Backup::linked, {Call::fstat, "VORKA.DAT", 1, EIO}, Step::query_size, "VORKA.DAT"},
    {"ReadFirstChunk", Backup::linked, {Call::pread, "VORKA.DAT", 1, EIO}, Step::read, "VORKA.DAT"},
    // The first read is the check for the new layout's; the conversion reads two chunks.
    {"ReadFirstChunkToConvert", Backup::linked, {Call::pread, "VORKA.DAT", 2, EIO}, Step::read, "VORKA.DAT"},
    {"ReadSecondChunk", Backup::linked, {Call::pread, "VORKA.DAT", 3, EIO}, Step::read, "VORKA.DAT"},
    {"CloseData", Backup::linked, {Call::close, "VORKA.DAT", 1, EIO}, Step::close, "VORKA.DAT"},
    {"LookForLeftoverTemp", Backup::linked, {Call::lstat, "VORKA.XYX", 1, EACCES}, Step::create, "VORKA.XYX"},
    {"LookForLeftoverStaged", Backup::linked, {Call::lstat, "VORKA.SIK.NEU", 1, EACCES}, Step::create, "VORKA.SIK.NEU"},
    {"CreateTemp", Backup::linked, {Call::open, "VORKA.XYX", 1, ENOSPC}, Step::create, "VORKA.XYX"},
    {"SetTempMode", Backup::linked, {Call::fchmod, "VORKA.XYX", 1, EIO}, Step::set_mode, "VORKA.XYX"},
    {"ListAttributes", Backup::linked, {Call::flistxattr, "VORKA.DAT", 1, EIO}, Step::read, "VORKA.DAT"},
    {"NoSpaceForTemp", Backup::linked, {Call::fallocate, "VORKA.XYX", 1, ENOSPC}, Step::create, "VORKA.XYX"},
    {"LookForEarlierBackup", Backup::linked, {Call::lstat, "VORKA.SIK", 1, EACCES}, Step::create, "VORKA.SIK"},
    {"Link", Backup::linked, {Call::link, "VORKA.SIK.NEU", 1, EACCES}, Step::link, "VORKA.SIK"},
    {"SyncLinkedBackup", Backup::linked, {Call::fsync, "VORKA.DAT", 1, EIO}, Step::sync, "VORKA.SIK"},
    {"CreateStagedBackup", Backup::cloned, {Call::open, "VORKA.SIK.NEU", 1, EROFS}, Step::create, "VORKA.SIK.NEU"},
    {"Clone", Backup::cloned, {Call::clone, "VORKA.SIK.NEU", 1, EIO}, Step::clone, "VORKA.SIK.NEU"},
    {"CopyInKernel", Backup::copied_in_kernel, {Call::copy_file_range, "VORKA.SIK.NEU", 1, ENOSPC}, Step::copy,
     "VORKA.SIK.NEU"},
    {"SyncCopiedBackup", Backup::copied_in_kernel, {Call::fsync, "VORKA.SIK.NEU", 1, EIO}, Step::sync,
     "VORKA.SIK.NEU"},
    {"NoSpaceForBackup", Backup::copied, {Call::fallocate, "VORKA.SIK.NEU", 1, ENOSPC}, Step::create, "VORKA.SIK.NEU"},
    {"WriteBackupFirstChunk", Backup::copied, {Call::write, "VORKA.SIK.NEU", 1, ENOSPC}, Step::write, "VORKA.SIK.NEU"},
    {"WriteBackupLastChunk", Backup::copied, {Call::write, "VORKA.SIK.NEU", 2, EDQUOT}, Step::write, "VORKA.SIK.NEU"},
    {"SyncWrittenBackup", Backup::copied, {Call::fsync, "VORKA.SIK.NEU", 1, EIO}, Step::sync, "VORKA.SIK.NEU"},
    {"CloseBackup", Backup::copied, {Call::close, "VORKA.SIK.NEU", 1, EIO}, Step::close, "VORKA.SIK.NEU"},
    {"WriteTempFirstChunk", Backup::linked, {Call::write, "VORKA.XYX", 1, ENOSPC}, Step::write, "VORKA.XYX"},
    {"WriteTempLastChunk", Backup::linked, {Call::write, "VORKA.XYX", 2, EFBIG}, Step::write, "VORKA.XYX"},
    // A write the disk failed is reported once, to the call that asks about its range (the
    // final fsync would then return 0): at the start of a range's writeback or while waiting.
    {"StartTempWritebackFirstChunk", Backup::linked, {Call::start_writeback, "VORKA.XYX", 1, EIO}, Step::sync,
     "VORKA.XYX"},
    {"StartTempWritebackLastChunk", Backup::linked, {Call::start_writeback, "VORKA.XYX", 2, ENOSPC}, Step::sync,
     "VORKA.XYX"},
    {"WaitForTempWriteback", Backup::linked, {Call::wait_writeback, "VORKA.XYX", 1, EIO}, Step::sync, "VORKA.XYX"},
    {"StartBackupWriteback", Backup::copied, {Call::start_writeback, "VORKA.SIK.NEU", 1, ENOSPC}, Step::sync,
     "VORKA.SIK.NEU"},
    {"WaitForBackupWriteback", Backup::copied, {Call::wait_writeback, "VORKA.SIK.NEU", 1, EIO}, Step::sync,
     "VORKA.SIK.NEU"},
    {"SyncTemp", Backup::linked, {Call::fsync, "VORKA.XYX", 1, EIO}, Step::sync, "VORKA.XYX"},
    {"CloseTemp", Backup::linked, {Call::close, "VORKA.XYX", 1, EIO}, Step::close, "VORKA.XYX"},
    {"NameBackup", Backup::linked, {Call::exchange, "VORKA.SIK.NEU", 1, EIO}, Step::replace_backup, "VORKA.SIK"},
    // After the backup took its name: the earlier one is swapped back.
    {"OpenDirectory", Backup::linked, {Call::open, ".", 2, EMFILE}, Step::sync_directory, "VORKA.SIK"},
    {"SyncDirectory", Backup::copied, {Call::fsync, ".", 1, EIO}, Step::sync_directory, "VORKA.SIK"},
    {"CloseDirectory", Backup::linked, {Call::close, ".", 1, EIO}, Step::sync_directory, "VORKA.SIK"},
    {"Rename", Backup::linked, {Call::rename, "VORKA.XYX", 1, EXDEV}, Step::rename, "VORKA.XYX"},
};
INSTANTIATE_TEST_SUITE_P(Run, EachStep, testing::ValuesIn(failing_steps),
                         [](const testing::TestParamInfo<FailingStep>& row) { return std::string(row.param.name); });

using AfterTheRename = InjectedFault;

// The first directory sync follows the naming of the backup, the second the rename. By then
// VORKA.DAT is converted, so the outcome is not_durable instead of failed, and both the new file
// and the full backup stay in place.
TEST_F(AfterTheRename, ALastDirectorySyncThatFailsIsToldHonestly) {
    fault = {Call::fsync, ".", 2, EIO};
    const converter::RunResult result = converter::convert_file();
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(result.outcome, Outcome::not_durable);
    EXPECT_EQ(result.error, EIO);
    EXPECT_TRUE(scratch::read_file("VORKA.DAT") == scratch::convert_slowly(data)) << "not converted";
    EXPECT_TRUE(scratch::read_file("VORKA.SIK") == data) << "backup incomplete";
    EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT VORKA.SIK");

    EXPECT_EQ(converter::report_result(result), 1);
    console::detail::flush();
    // Unlike the failures above, this text must not claim that VORKA.DAT is unchanged, so it is
    // compared whole.
    EXPECT_EQ(fake_terminal::output(),
              "\x1b[1;31;40mFehler: Das Verzeichnis von VORKA.DAT konnte nach dem Ersetzen nicht\n"
              "auf die Platte geschrieben werden: Ein-/Ausgabefehler.\n"
              "Ob VORKA.DAT auf der Platte schon umgestellt ist, ist ungewiss. Starten Sie die\n"
              "Umstellung erneut: sie stellt die Datei fertig um oder findet sie umgestellt.");

    // What the message promises: a second run finds the file converted (or would complete it).
    fault = {};
    EXPECT_EQ(converter::convert_file().outcome, Outcome::already_converted);
    EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT VORKA.SIK");
}

// Where `call` on `file` was first made at or after `from` in the trace; npos when never.
std::size_t position(Call call, const std::string& file, std::size_t from = 0) {
    // A start of npos, the result of an earlier search that found nothing, skips the loop and
    // gives npos again, so searches can be nested without a check.
    for (std::size_t i = from; i < trace.size(); ++i) {
        if (trace[i] == std::pair(call, file)) return i;
    }
    return std::string::npos;
}

std::size_t last_position(Call call, const std::string& file) {
    std::size_t last = std::string::npos;
    for (std::size_t at = position(call, file); at != std::string::npos; at = position(call, file, at + 1)) last = at;
    return last;
}

using Durability = InjectedFault;

// The rename takes the old records away from VORKA.DAT. The backup's bytes, its directory entry
// and the new file's bytes must be on the disk by then, or a power cut could leave neither layout
// complete.
TEST_F(Durability, EverythingReachesTheDiskBeforeTheRenameAndTheDirectoryAfterIt) {
    for (const converter::Backup backup : {Backup::linked, Backup::copied_in_kernel, Backup::copied}) {
        SCOPED_TRACE(static_cast<int>(backup));
        // The round before converted the file, so it is written anew; otherwise the run would find
        // nothing to do.
        scratch::write_file("VORKA.DAT", data);
        scratch::write_file("VORKA.SIK", earlier_backup);
        trace.clear();
        way = backup;
        converter::new_record = {};
        ASSERT_EQ(converter::convert_file().outcome, Outcome::converted);

        // The backup's inode: the data file's own where the backup is a second name of it.
        const std::string backup_inode = backup == Backup::linked ? "VORKA.DAT" : "VORKA.SIK.NEU";
        const std::size_t backup_synced = position(Call::fsync, backup_inode);
        const std::size_t named = position(Call::exchange, "VORKA.SIK.NEU");
        const std::size_t entry_synced = position(Call::fsync, ".", named);
        const std::size_t temp_synced = position(Call::fsync, "VORKA.XYX");
        const std::size_t renamed = position(Call::rename, "VORKA.XYX");
        // npos is the largest size_t, so a missing call on the left side fails its check. On the
        // right side it would pass, but each of these calls also stands on a left side, except the
        // rename: if that is missing, the last search starts at npos and finds nothing.
        EXPECT_LT(backup_synced, named);
        EXPECT_LT(named, entry_synced);
        EXPECT_LT(entry_synced, renamed);
        EXPECT_LT(last_position(Call::write, "VORKA.XYX"), temp_synced);
        EXPECT_LT(temp_synced, renamed);
        if (backup == Backup::copied) {
            EXPECT_LT(last_position(Call::write, "VORKA.SIK.NEU"), backup_synced);
        }
        EXPECT_NE(position(Call::fsync, ".", renamed), std::string::npos) << "the rename never reached the disk";
    }
}

// Swapping back changes the directory once more, so it has to be synced again, or a power cut
// could undo it.
TEST_F(Durability, AnEarlierBackupSwappedBackIsOnTheDiskAgain) {
    fault = {Call::rename, "VORKA.XYX", 1, EIO};
    ASSERT_EQ(converter::convert_file().outcome, Outcome::failed);
    // The first exchange gave the new backup its name. The one wanted here comes after the failed
    // rename, so the search starts there.
    const std::size_t swapped_back = position(Call::exchange, "VORKA.SIK.NEU", position(Call::rename, "VORKA.XYX"));
    ASSERT_NE(swapped_back, std::string::npos);
    EXPECT_NE(position(Call::fsync, ".", swapped_back), std::string::npos);
    EXPECT_EQ(scratch::read_file("VORKA.SIK"), earlier_backup);
}

using Leftover = InjectedFault;

// A run that cannot clear the names it needs has to stop before it changes anything; the data
// file, the earlier backup and the leftover itself stay.
TEST_F(Leftover, ALeftoverThatCannotBeRemovedStopsTheRun) {
    for (const char* file : {"VORKA.XYX", "VORKA.SIK.NEU"}) {
        SCOPED_TRACE(file);
        scratch::write_file(file, "left by an earlier run");
        seen = 0;
        fault = {Call::unlink, file, 1, EPERM};
        const converter::RunResult result = converter::convert_file();
        EXPECT_EQ(result.outcome, Outcome::failed);
        EXPECT_EQ(result.step, Step::remove);
        EXPECT_EQ(result.error, EPERM);
        EXPECT_TRUE(scratch::read_file("VORKA.DAT") == data) << "the data file changed";
        EXPECT_EQ(scratch::read_file("VORKA.SIK"), earlier_backup);
        EXPECT_EQ(scratch::read_file(file), "left by an earlier run");
        // Goes to the system directly and not through sys::calls, so the fault cannot hit it.
        ASSERT_EQ(unlink(file), 0);
    }
}

using Interrupted = InjectedFault;

// On Linux a close interrupted by a signal has released the descriptor all the same. Closing the
// number again could hit another file opened since, so EINTR counts as success and no second call
// may follow.
TEST_F(Interrupted, CloseIsNeitherRetriedNorAFailure) {
    // A linked backup has no descriptor of its own; only a copied one gets VORKA.SIK.NEU opened
    // and closed.
    way = converter::Backup::copied;
    for (const char* file : {"VORKA.DAT", "VORKA.SIK.NEU", "VORKA.XYX", "."}) {
        SCOPED_TRACE(file);
        scratch::write_file("VORKA.DAT", data);
        seen = 0;
        closes.clear();
        fault = {Call::close, file, 1, EINTR};
        converter::new_record = {};
        EXPECT_EQ(converter::convert_file().outcome, Outcome::converted);
        // "." is locked, and synced before and after the rename.
        EXPECT_EQ(closes[file], std::string(file) == "." ? 3 : 1);
        EXPECT_TRUE(scratch::read_file("VORKA.DAT") == scratch::convert_slowly(data)) << "not converted";
    }
}

using Unsupported = InjectedFault;

// EOPNOTSUPP only means that no space is set aside in advance, and the run goes on. ENOSPC from
// the same call ends it, as the NoSpace rows above show.
TEST_F(Unsupported, AFileSystemThatCannotReserveSpaceIsNoFailure) {
    way = converter::Backup::copied;
    for (const char* file : {"VORKA.SIK.NEU", "VORKA.XYX"}) {
        SCOPED_TRACE(file);
        scratch::write_file("VORKA.DAT", data);
        seen = 0;
        fault = {Call::fallocate, file, 1, EOPNOTSUPP};
        converter::new_record = {};
        EXPECT_EQ(converter::convert_file().outcome, Outcome::converted);
        EXPECT_EQ(seen, 1);
        EXPECT_TRUE(scratch::read_file("VORKA.DAT") == scratch::convert_slowly(data)) << "not converted";
    }
}

// sync_file_range refused as unsupported turns the early writeback off, for that file only:
// no more calls on it, and the run converts.
TEST_F(Unsupported, AFileSystemWithoutEarlyWritebackIsNoFailure) {
    // The run has to write both files itself, so that each has a writeback to refuse.
    way = converter::Backup::copied;
    for (const int error : {EINVAL, ENOSYS, EOPNOTSUPP, ESPIPE}) {
        for (const char* file : {"VORKA.SIK.NEU", "VORKA.XYX"}) {
            SCOPED_TRACE(testing::Message() << file << ", " << std::strerror(error));
            scratch::write_file("VORKA.DAT", data);
            seen = 0;
            trace.clear();
            fault = {Call::start_writeback, file, 1, error};
            converter::new_record = {};
            EXPECT_EQ(converter::convert_file().outcome, Outcome::converted);
            EXPECT_EQ(seen, 1);
            EXPECT_EQ(position(Call::wait_writeback, file), std::string::npos);
            // The other file still waits for its writeback, which shows that the refusal is
            // remembered for each file separately.
            const std::string other = std::string(file) == "VORKA.XYX" ? "VORKA.SIK.NEU" : "VORKA.XYX";
            EXPECT_NE(position(Call::wait_writeback, other), std::string::npos);
            EXPECT_TRUE(scratch::read_file("VORKA.DAT") == scratch::convert_slowly(data)) << "not converted";
        }
    }
}

// EINVAL and ENOSYS say that names cannot be swapped here, unlike the EIO of the NameBackup row,
// which ends the run. The new backup then takes the name without a swap, and the earlier one is
// not kept under another name.
TEST_F(Unsupported, AFileSystemThatCannotSwapNamesReplacesTheEarlierBackup) {
    for (const int error : {EINVAL, ENOSYS}) {
        SCOPED_TRACE(std::strerror(error));
        scratch::write_file("VORKA.DAT", data);
        // The round before replaced it, and there must be an earlier backup for the swap to be
        // tried on.
        scratch::write_file("VORKA.SIK", earlier_backup);
        seen = 0;
        fault = {Call::exchange, "VORKA.SIK.NEU", 1, error};
        converter::new_record = {};
        EXPECT_EQ(converter::convert_file().outcome, Outcome::converted);
        EXPECT_EQ(seen, 1);
        EXPECT_TRUE(scratch::read_file("VORKA.SIK") == data) << "backup differs";
        EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT VORKA.SIK");
    }
}

}  // namespace
