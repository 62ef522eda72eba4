// The rollback's run in the test program, with a system call swapped: what it does when the
// data file changes under it or the converter's backup cannot be read. Every such failure
// leaves VORKA.DAT and an earlier VORKA.S05 as they were and nothing of the run's own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "converter/file_io.h"
#include "console/output.h"
#include "converter/rollback_file.h"
#include "converter/rollback_screen.h"
#include "tests/converter/run_fixture.h"
#include "tests/converter/scratch.h"
#include "tests/support/fake_terminal.h"

namespace {

using converter::Outcome;
using converter::Step;

enum class Trouble { none, data_appended, backup_refused };
Trouble trouble = Trouble::none;

// Opens as the system does, but when the run opens the converter's backup (which it does once
// the backup of the way back is made, before the first record), brings the trouble.
int troubled_open(const char* path, int flags, mode_t mode) {
    if (std::strcmp(path, "VORKA.SIK") == 0) {
        if (trouble == Trouble::backup_refused) return errno = EACCES, -1;
        if (trouble == Trouble::data_appended) {  // the application writes one more record
            const int fd = ::open("VORKA.DAT", O_WRONLY | O_APPEND);
            const std::string record(84, 'N');
            const bool written = fd >= 0 && ::write(fd, record.data(), record.size()) == 84;
            if (fd >= 0) ::close(fd);
            if (!written) ADD_FAILURE() << "cannot append to VORKA.DAT";
        }
    }
    return converter::sys::real_calls().open(path, flags, mode);
}

TEST(RollbackRun, LeavesEverythingAsItWasWhenItFails) {
    struct Case {
        const char* what;
        Trouble trouble;
        Step step;
        const char* file;
        int error;
    };
    const Case cases[] = {
        {"the data file written to", Trouble::data_appended, Step::changed, "VORKA.DAT", 0},
        {"VORKA.SIK not readable", Trouble::backup_refused, Step::open, "VORKA.SIK", EACCES},
    };
    scratch::Directory dir;
    const std::string original = scratch::sample_file(500, 7);
    const std::string data = scratch::convert_slowly(original);
    std::strcpy(converter::data_file_name, "VORKA.DAT");
    std::strcpy(converter::backup_file_name, "VORKA.S05");
    std::strcpy(converter::temp_file_name, "VORKA.XYX");
    std::strcpy(converter::old_backup_file_name, "VORKA.SIK");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch::write_file("VORKA.DAT", data);
        scratch::write_file("VORKA.SIK", original);
        scratch::write_file("VORKA.S05", "an earlier backup");
        trouble = c.trouble;
        converter::sys::calls = converter::sys::real_calls();
        converter::sys::calls.open = troubled_open;
        const converter::RollbackResult result = converter::roll_back_file();
        converter::sys::calls = converter::sys::real_calls();

        EXPECT_EQ(result.run.outcome, Outcome::failed);
        EXPECT_EQ(result.run.step, c.step);
        EXPECT_STREQ(result.run.file, c.file);
        EXPECT_EQ(result.run.error, c.error);
        const std::string appended = c.trouble == Trouble::data_appended ? std::string(84, 'N') : "";
        EXPECT_TRUE(scratch::read_file("VORKA.DAT") == data + appended) << "VORKA.DAT replaced";
        EXPECT_EQ(scratch::read_file("VORKA.S05"), "an earlier backup");
        EXPECT_TRUE(scratch::read_file("VORKA.SIK") == original) << "VORKA.SIK changed";
        EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT VORKA.S05 VORKA.SIK");
    }
}

// A directory sync that fails once VORKA.DAT is in layout 04 of `layout04_size` bytes: after the
// rename, where the state on the disk is no longer known to the run.
std::int64_t layout04_size = -1;
int failing_directory_sync(int fd) {
    struct stat status {};
    struct stat data {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && ::stat("VORKA.DAT", &data) == 0 &&
        data.st_size == layout04_size) {
        return errno = EIO, -1;
    }
    return converter::sys::real_calls().fsync(fd);
}

using RollbackScreen = WithFakeTerminal;

// The state is unknown, and the advice is to run the rollback again: the conversion would take
// a file that is back in layout 04 forward again.
TEST_F(RollbackScreen, ALastDirectorySyncThatFailsAsksForTheRollbackAgain) {
    scratch::Directory dir;
    const std::string original = scratch::sample_file(50, 0);
    scratch::write_file("VORKA.DAT", scratch::convert_slowly(original));
    scratch::write_file("VORKA.SIK", original);
    std::strcpy(converter::data_file_name, "VORKA.DAT");
    std::strcpy(converter::backup_file_name, "VORKA.S05");
    std::strcpy(converter::temp_file_name, "VORKA.XYX");
    std::strcpy(converter::old_backup_file_name, "VORKA.SIK");
    layout04_size = static_cast<std::int64_t>(original.size());
    converter::sys::calls = converter::sys::real_calls();
    converter::sys::calls.fsync = failing_directory_sync;
    const converter::RollbackResult result = converter::roll_back_file();
    converter::sys::calls = converter::sys::real_calls();

    EXPECT_EQ(result.run.outcome, Outcome::not_durable);
    EXPECT_TRUE(scratch::read_file("VORKA.DAT") == original);
    EXPECT_EQ(converter::report_rollback(result), 1);
    console::detail::flush();
    const std::string shown = fake_terminal::output();
    EXPECT_NE(shown.find("Ob VORKA.DAT auf der Platte schon zur\x81" "ckgestellt ist, ist ungewiss. Starten Sie\n"
                         "vorka05to04 erneut: es stellt die Datei fertig zur\x81" "ck oder findet sie im Layout 04."),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("Umstellung erneut"), std::string::npos) << shown;

    // What the message promises: a second run finds the file back in layout 04.
    EXPECT_EQ(converter::roll_back_file().run.outcome, Outcome::already_converted);
    EXPECT_TRUE(scratch::read_file("VORKA.DAT") == original);
}

}  // namespace
