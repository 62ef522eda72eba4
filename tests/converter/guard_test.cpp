// The run against what else happens in its directory: a second run, an application that
// writes the data file meanwhile, names planted where the run writes, another owner, and a
// file system without permission bits.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "converter/convert_file.h"
#include "converter/file_io.h"
#include "tests/converter/run_fixture.h"
#include "tests/converter/scratch.h"
#include "tests/support/child.h"

namespace {

using converter::Outcome;
using converter::Step;
using scratch::sample_file;
using scratch::status_of;

// At namespace scope because the lambdas below are used as plain function pointers, so they cannot
// capture and must reach it by name. It stays const: the tests compare against it after the run
// has changed the files.
const std::string old_file = sample_file(300, 5);

// Calls a hook once, the first time the run writes to or syncs its temporary file.
int temp_fd = -1;
// Null means that no hook is waiting. Since firing clears it, a test that set it can check for
// null after the run to prove that the hook was really reached.
void (*on_temp)() = nullptr;

// A descriptor other than the temporary file's passes through without effect, as does a call after
// the hook has fired.
void fire_on_temp(int fd) {
    if (fd != temp_fd || on_temp == nullptr) return;
    void (*hook)() = on_temp;
    // Cleared before the call, not after it, so that a hooked write or sync made by the hook
    // itself cannot start it a second time.
    on_temp = nullptr;
    hook();
}

// Call this after any reset of converter::sys::calls to real_calls(), which would drop these
// replacements. The order relative to setting on_temp does not matter, as long as both come before
// run().
void hook_temp_file() {
    temp_fd = -1;
    converter::sys::calls.open = [](const char* path, int flags, mode_t mode) {
        const int fd = ::open(path, flags, mode);
        // The comparison is with the bare name, so a temporary file opened by a path such as
        // store/VORKA.XYX is not noticed. If the open fails, temp_fd becomes -1 and no valid
        // descriptor matches it.
        if (std::strcmp(path, "VORKA.XYX") == 0) temp_fd = fd;
        return fd;
    };
    converter::sys::calls.write = [](int fd, const void* data, std::size_t size) {
        // Fires before the real write, so at the first write the hook acts while the temporary
        // file has not yet received those bytes.
        fire_on_temp(fd);
        return ::write(fd, data, size);
    };
    converter::sys::calls.fsync = [](int fd) {
        fire_on_temp(fd);
        return ::fsync(fd);
    };
}

// Filled in by the hook, which cannot capture a local variable.
child::Finished second_run;

TEST_F(ConvertFile, ASecondRunIsRefusedWhileTheFirstCompletes) {
    scratch::write_file("VORKA.DAT", old_file);
    second_run = {};
    // The hook returns only with the finished result of the second run, so the first run stands
    // still inside its own write or sync for that whole time and then carries on.
    on_temp = [] { second_run = child::run_piped({VORKA_BINARY}, {}, {}, "."); };
    hook_temp_file();

    const converter::RunResult first = run();
    EXPECT_EQ(on_temp, nullptr) << "the second run was never started";
    EXPECT_EQ(first.outcome, Outcome::converted);
    EXPECT_EQ(second_run.status, 1);
    // The byte 0x84 is the letter ä in the DOS code pages 437 and 850. The escape ends before the
    // n because n is not a hexadecimal digit; a following letter from a to f would be swallowed
    // into it.
    EXPECT_NE(second_run.output.find("Fehler: VORKA.DAT wird gerade von einer anderen Umstellung bearbeitet.\n"
                                     "Dieser Lauf hat nichts ver\x84ndert."),
              std::string::npos)
        << second_run.output;
    EXPECT_EQ(scratch::read_file("VORKA.DAT"), scratch::convert_slowly(old_file));
    EXPECT_EQ(scratch::read_file("VORKA.SIK"), old_file);
    // The exact listing also shows that neither run leaves a temporary file or a lock file behind.
    EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT VORKA.SIK");
}

TEST_F(ConvertFile, ALockedDirectoryStopsTheRunBeforeItTouchesAnything) {
    // The directory of the data file's name, and the one its link leads into.
    ASSERT_EQ(mkdir("store", 0755), 0);
    scratch::write_file("store/daten.04", old_file);
    ASSERT_EQ(symlink("store/daten.04", "VORKA.DAT"), 0);
    // Leftovers under the names the run uses. If it cleaned up or wrote before it held both locks,
    // one of these texts would be gone or different.
    scratch::write_file("VORKA.SIK", "an earlier backup");
    scratch::write_file("VORKA.SIK.NEU", "left by a run");
    scratch::write_file("store/VORKA.XYX", "left by a run");
    // In the second turn "." is free and only "store" is locked, so a run that locked just the
    // directory of the link would go ahead and fail the test.
    for (const char* locked : {".", "store"}) {
        SCOPED_TRACE(locked);
        // A flock lock belongs to the open file description, not to the process. The test can
        // therefore hold it through its own descriptor and still be in the way of a run in the
        // same process. Closing the descriptor releases it for the next turn.
        const int lock = ::open(locked, O_RDONLY | O_DIRECTORY);
        ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
        const converter::RunResult result = run();
        ::close(lock);
        EXPECT_EQ(result.outcome, Outcome::failed);
        EXPECT_EQ(result.step, Step::locked);
        EXPECT_EQ(scratch::read_file("store/daten.04"), old_file);
        EXPECT_EQ(scratch::read_file("VORKA.SIK"), "an earlier backup");
        EXPECT_EQ(scratch::read_file("VORKA.SIK.NEU"), "left by a run");
        EXPECT_EQ(scratch::read_file("store/VORKA.XYX"), "left by a run");
    }
}

// What the application does to the data file while the run converts it (the run held at its
// first write of the temporary file), and the step at which the run stops.
struct Change {
    const char* what;
    // Must return void, because the ASSERT macros return from the function they stand in. A failed
    // one ends just the change, and the test goes on to run its own checks.
    void (*make)();
    // The default serves the entries that alter, replace or remove the file; the entry that makes
    // a second name gives its own step.
    Step step = Step::changed;
};

// Rewrites record 2 in place and puts the modification time back: size and time as before.
void rewrite_keeping_the_time() {
    const int fd = ::open("VORKA.DAT", O_WRONLY);
    struct stat before {};
    // Must come before the write, which moves the modification time that is to be put back.
    ASSERT_EQ(::fstat(fd, &before), 0);
    ASSERT_EQ(::pwrite(fd, "X", 1, 72), 1);
    // The first element is the access time, left alone by UTIME_OMIT, and the second the
    // modification time. The change time cannot be set this way: the kernel moves it forward on
    // both the write and this call, so it still gives the rewrite away where the file system keeps
    // it.
    const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
}

const Change changes[] = {
    {"records appended",
     [] {
         const int fd = ::open("VORKA.DAT", O_WRONLY | O_APPEND);
         // The file grows by 144 bytes, so its size alone shows the change.
         ASSERT_EQ(::write(fd, old_file.data(), 144), 144);
         ::close(fd);
     }},
    {"a record rewritten in place",
     [] {
         const int fd = ::open("VORKA.DAT", O_WRONLY);
         ASSERT_EQ(::pwrite(fd, "X", 1, 72), 1);
         const timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};  // a clock tick apart for sure
         ASSERT_EQ(::futimens(fd, later), 0);
         ::close(fd);
     }},
    {"a record rewritten in place, the modification time put back", rewrite_keeping_the_time},
    {"replaced by another file",
     [] {
         // The same bytes and the same length under a new inode: comparing size or contents would
         // find nothing, so the run has to notice that the name now leads to a different file.
         scratch::write_file("neu", old_file);
         ASSERT_EQ(::rename("neu", "VORKA.DAT"), 0);
     }},
    {"removed", [] { ASSERT_EQ(::unlink("VORKA.DAT"), 0); }},
    // A linked backup would be the same file as the new name, which someone may write through.
    {"a second name made", [] { ASSERT_EQ(::link("VORKA.DAT", "ZWEITER.NAM"), 0); }, Step::second_name},
};

