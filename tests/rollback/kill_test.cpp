// A rollback killed without warning before any one of its system calls: VORKA.DAT is the
// layout-05 file or the complete result, never a mix; VORKA.S05, whenever it exists under that
// name, is the whole layout-05 file; and the next run completes the rollback.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "converter/file_io.h"
#include "converter/rollback_file.h"
#include "tests/converter/run_fixture.h"
#include "tests/converter/scratch.h"
#include "tests/rollback/reference.h"

namespace {

using converter::Outcome;
using converter::sys::Calls;

// Must differ from the 0 and 1 that the child returns for its own result, so that a planned kill
// cannot be taken for a failed rollback.
constexpr int KILLED = 77;

Calls base;  // the calls the killed run makes when it is not killed
// Counts down in the child only; fork gives it a copy, so the parent's value stays as it is.
int calls_before_kill = 0;

template <typename Entry>
struct Dying;
// Matches a member of Calls that is itself a function pointer and takes its signature apart. Each
// entry gets its own `call` because a plain function pointer cannot carry along which entry it
// replaces.
template <typename R, typename... A>
struct Dying<R (*Calls::*)(A...)> {
    template <R (*Calls::*entry)(A...)>
    static R call(A... arguments) {
        // Counted down before the real call: with n = 1 the first call already ends the process
        // and is never made. _exit runs no destructors or exit handlers, so nothing is tidied up,
        // much as in a real kill.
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
                       &Calls::fgetxattr, &Calls::fsetxattr, &Calls::fremovexattr, &Calls::inotify_init1,
                       &Calls::inotify_add_watch>();
}

// Used for both the killed run and the one after it. The file names are global buffers of the
// converter, so they are filled in before each rollback.
converter::RollbackResult roll_back() {
    std::strcpy(converter::data_file_name, "VORKA.DAT");
    std::strcpy(converter::backup_file_name, "VORKA.S05");
    std::strcpy(converter::temp_file_name, "VORKA.XYX");
    std::strcpy(converter::old_backup_file_name, "VORKA.SIK");
    return converter::roll_back_file();
}

// Runs the rollback in a child that is killed before its n-th system call. The child's exit
// status: 0 rolled back, KILLED, anything else a failure.
int run_killed_before(int n) {
    const pid_t pid = fork();
    // The child changes only its own copy of the call table and leaves through _exit on every
    // path, so it never returns into the test.
    if (pid == 0) {
        calls_before_kill = n;
        converter::sys::calls = dying();
        _exit(roll_back().run.outcome == Outcome::converted ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

struct Way {
    const char* what;
    // The errno with which that way of making VORKA.S05 is refused, or 0 to let it work.
    int link_error, clone_error, copy_error;
    bool data_file_a_link;  // VORKA.DAT a symbolic link into another directory
};

TEST(RollbackKilled, LeavesTheLayout05FileOrTheWholeResultAndTheNextRunCompletes) {
    const Way ways[] = {
        {"VORKA.S05 linked", 0, 0, 0, false},
        {"VORKA.S05 copied by the kernel", EXDEV, EOPNOTSUPP, 0, false},
        {"VORKA.S05 written by the run", EXDEV, EOPNOTSUPP, EXDEV, false},
        {"VORKA.S05 linked, data file a link", 0, 0, 0, true},
    };
    scratch::Directory dir;
    const std::string original = scratch::sample_file(40, 9);
    std::string data = scratch::convert_slowly(original);
    // Records 4 and 6 no longer match their conversion, so the right result mixes both sources.
    // The second copy takes 9 bytes, the 8 of the date and its terminating null.
    std::memcpy(data.data() + 3 * 84, "Neu", 3);
    std::memcpy(data.data() + 5 * 84 + 72, "24.12.26", 9);
    const std::string result = scratch::roll_back_slowly(original, data).bytes;
    ASSERT_EQ(mkdir("store", 0755), 0);
    for (const Way& way : ways) {
        const char* target = way.data_file_a_link ? "store/daten.05" : "VORKA.DAT";
        // Starts from the real calls so that the refusals of the previous way do not linger.
        // `base` is taken after the new ones are in place, so the child meets them too.
        converter::sys::calls = converter::sys::real_calls();
        scratch::refuse_ways(way.link_error, way.clone_error, way.copy_error);
        base = converter::sys::calls;
        // No fixed upper limit: n grows until a run gets through with status 0, however many calls
        // this way needs.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << way.what << ", killed before call " << n);
            scratch::write_file(target, data);
            if (way.data_file_a_link) {
                ASSERT_EQ(symlink(target, "VORKA.DAT"), 0);
            }
            scratch::write_file("VORKA.SIK", original);
            scratch::write_file("VORKA.S05", "an earlier backup");

            const int status = run_killed_before(n);
            ASSERT_TRUE(status == 0 || status == KILLED) << "status " << status;
            const std::string left = scratch::read_file(target);
            ASSERT_TRUE(left == data || left == result) << "VORKA.DAT is neither the layout-05 file nor the result";
            const std::string s05 = scratch::read_file("VORKA.S05");
            EXPECT_TRUE(s05 == data || s05 == "an earlier backup") << "VORKA.S05 incomplete";
            // The result may only appear once VORKA.S05 holds the whole layout-05 file; otherwise
            // a kill in between would lose the edits made since the conversion.
            if (left == result) {
                EXPECT_TRUE(s05 == data) << "the result without its backup";
            }

            // Runs in the test process without the countdown but with the same refusals.
            // already_converted is right where the kill came after the result was in place.
            const converter::RollbackResult next = roll_back();
            EXPECT_TRUE(next.run.outcome == Outcome::converted || next.run.outcome == Outcome::already_converted)
                << "outcome " << static_cast<int>(next.run.outcome) << ", step " << static_cast<int>(next.run.step);
            EXPECT_TRUE(scratch::read_file(target) == result) << "not rolled back";
            EXPECT_TRUE(scratch::read_file("VORKA.S05") == data) << "VORKA.S05 differs";
            EXPECT_TRUE(scratch::read_file("VORKA.SIK") == original) << "VORKA.SIK changed";
            EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT VORKA.S05 VORKA.SIK store");
            EXPECT_EQ(scratch::listing("store"), way.data_file_a_link ? "daten.05" : "");

            // Clears the names for the next round, where symlink would fail on an existing
            // VORKA.DAT. Without a link `target` is VORKA.DAT again, and the second unlink merely
            // finds nothing.
            for (const char* name : {"VORKA.DAT", "VORKA.SIK", "VORKA.S05", target}) ::unlink(name);
            if (status == 0) break;  // the run was not killed: every call had its turn
        }
    }
    // The table is global, so later tests in this process would otherwise inherit the refusals.
    converter::sys::calls = converter::sys::real_calls();
}

}  // namespace
