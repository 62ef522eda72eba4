// The run's units on their own, without the run: the change guard, the rights of a new file,
// the directory lock and the writeback, each against its rule.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "converter/changes.h"
#include "converter/file_io.h"
#include "converter/lock.h"
#include "converter/names.h"
#include "converter/rights.h"
#include "converter/writeback.h"
#include "tests/converter/run_fixture.h"
#include "tests/converter/scratch.h"
#include "tests/support/child.h"

namespace {

using converter::RunResult;
using converter::Step;

// The data file open for reading, as the run opens it.
struct Opened {
    explicit Opened(const char* path) : fd(::open(path, O_RDONLY | O_CLOEXEC)) { ::fstat(fd, &status); }
    ~Opened() { ::close(fd); }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    int fd;
    struct stat status {};
};

// Each of the run's own steps on the data file's status, and each outside change, against the
// guard: the first never count, the second always do.
TEST_F(ConvertFile, TheChangeGuardTellsTheRunsOwnStepsFromOthers) {
    struct Case {
        const char* what;
        bool own;
        void (*make)();
        int links_after;  // for an own step: the names it leaves (the run starts with one)
        Step step;        // for an outside change
    };
    const Case cases[] = {
        {"a second name made", true, [] { ASSERT_EQ(::link("VORKA.DAT", "VORKA.SIK.NEU"), 0); }, 2, Step::none},
        {"the data file's other name renamed", true,
         [] {
             ASSERT_EQ(::link("VORKA.DAT", "A"), 0);
             ASSERT_EQ(::rename("A", "B"), 0);
             ASSERT_EQ(::unlink("B"), 0);
         },
         1, Step::none},
        {"an earlier backup that is a name of it swapped", true,
         [] {
             ASSERT_EQ(::link("VORKA.DAT", "VORKA.SIK"), 0);
             scratch::write_file("VORKA.SIK.NEU", "new backup");
             ASSERT_EQ(converter::sys::real_calls().exchange("VORKA.SIK.NEU", "VORKA.SIK"), 0);
         },
         2, Step::none},
        {"a name added", false, [] { ASSERT_EQ(::link("VORKA.DAT", "NEU.NAM"), 0); }, 0, Step::second_name},
        {"bits changed", false, [] { ASSERT_EQ(::chmod("VORKA.DAT", 0600), 0); }, 0, Step::changed},
        {"appended", false,
         [] {
             const int fd = ::open("VORKA.DAT", O_WRONLY | O_APPEND);
             ASSERT_EQ(::write(fd, "x", 1), 1);
             ::close(fd);
         },
         0, Step::changed},
        {"replaced by another file", false,
         [] {
             scratch::write_file("neu", "other");
             ASSERT_EQ(::rename("neu", "VORKA.DAT"), 0);
         },
         0, Step::changed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch::write_file("VORKA.DAT", scratch::sample_file(3));
        const Opened data("VORKA.DAT");
        RunResult result;
        {
            converter::ChangeGuard guard;
            guard.start(data.fd, data.status, "VORKA.DAT");
            ASSERT_TRUE(guard.unchanged(result));
            c.make();
            if (c.own) {
                EXPECT_TRUE(guard.take_own_change(result, static_cast<nlink_t>(c.links_after)));
                EXPECT_TRUE(guard.unchanged(result)) << "step " << static_cast<int>(result.step);
            } else {
                EXPECT_FALSE(guard.unchanged(result));
                EXPECT_EQ(result.step, c.step);
            }
        }
        for (const char* name : {"VORKA.DAT", "VORKA.SIK", "VORKA.SIK.NEU", "NEU.NAM"}) ::unlink(name);
    }
}

// A new file's rights from the data file alone: exactly its bits (a backup copy: no execute, its
// owner may read and write) whatever the umask, and no ACL inherited from the directory.
TEST_F(ConvertFile, ANewFileGetsTheDataFilesRightsAndNoMore) {
    const bool default_acl = child::run_piped({"/usr/bin/setfacl", "-d", "-m", "u:4245:rwx", "."}).status == 0;
    const mode_t mask = umask(077);
    struct Case {
        mode_t data;
        converter::NewFile kind;
        mode_t expected;
    };
    const Case cases[] = {
        {0640, converter::NewFile::replacement, 0640}, {0664, converter::NewFile::replacement, 0664},
        {0751, converter::NewFile::replacement, 0751}, {0444, converter::NewFile::backup_copy, 0644},
        {0664, converter::NewFile::backup_copy, 0664}, {0751, converter::NewFile::backup_copy, 0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.data << (c.kind == converter::NewFile::backup_copy ? " backup" : ""));
        scratch::write_file("VORKA.DAT", "records", c.data);
        ::removexattr("VORKA.DAT", "system.posix_acl_access");  // what the directory gave it
        ASSERT_EQ(::chmod("VORKA.DAT", c.data), 0);
        const Opened data("VORKA.DAT");
        const int fd = converter::create_new("NEU", converter::creation_mode(data.status, c.kind));
        ASSERT_GE(fd, 0);
        RunResult result;
        EXPECT_TRUE(converter::give_rights(result, data.fd, data.status, fd, "NEU", c.kind));
        ::close(fd);
        EXPECT_EQ(scratch::status_of("NEU").st_mode & 07777, c.expected);
        EXPECT_FALSE(result.owner_changed || result.group_changed || result.acl_not_carried);
        if (default_acl) {
            errno = 0;
            EXPECT_LT(::getxattr("NEU", "system.posix_acl_access", nullptr, 0), 0);
            EXPECT_EQ(errno, ENODATA) << "the new file has an access ACL";
        }
        ::unlink("NEU");
        ::unlink("VORKA.DAT");
    }
    umask(mask);
}

TEST_F(ConvertFile, ADirectoryIsLockedForOneRunOnly) {
    RunResult first_result;
    RunResult second_result;
    converter::DirectoryLocks first;
    ASSERT_TRUE(first.lock_data_directory(first_result, "VORKA.DAT"));
    {
        converter::DirectoryLocks second;
        EXPECT_FALSE(second.lock_data_directory(second_result, "VORKA.DAT"));
        EXPECT_EQ(second_result.step, Step::locked);
    }
    first.release();
    converter::DirectoryLocks third;
    EXPECT_TRUE(third.lock_data_directory(second_result, "VORKA.DAT"));
}

// An early writeback that fails is a write that failed (the final fsync would not see it);
// one the file system does not support turns the hint off.
int writeback_error = 0;
int writeback_calls = 0;
TEST_F(ConvertFile, EarlyWritebackErrorsAreNeverLost) {
    converter::sys::calls.sync_file_range = [](int, off_t, off_t, unsigned) {
        ++writeback_calls;
        return writeback_error != 0 ? (errno = writeback_error, -1) : 0;
    };
    for (const int error : {EIO, ENOSPC, EINVAL, ENOSYS, 0}) {
        SCOPED_TRACE(error);
        writeback_error = error;
        writeback_calls = 0;
        converter::Writeback writeback(1);
        const bool lost = error == EIO || error == ENOSPC;
        EXPECT_EQ(writeback.written(4096), !lost);
        if (!lost) {
            EXPECT_TRUE(writeback.written(8192));
        }
        EXPECT_EQ(writeback_calls, lost || error != 0 ? 1 : 2);
    }
}

}  // namespace