// Runs each of the six changes under each of the four settings, 24 runs in one directory. Each
// turn therefore writes its starting files anew and at the end removes the data file and the
// second name, without asserting, since either may be absent.
TEST_F(ConvertFile, ADataFileThatChangesDuringTheRunIsNotReplaced) {
    struct Setting {
        const char* what;
        bool linked;
        bool swaps;  // whether the file system can swap two names
    };
    const Setting settings[] = {
        {"backup linked", true, true},
        {"backup copied", false, true},
        {"backup linked, names not swapped", true, false},
        {"backup copied, names not swapped", false, false},
    };
    for (const Setting& setting : settings) {
        for (const Change& change : changes) {
            SCOPED_TRACE(testing::Message() << change.what << ", " << setting.what);
            scratch::write_file("VORKA.DAT", old_file);
            scratch::write_file("VORKA.SIK", "an earlier backup");
            // Drops what the turn before replaced. It has to stand ahead of the refusals and the
            // hook below, which build on the real calls.
            converter::sys::calls = converter::sys::real_calls();
            if (!setting.linked) scratch::refuse_all_ways();
            if (!setting.swaps) {
                // The comma expression sets errno first and then yields -1. EINVAL is what Linux
                // reports when a file system does not support exchanging two names.
                converter::sys::calls.exchange = [](const char*, const char*) { return errno = EINVAL, -1; };
            }
            on_temp = change.make;
            hook_temp_file();

            const converter::RunResult result = run();
            EXPECT_EQ(on_temp, nullptr) << "the change was never made";
            EXPECT_EQ(result.outcome, Outcome::failed);
            EXPECT_EQ(result.step, change.step);
            // The earlier backup has to survive a stopped run, whichever way the new one was being
            // made.
            EXPECT_EQ(scratch::read_file("VORKA.SIK"), "an earlier backup");
            EXPECT_FALSE(scratch::exists("VORKA.XYX"));
            EXPECT_FALSE(scratch::exists("VORKA.SIK.NEU"));
            // After "removed" the name may rightly be missing. Where it exists, it is compared
            // with the converted contents and not with old_file, because some of the changes have
            // altered the old bytes themselves.
            if (scratch::exists("VORKA.DAT")) {
                EXPECT_NE(scratch::read_file("VORKA.DAT"), scratch::convert_slowly(old_file));
            }
            ::unlink("VORKA.DAT");
            ::unlink("ZWEITER.NAM");
        }
    }
}

