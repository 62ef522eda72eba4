// A run killed without warning before any one of its system calls: whatever it leaves, the
// data file is the old file or the complete conversion, and the next run completes the
// conversion and leaves nothing behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "converter/convert_file.h"
#include "converter/file_io.h"
#include "tests/converter/run_fixture.h"
#include "tests/converter/scratch.h"

namespace {

using converter::Outcome;
using converter::sys::Calls;

constexpr int KILLED = 77;

// The calls the killed run makes when it is not killed (the ways a test refuses included).
Calls base;
int calls_before_kill = 0;

// Each entry of the table counts the call and ends the process when its turn has come.
template <typename Entry>
struct Dying;
template <typename R, typename... A>
struct Dying<R (*Calls::*)(A...)> {
    template <R (*Calls::*entry)(A...)>
    static R call(A... arguments) {
        if (--calls_before_kill == 0) _exit(KILLED);
        return (base.*entry)(arguments...);
    }
};

template <auto... entries>
Calls dying_calls() {
    Calls calls = base;
    ((calls.*entries = &Dying<decltype(entries)>::template call<entries>), ...);
    return calls;
}

Calls dying() {
    return dying_calls<&Calls::open, &Calls::pread, &Calls::write, &Calls::fsync, &Calls::close, &Calls::rename,
                       &Calls::exchange, &Calls::unlink, &Calls::stat, &Calls::lstat, &Calls::fstat, &Calls::fchmod,
                       &Calls::fchown, &Calls::flock, &Calls::realpath, &Calls::fallocate, &Calls::sync_file_range,
                       &Calls::link, &Calls::clone, &Calls::copy_file_range, &Calls::flistxattr,
                       &Calls::fgetxattr, &Calls::fsetxattr, &Calls::fremovexattr>();
}

// Runs the conversion in a child process that is killed before its n-th system call. The
// child's exit status: 0 converted, KILLED, anything else a failure.
int run_killed_before(int n) {
    const pid_t pid = fork();
    if (pid == 0) {
        converter::new_record = {};
        calls_before_kill = n;
        converter::sys::calls = dying();
        _exit(converter::convert_file().outcome == Outcome::converted ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

struct Way {
    const char* what;
    int link_error, clone_error, copy_error;
    bool data_file_a_link;  // VORKA.DAT a symbolic link into another directory
};

TEST_F(ConvertFile, CompletesWhateverARunKilledAtAnyPointLeft) {
    const Way ways[] = {
        {"backup linked", 0, 0, 0, false},
        {"backup copied by the kernel", EXDEV, EOPNOTSUPP, 0, false},
        {"backup written by the run", EXDEV, EOPNOTSUPP, EXDEV, false},
        {"backup linked, data file a link", 0, 0, 0, true},
    };
    const std::string old_file = scratch::sample_file(50, 3);
    const std::string new_file = scratch::convert_slowly(old_file);
    ASSERT_EQ(mkdir("store", 0755), 0);
    for (const Way& way : ways) {
        const char* data = way.data_file_a_link ? "store/daten.04" : "VORKA.DAT";
        converter::sys::calls = converter::sys::real_calls();
        scratch::refuse_ways(way.link_error, way.clone_error, way.copy_error);
        base = converter::sys::calls;
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << way.what << ", killed before call " << n);
            scratch::write_file(data, old_file);
            if (way.data_file_a_link) {
                ASSERT_EQ(symlink(data, "VORKA.DAT"), 0);
            }
            scratch::write_file("VORKA.SIK", "an earlier backup");

            const int status = run_killed_before(n);
            ASSERT_TRUE(status == 0 || status == KILLED) << "status " << status;
            const std::string left = scratch::read_file(data);
            ASSERT_TRUE(left == old_file || left == new_file) << "the data file is neither old nor converted";
            if (left == new_file) {
                EXPECT_TRUE(scratch::read_file("VORKA.SIK") == old_file) << "backup incomplete";
            }

            const converter::RunResult next = run();
            EXPECT_TRUE(next.outcome == Outcome::converted || next.outcome == Outcome::already_converted)
                << "outcome " << static_cast<int>(next.outcome) << ", step " << static_cast<int>(next.step);
            EXPECT_TRUE(scratch::read_file(data) == new_file) << "not converted";
            EXPECT_TRUE(scratch::read_file("VORKA.SIK") == old_file) << "backup differs";
            EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT VORKA.SIK store");
            EXPECT_EQ(scratch::listing("store"), way.data_file_a_link ? "daten.04" : "");

            ::unlink("VORKA.DAT");
            ::unlink("VORKA.SIK");
            ::unlink(data);
            if (status == 0) break;  // the run was not killed: every call had its turn
        }
    }
}

}  // namespace
