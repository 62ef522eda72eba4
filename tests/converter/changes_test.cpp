// The change guard as a matrix: every way the backup is made (each with the run's own steps on
// the data file's status) against every change someone else makes meanwhile, with the watch
// and without it. The run's own steps never fail the run; every outside change does, and where
// the watch could not be set up the result says that a change could have gone unseen.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "converter/convert_file.h"
#include "converter/file_io.h"
#include "tests/converter/loop_mount.h"
#include "tests/converter/run_fixture.h"
#include "tests/converter/scratch.h"

namespace {

using converter::Backup;
using converter::Outcome;
using converter::Step;
using scratch::status_of;

const std::string old_file = scratch::sample_file(300, 5);

// Calls `on_temp` once, at the run's first write to its temporary file: the run has made its
// backup (a link, a clone, a kernel copy) and is converting.
int temp_fd = -1;
void (*on_temp)() = nullptr;

void hook_temp_file() {
    temp_fd = -1;
    converter::sys::calls.open = [](const char* path, int flags, mode_t mode) {
        const int fd = ::open(path, flags, mode);
        if (std::strcmp(path, "VORKA.XYX") == 0) temp_fd = fd;
        return fd;
    };
    converter::sys::calls.write = [](int fd, const void* data, std::size_t size) {
        if (fd == temp_fd && on_temp != nullptr) {
            void (*hook)() = on_temp;
            on_temp = nullptr;
            hook();
        }
        return ::write(fd, data, size);
    };
}

// A system whose inotify limits are reached.
void no_watch() {
    converter::sys::calls.inotify_init1 = [](int) { return errno = EMFILE, -1; };
}

// Rewrites record 2 in place and puts the modification time back: size and time as before.
void rewrite_keeping_the_time() {
    const int fd = ::open("VORKA.DAT", O_WRONLY);
    struct stat before {};
    ASSERT_EQ(::fstat(fd, &before), 0);
    ASSERT_EQ(::pwrite(fd, "X", 1, 72), 1);
    const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
}

struct Change {
    const char* what;
    void (*make)();  // nullptr: the run alone
    Step step;
    std::string after;  // the data file's bytes after the change
};

const Change changes[] = {
    {"the run alone", nullptr, Step::none, old_file},
    {"a record rewritten in place, the time put back", rewrite_keeping_the_time, Step::changed,
     old_file.substr(0, 72) + "X" + old_file.substr(73)},
    {"a name added", [] { ASSERT_EQ(::link("VORKA.DAT", "NEU.NAM"), 0); }, Step::second_name, old_file},
    {"records appended",
     [] {
         const int fd = ::open("VORKA.DAT", O_WRONLY | O_APPEND);
         ASSERT_EQ(::write(fd, old_file.data(), 144), 144);
         ::close(fd);
     },
     Step::changed, old_file + old_file.substr(0, 144)},
    {"truncated", [] { ASSERT_EQ(::truncate("VORKA.DAT", 72 * 10), 0); }, Step::changed, old_file.substr(0, 720)},
};

struct Way {
    const char* name;
    Backup backup;
    int link_error, clone_error, copy_error;  // the cheaper ways refused with these
    // VORKA.SIK is already a hard link of the data file, which has a third name: the new backup
    // is copied and swapped with it, a step of the run's own on the data file's status.
    bool earlier_link;
    bool cannot_swap = false;  // a file system that cannot swap names: the new backup is renamed over
};

class Changes : public ConvertFile, public testing::WithParamInterface<Way> {};

TEST_P(Changes, OwnStepsNeverFailTheRunOutsideChangesAlwaysDo) {
    const Way& way = GetParam();
    // A clone needs a file system that shares blocks: a small XFS image, mounted as root.
    std::unique_ptr<scratch::LoopMount> xfs;
    if (way.backup == Backup::cloned) {
        xfs = std::make_unique<scratch::LoopMount>(dir.path(), "mkfs.xfs", std::vector<std::string>{"-q", "-m", "reflink=1"},
                                                   320);
        if (!xfs->mounted()) GTEST_SKIP() << "no XFS image to clone on: " << xfs->why_not();
        ASSERT_EQ(chdir(xfs->path().c_str()), 0);
    }
    for (const bool watched : {true, false}) {
        for (const Change& change : changes) {
            SCOPED_TRACE(testing::Message() << change.what << (watched ? ", watched" : ", unwatched"));
            scratch::write_file("VORKA.DAT", old_file);
            if (way.earlier_link) {
                ASSERT_EQ(::link("VORKA.DAT", "VORKA.SIK"), 0);
                ASSERT_EQ(::link("VORKA.DAT", "ANDERER.NAM"), 0);
            } else {
                scratch::write_file("VORKA.SIK", "an earlier backup");
            }
            const ino_t data_inode = status_of("VORKA.DAT").st_ino;
            converter::sys::calls = converter::sys::real_calls();
            scratch::refuse_ways(way.link_error, way.clone_error, way.copy_error);
            if (!watched) no_watch();
            if (way.cannot_swap) {
                converter::sys::calls.exchange = [](const char*, const char*) { return errno = EINVAL, -1; };
            }
            on_temp = change.make;
            hook_temp_file();

            const converter::RunResult result = run();
            EXPECT_EQ(on_temp, nullptr) << "the change was never made";
            EXPECT_EQ(result.unwatched, !watched);
            if (change.make == nullptr) {
                EXPECT_EQ(result.outcome, Outcome::converted)
                    << "stopped at step " << static_cast<int>(result.step) << " on " << (result.file ? result.file : "");
                EXPECT_EQ(result.backup, way.backup);
                EXPECT_TRUE(scratch::read_file("VORKA.DAT") == scratch::convert_slowly(old_file)) << "not converted";
                EXPECT_TRUE(scratch::read_file("VORKA.SIK") == old_file) << "backup differs";
                if (way.earlier_link) {
                    EXPECT_EQ(status_of("ANDERER.NAM").st_ino, data_inode);
                    EXPECT_NE(status_of("VORKA.SIK").st_ino, data_inode);
                }
            } else {
                EXPECT_EQ(result.outcome, Outcome::failed);
                EXPECT_EQ(result.step, change.step);
                // Not replaced: the data file as the change left it, the earlier backup as it was.
                EXPECT_EQ(status_of("VORKA.DAT").st_ino, data_inode);
                EXPECT_TRUE(scratch::read_file("VORKA.DAT") == change.after) << "the data file differs";
                if (way.earlier_link) {
                    EXPECT_EQ(status_of("VORKA.SIK").st_ino, data_inode);
                } else {
                    EXPECT_EQ(scratch::read_file("VORKA.SIK"), "an earlier backup");
                }
            }
            EXPECT_FALSE(scratch::exists("VORKA.XYX"));
            EXPECT_FALSE(scratch::exists("VORKA.SIK.NEU"));
            for (const char* name : {"VORKA.DAT", "VORKA.SIK", "ANDERER.NAM", "NEU.NAM"}) ::unlink(name);
        }
    }
    if (xfs) {
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Backup, Changes,
                         testing::Values(Way{"Linked", Backup::linked, 0, 0, 0, false},
                                         Way{"Cloned", Backup::cloned, EXDEV, 0, 0, false},
                                         Way{"CopiedInKernel", Backup::copied_in_kernel, EXDEV, EOPNOTSUPP, 0, false},
                                         Way{"Streamed", Backup::copied, EXDEV, EOPNOTSUPP, EXDEV, false},
                                         Way{"SwappedWithAnEarlierLink", Backup::copied_in_kernel, 0, EOPNOTSUPP, 0,
                                             true},
                                         Way{"RenamedOverAnEarlierLink", Backup::copied_in_kernel, 0, EOPNOTSUPP, 0,
                                             true, true}),
                         [](const testing::TestParamInfo<Way>& row) { return std::string(row.param.name); });

// On a file system with one-second times (ext4 with small inodes), a record rewritten in place
// in the second the run started, the time put back, leaves every time as it was: the watch
// sees it. Without the watch it may go unseen, and the result says so.
TEST_F(ConvertFile, OnCoarseTimesTheWatchSeesWhatTheTimesMiss) {
    scratch::LoopMount ext4(dir.path(), "mkfs.ext4", {"-q", "-I", "128"}, 16);
    if (!ext4.mounted()) GTEST_SKIP() << "no ext4 image with one-second times: " << ext4.why_not();
    ASSERT_EQ(chdir(ext4.path().c_str()), 0);
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "watched" : "unwatched");
        // Right after a second has begun, so that the file's times and the rewrite share it.
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        std::this_thread::sleep_for(std::chrono::seconds(1) - (now % std::chrono::seconds(1)) +
                                    std::chrono::milliseconds(10));
        scratch::write_file("VORKA.DAT", old_file);
        EXPECT_EQ(status_of("VORKA.DAT").st_ctim.tv_nsec, 0) << "the file system keeps finer times";
        converter::sys::calls = converter::sys::real_calls();
        if (!watched) no_watch();
        on_temp = rewrite_keeping_the_time;
        hook_temp_file();

        const converter::RunResult result = run();
        EXPECT_EQ(on_temp, nullptr) << "the change was never made";
        if (watched) {
            EXPECT_EQ(result.outcome, Outcome::failed);
            EXPECT_EQ(result.step, Step::changed);
        } else if (result.outcome == Outcome::converted) {
            EXPECT_TRUE(result.unwatched) << "a change went unseen without a notice";
        } else {
            EXPECT_EQ(result.step, Step::changed);  // the second ticked over: the times saw it
        }
        for (const char* name : {"VORKA.DAT", "VORKA.SIK"}) ::unlink(name);
    }
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
}

}  // namespace