// On a file system that keeps no change time (and a program that puts the modification time
// back), only the watch on the data file sees a record rewritten in place.
TEST_F(ConvertFile, TheWatchSeesAWriteThatTheTimesMiss) {
    for (const bool linked : {true, false}) {
        SCOPED_TRACE(linked ? "backup linked" : "backup copied");
        scratch::write_file("VORKA.DAT", old_file);
        converter::sys::calls = converter::sys::real_calls();
        if (!linked) scratch::refuse_all_ways();
        converter::sys::calls.fstat = [](int fd, struct stat* status) {
            const int result = ::fstat(fd, status);
            // Blanks the change time and leaves the other fields real. The result and errno pass
            // through untouched, so a failing call still looks like one.
            status->st_ctim = {};
            return result;
        };
        // Blanked here as well as in fstat, so that a status taken by path and one taken by
        // descriptor agree on the change time. With only one of them blanked, an untouched file
        // could look changed.
        converter::sys::calls.stat = [](const char* path, struct stat* status) {
            const int result = ::stat(path, status);
            status->st_ctim = {};
            return result;
        };
        on_temp = rewrite_keeping_the_time;
        hook_temp_file();

        const converter::RunResult result = run();
        EXPECT_EQ(on_temp, nullptr) << "the change was never made";
        EXPECT_EQ(result.outcome, Outcome::failed);
        EXPECT_EQ(result.step, Step::changed);
        EXPECT_FALSE(scratch::exists("VORKA.SIK"));
        EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT");

        // Untouched, the same run converts: its own steps are not taken for a change.
        scratch::write_file("VORKA.DAT", old_file);
        // The hooks are still installed but on_temp is null by now, so nothing interferes, and the
        // change time stays hidden as before.
        EXPECT_EQ(run().outcome, Outcome::converted);
        // Compared inside EXPECT_TRUE so that a failure prints the short message instead of both
        // files.
        EXPECT_TRUE(scratch::read_file("VORKA.SIK") == old_file) << "backup differs";
        // The next turn expects no backup after its stopped run, so this one must not be left
        // over.
        ASSERT_EQ(unlink("VORKA.SIK"), 0);
    }
}

// What someone may have left under the backup's name in a shared directory.
struct Planted {
    const char* what;
    void (*plant)();
};
const Planted planted[] = {
    {"a link to another file", [] { ASSERT_EQ(symlink("fremd", "VORKA.SIK"), 0); }},
    {"a link to the temporary file", [] { ASSERT_EQ(symlink("VORKA.XYX", "VORKA.SIK"), 0); }},
    {"a FIFO", [] { ASSERT_EQ(mkfifo("VORKA.SIK", 0666), 0); }},
    {"another user's file open to all",
     [] {
         scratch::write_file("VORKA.SIK", "not the run's", 0666);
         // Only root may give a file away. For other users the planted file stays their own, and
         // the entry then tests just a file that already exists under the name.
         if (geteuid() == 0) {
             ASSERT_EQ(chown("VORKA.SIK", 65534, 65534), 0);
         }
     }},
};

TEST_F(ConvertFile, NeverWritesThroughWhatStandsUnderTheBackupsName) {
    // The mask belongs to the whole process, so the old value is kept and put back at the end.
    // Fixing it makes the modes independent of the shell that starts the tests.
    const mode_t mask = umask(022);
    for (const bool linked : {true, false}) {
        for (const Planted& p : planted) {
            SCOPED_TRACE(testing::Message() << p.what << (linked ? ", backup linked" : ", backup copied"));
            converter::sys::calls = converter::sys::real_calls();
            if (!linked) scratch::refuse_all_ways();
            scratch::write_file("VORKA.DAT", old_file, 0600);
            scratch::write_file("fremd", "someone else's");
            p.plant();

            alarm(30);  // a run that blocks on the FIFO ends the test program instead of hanging it
            const converter::RunResult result = run();
            // Without this the pending alarm would end the program during some later test.
            alarm(0);
            EXPECT_EQ(result.outcome, Outcome::converted);
            EXPECT_EQ(scratch::read_file("fremd"), "someone else's");
            EXPECT_EQ(scratch::read_file("VORKA.SIK"), old_file);
            // The right contents could also be read through a link or from a reused file. Type,
            // mode and owner together show a regular file of the run's own: 0600 comes from the
            // data file, and the mask 07777 cuts off the type bits.
            const struct stat backup = status_of("VORKA.SIK");
            EXPECT_TRUE(S_ISREG(backup.st_mode));
            EXPECT_EQ(backup.st_mode & 07777, 0600u);
            EXPECT_EQ(backup.st_uid, geteuid());
            EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT VORKA.SIK fremd");
            ASSERT_EQ(unlink("VORKA.SIK"), 0);
        }
    }
    umask(mask);
}

TEST_F(ConvertFile, ADirectoryUnderTheBackupsNameStopsTheRun) {
    scratch::write_file("VORKA.DAT", old_file);
    ASSERT_EQ(mkdir("VORKA.SIK", 0755), 0);
    const converter::RunResult result = run();
    EXPECT_EQ(result.outcome, Outcome::failed);
    // The error that rename gives when a file is to take the place of a directory.
    EXPECT_EQ(result.error, EISDIR);
    EXPECT_EQ(scratch::read_file("VORKA.DAT"), old_file);
    EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT VORKA.SIK");
}

TEST_F(ConvertFile, KeepsTheOwnerOfTheDataFile) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make files of another user";
    for (const bool linked : {true, false}) {
        SCOPED_TRACE(linked ? "backup linked" : "backup copied");
        converter::sys::calls = converter::sys::real_calls();
        if (!linked) scratch::refuse_all_ways();
        scratch::write_file("VORKA.DAT", old_file, 0640);
        // User and group differ, so mixing them up or keeping just one of the two fails the checks
        // below.
        ASSERT_EQ(chown("VORKA.DAT", 65534, 65533), 0);

        const converter::RunResult result = run();
        EXPECT_EQ(result.outcome, Outcome::converted);
        EXPECT_FALSE(result.owner_changed);
        // The converted file is a new one and needs its owner set. A linked backup is the old file
        // itself and brings its owner along, while a copied one has to be given it.
        for (const char* file : {"VORKA.DAT", "VORKA.SIK"}) {
            EXPECT_EQ(status_of(file).st_uid, 65534u) << file;
            EXPECT_EQ(status_of(file).st_gid, 65533u) << file;
        }
        EXPECT_EQ(status_of("VORKA.DAT").st_mode & 07777, 0640u);
        ASSERT_EQ(unlink("VORKA.SIK"), 0);
    }
}

TEST_F(ConvertFile, GoesOnWhereTheOwnerCannotBeKept) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make files of another user";
    scratch::write_file("VORKA.DAT", old_file);
    ASSERT_EQ(chown("VORKA.DAT", 65534, 65534), 0);
    // Root's real call would succeed, so the refusal is simulated. The foreign owner set above is
    // still needed, as otherwise there would be no owner to lose.
    converter::sys::calls.fchown = [](int, uid_t, gid_t) { return errno = EPERM, -1; };
    const converter::RunResult result = run();
    EXPECT_EQ(result.outcome, Outcome::converted);
    EXPECT_TRUE(result.owner_changed);
    EXPECT_EQ(scratch::read_file("VORKA.DAT"), scratch::convert_slowly(old_file));
}

// A link is followed if it belongs to the user who runs the conversion, here 0, or to the owner of
// the file it leads to. With link owner 65534 and file owner 65533 neither holds, so the run
// stops; with 65534 for both it goes on.
TEST_F(ConvertFile, FollowsALinkOnlyWhereItsMakerMayReplaceTheFileItLeadsTo) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make links of another user";
    struct Case {
        const char* what;
        uid_t link_owner;
        uid_t file_owner;
        bool followed;
    };
    const Case cases[] = {
        {"planted by another user, to a file of the user who runs the conversion", 65534, 0, false},
        {"planted by another user, to a file of a third", 65534, 65533, false},
        {"made by the file's owner", 65534, 65534, true},
        {"made by the user who runs the conversion", 0, 65534, true},
    };
    ASSERT_EQ(mkdir("store", 0755), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch::write_file("store/daten.04", old_file);
        ASSERT_EQ(chown("store/daten.04", c.file_owner, c.file_owner), 0);
        ASSERT_EQ(symlink("store/daten.04", "VORKA.DAT"), 0);
        // Changes the link itself. A plain chown would follow it and overwrite the file's owner
        // set two lines above.
        ASSERT_EQ(lchown("VORKA.DAT", c.link_owner, c.link_owner), 0);

        const converter::RunResult result = run();
        if (c.followed) {
            EXPECT_EQ(result.outcome, Outcome::converted);
            EXPECT_EQ(scratch::read_file("store/daten.04"), scratch::convert_slowly(old_file));
        } else {
            EXPECT_EQ(result.outcome, Outcome::failed);
            EXPECT_EQ(result.step, Step::untrusted_link);
            EXPECT_EQ(scratch::read_file("store/daten.04"), old_file);
            EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT store");
            EXPECT_EQ(scratch::listing("store"), "daten.04");
        }
        ::unlink("VORKA.SIK");
        // Removes the name, not the file it leads to; the next turn could not make its link while
        // the name is taken.
        ASSERT_EQ(unlink("VORKA.DAT"), 0);
    }
}

// Read by the replaced fchmod at the time of the call, so one replacement before the loop serves
// all three errors.
int mode_error = 0;

TEST_F(ConvertFile, GoesOnOnAFileSystemWithoutPermissionBits) {
    converter::sys::calls.fchmod = [](int, mode_t) { return errno = mode_error, -1; };
    // Different ways in which a system may refuse to set a mode: the call is missing, the
    // operation is not supported, or it is not permitted. None of them may stop the conversion.
    for (const int error : {ENOSYS, EOPNOTSUPP, EPERM}) {
        SCOPED_TRACE(std::strerror(error));
        mode_error = error;
        scratch::write_file("VORKA.DAT", old_file);
        EXPECT_EQ(run().outcome, Outcome::converted);
        EXPECT_EQ(scratch::read_file("VORKA.DAT"), scratch::convert_slowly(old_file));
        EXPECT_EQ(scratch::read_file("VORKA.SIK"), old_file);
    }
}

}  // namespace
