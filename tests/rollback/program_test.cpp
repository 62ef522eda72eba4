// The rollback program run as a child after the real converter, in a scratch directory and on
// the file systems it meets: its exact screen, its exit status and the files it leaves.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/converter/loop_mount.h"
#include "tests/converter/run_fixture.h"
#include "tests/converter/scratch.h"
#include "tests/rollback/reference.h"
#include "tests/support/child.h"

namespace {

const std::string converter_program = VORKA04TO05_BINARY;
const std::string rollback_program = VORKA05TO04_BINARY;

using child::Finished;

// An empty LC_ALL counts as unset under POSIX, so LANG decides the locale of the run, whatever the
// tester's own setting.
Finished run_program(const std::string& program, const std::string& directory,
                     const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return child::run_piped(argv, {}, {"LANG=C.UTF-8", "LC_ALL=", "LC_CTYPE="}, directory);
}

// The title has 23 characters, and 57 spaces bring it to 80, the length of the rule after it. On
// an 80-column screen the rule therefore starts on the second row without a newline. The tests
// compare these bytes exactly, so colours and padding count too.
const std::string title_screen = "\x1b[2J\x1b[1;36;40m\x1b[1;1H Vorka 05to04 Converter" + std::string(57, ' ') +
                                 "\x1b[1;31;40m" + std::string(80, '\xC4') + "\x1b[0;37;40m";
const std::string farewell = "\x1b[1;33;40m\n\nDas war's...\n\n\x1b[0;37;40m";
const std::string light_red = "\x1b[1;31;40m";

// The record in a layout-05 file's bytes, counted from 0.
char* record(std::string& data, std::size_t n) { return data.data() + n * 84; }

class RollbackProgram : public testing::Test {
protected:
    // Converts `original` in `directory` with the real converter; the converted file.
    std::string migrate(const std::string& directory, const std::string& original) {
        scratch::write_file(directory + "/VORKA.DAT", original);
        const Finished converted = run_program(converter_program, directory);
        EXPECT_EQ(converted.status, 0) << converted.output;
        return scratch::read_file(directory + "/VORKA.DAT");
    }

    // GoogleTest builds a new fixture for each test. The tests use bare names such as "VORKA.SIK"
    // next to `dir / name` for the same files, which holds only while this directory is also the
    // working directory.
    scratch::Directory dir;
};

// The names in a directory but a file system's own lost+found.
std::string files_in(const std::string& directory) {
    std::string names = scratch::listing(directory);
    // The leading space is part of the search so that it goes with the name: "VORKA.DAT VORKA.SIK
    // lost+found" becomes "VORKA.DAT VORKA.SIK". This relies on another name standing before
    // lost+found; alone in the listing, it would stay.
    const std::string own = " lost+found";
    const std::size_t at = names.find(own);
    if (at != std::string::npos) names.erase(at, own.size());
    return names;
}

// An untouched migration goes back byte for byte, the partial record at the end included, on
// each file system (each makes VORKA.S05 another way: a second name, a clone, a copy).
TEST_F(RollbackProgram, TakesAnUntouchedMigrationBackByteForByteOnEachFileSystem) {
    struct FileSystem {
        const char* tool;
        std::vector<std::string> options;
    };
    const FileSystem systems[] = {
        {"mkfs.ext4", {"-q"}},
        {"mkfs.xfs", {"-q", "-m", "reflink=1"}},
        {"mkfs.btrfs", {"-q"}},
    };
    // 20000 whole records and 41 bytes of a partial one, 1,440,041 bytes in all. Layout 05 does
    // not carry the partial record, so those 41 bytes can come back only from VORKA.SIK.
    const std::string original = scratch::sample_file(20000, 41);
    std::string skipped;
    for (const FileSystem& system : systems) {
        SCOPED_TRACE(system.tool);
        scratch::LoopMount mount(dir.path(), system.tool, system.options, 320);
        if (!mount.mounted()) {
            skipped += std::string(skipped.empty() ? "" : "; ") + system.tool + ": " + mount.why_not();
            continue;
        }
        const std::string converted = migrate(mount.path(), original);
        // The macro sees only a bool, so a mismatch prints the short message and not two files of
        // 1,680,000 bytes.
        ASSERT_TRUE(converted == scratch::convert_slowly(original)) << "not converted";
        // The rights the application's file has now go with the result.
        const std::string data_path = mount.path() + "/VORKA.DAT";
        // Mode and attribute are set after the conversion, so VORKA.SIK does not have them: the
        // rollback must take them from the current VORKA.DAT, even though the bytes are those of
        // the backup.
        ASSERT_EQ(chmod(data_path.c_str(), 0640), 0);
        ASSERT_EQ(setxattr(data_path.c_str(), "user.kunde", "17", 2, 0), 0);

        const Finished back = run_program(rollback_program, mount.path());
        EXPECT_EQ(back.status, 0);
        EXPECT_EQ(back.output, title_screen +
                                   "VORKA.DAT ist wieder im Satzaufbau 04 (20000 S\x84tze): genau die Datei vor der "
                                   "Umstellung,\nwie sie in VORKA.SIK steht; die Datei im Satzaufbau 05 steht in "
                                   "VORKA.S05." +
                                   farewell);
        EXPECT_TRUE(scratch::read_file(mount.path() + "/VORKA.DAT") == original) << "not the original file";
        EXPECT_TRUE(scratch::read_file(mount.path() + "/VORKA.S05") == converted) << "VORKA.S05 differs";
        EXPECT_TRUE(scratch::read_file(mount.path() + "/VORKA.SIK") == original) << "VORKA.SIK changed";
        EXPECT_EQ(files_in(mount.path()), "VORKA.DAT VORKA.S05 VORKA.SIK");
        EXPECT_EQ(scratch::status_of(data_path.c_str()).st_mode & 07777, 0640u);
        char value[8] = {};
        EXPECT_EQ(getxattr(data_path.c_str(), "user.kunde", value, sizeof value), 2);
        EXPECT_STREQ(value, "17");
    }
    // Skipping comes last, after the mounted systems were checked. GoogleTest still reports a
    // failure among those checks as a failure; otherwise one missing file system marks the test
    // skipped.
    if (!skipped.empty()) GTEST_SKIP() << "no loop mount for " << skipped;
}

// A day of the new version: records changed, dated, appended. Each of them keeps its texts
// and values, the others come from VORKA.SIK, and the screen counts the dates lost.
TEST_F(RollbackProgram, KeepsEveryRecordWrittenSinceTheMigrationAndCountsTheDatesLost) {
    const std::string original = scratch::sample_file(300, 5);
    std::string data = migrate(dir.path(), original);
    std::memcpy(record(data, 10), "Neu", 3);
    // The added text starts at byte 72, behind the layout-04 part; 9 bytes are the eight
    // characters of the date and its terminator. Record 20 differs from its conversion only here,
    // which is enough to take it from VORKA.DAT, and its date is lost.
    std::memcpy(record(data, 20) + 72, "24.12.26", 9);
    std::memcpy(record(data, 30) + 72, "01.01.27", 9);
    record(data, 30)[64] ^= 0x10;
    // Copies of records 0 and 1 become records 300 and 301, beyond the end of the backup, so they
    // can come only from VORKA.DAT. The first gets a date, the second a new text. That makes 302
    // records: 10, 20, 30, 300 and 301 from the data file, 297 from the backup, and dates lost in
    // 20, 30 and 300.
    std::string appended = data.substr(0, 2 * 84);
    std::memcpy(appended.data() + 72, "02.01.27", 9);
    std::memcpy(appended.data() + 84, "Angef\x81gt", 9);
    data += appended;
    scratch::write_file(dir / "VORKA.DAT", data);

    const Finished back = run_program(rollback_program, dir.path());
    EXPECT_EQ(back.status, 0);
    EXPECT_EQ(back.output, title_screen +
                               "VORKA.DAT ist wieder im Satzaufbau 04: 302 S\x84tze, davon 297 unver\x84ndert aus "
                               "VORKA.SIK\nund 5 aus VORKA.DAT; die Datei im Satzaufbau 05 steht in VORKA.S05." +
                               light_red +
                               "\nHinweis: 3 S\x84tze trugen einen Zusatztext (etwa ein Datum), den der Satzaufbau 04\n"
                               "nicht aufnehmen kann; er steht nur noch in VORKA.S05." +
                               farewell);
    const std::string result = scratch::read_file(dir / "VORKA.DAT");
    EXPECT_TRUE(result == scratch::roll_back_slowly(original, data).bytes) << "the result differs";
    // ASSERT, because the substr calls below go up to record 301 and could throw on a result that
    // is too short. 302 records of 72 bytes are 21,744 bytes.
    ASSERT_EQ(result.size(), 302u * 72);
    EXPECT_TRUE(result.compare(0, 10 * 72, original, 0, 10 * 72) == 0) << "untouched records differ";
    EXPECT_EQ(result.substr(10 * 72, 72), data.substr(10 * 84, 72));
    EXPECT_EQ(result.substr(30 * 72, 72), data.substr(30 * 84, 72));
    EXPECT_EQ(result.substr(301 * 72, 72), data.substr(301 * 84, 72));
    EXPECT_TRUE(scratch::read_file(dir / "VORKA.S05") == data) << "VORKA.S05 differs";
    EXPECT_TRUE(scratch::read_file(dir / "VORKA.SIK") == original) << "VORKA.SIK changed";
    EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT VORKA.S05 VORKA.SIK");
}

// Without a usable VORKA.SIK every record is the data file's first 72 bytes; VORKA.SIK is left
// as it is.
TEST_F(RollbackProgram, BuildsTheResultFromTheDataFileAloneWithoutAnOldLayoutBackup) {
    struct Case {
        const char* what;
        // Plain function pointers take only lambdas without captures, so a case cannot reach `dir`
        // and names its files relative to the working directory.
        void (*make_backup)(const std::string& original, const std::string& converted);
        const char* notice;
    };
    const Case cases[] = {
        {"no VORKA.SIK", [](const std::string&, const std::string&) { ::unlink("VORKA.SIK"); },
         "Hinweis: VORKA.SIK gibt es nicht"},
        {"VORKA.SIK in layout 05",
         [](const std::string&, const std::string& converted) { scratch::write_file("VORKA.SIK", converted); },
         "Hinweis: VORKA.SIK ist nicht im Satzaufbau 04 und wurde nicht verwendet"},
        {"VORKA.SIK a link to the old file",
         [](const std::string& original, const std::string&) {
             ::unlink("VORKA.SIK");
             // The link's target holds a proper layout-04 file, the very bytes of the original, so
             // the refusal rests on VORKA.SIK being a link and not on its content.
             scratch::write_file("alt.04", original);
             ASSERT_EQ(symlink("alt.04", "VORKA.SIK"), 0);
         },
         "Hinweis: VORKA.SIK ist keine gew\x94hnliche Datei und wurde nicht verwendet"},
    };
    const std::string original = scratch::sample_file(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string converted = migrate(dir.path(), original);
        c.make_backup(original, converted);
        const bool had_backup = scratch::exists("VORKA.SIK");
        const std::string backup = had_backup ? scratch::read_file("VORKA.SIK") : "";

        const Finished back = run_program(rollback_program, dir.path());
        EXPECT_EQ(back.status, 0);
        EXPECT_EQ(back.output, title_screen +
                                   "VORKA.DAT ist wieder im Satzaufbau 04: 300 S\x84tze;\n"
                                   "die Datei im Satzaufbau 05 steht in VORKA.S05." +
                                   light_red + "\n" + c.notice + ";\ndie S\x84tze stammen alle aus VORKA.DAT." +
                                   farewell);
        EXPECT_TRUE(scratch::read_file(dir / "VORKA.DAT") == scratch::roll_back_slowly("", converted).bytes)
            << "not the data file's first 72 bytes";
        EXPECT_TRUE(scratch::read_file(dir / "VORKA.S05") == converted) << "VORKA.S05 differs";
        EXPECT_EQ(scratch::exists("VORKA.SIK"), had_backup);
        if (had_backup) {
            EXPECT_TRUE(scratch::read_file("VORKA.SIK") == backup) << "VORKA.SIK changed";
        }
        // The cases share one directory, so each pass must start without the files of the last.
        // Where a name is missing, unlink just fails and its result is ignored.
        for (const char* name : {"VORKA.DAT", "VORKA.S05", "VORKA.SIK", "alt.04"}) ::unlink(name);
    }
}

// What the rollback refuses or has nothing to do for: every file stays as it was.
TEST_F(RollbackProgram, RefusesWithoutChangingAFile) {
    struct Case {
        const char* what;
        void (*set_up)(const std::string& original, const std::string& converted);
        std::string said;
        int status;
    };
    const Case cases[] = {
        {"no data file", [](const std::string&, const std::string&) {}, "", 0},
        {"layout 04 already",
         [](const std::string& original, const std::string&) {
             scratch::write_file("VORKA.DAT", original);
             scratch::write_file("VORKA.SIK", original);
         },
         light_red + "VORKA.DAT ist schon im Layout 04 und bleibt unver\x84ndert.", 0},
        {"an empty data file", [](const std::string&, const std::string&) { scratch::write_file("VORKA.DAT", ""); },
         light_red + "VORKA.DAT ist schon im Layout 04 und bleibt unver\x84ndert.", 0},
        {"a damaged layout-05 file",
         [](const std::string& original, const std::string& converted) {
             // 300 records of 84 bytes make 25,200; the ten letters leave a remainder of 10, the
             // number in the message. The message's literals are split behind \x84 and \x81 where
             // a d or c follows, because a hex escape runs on over hex digits and would swallow
             // the letter.
             scratch::write_file("VORKA.DAT", converted + "Abgerissen");
             scratch::write_file("VORKA.SIK", original);
         },
         light_red +
             "Fehler: VORKA.DAT sieht umgestellt aus, ist aber besch\x84" "digt:\n"
             "am Ende stehen 10 Bytes eines unvollst\x84ndigen Satzes.\n"
             "Eine besch\x84" "digte Datei wird nicht zur\x81" "ckgestellt; mehr zeigt\n"
             "\"vorka-records check\". VORKA.DAT ist unver\x84ndert.",
         1},
        {"a VORKA.S05 that is a directory",
         [](const std::string& original, const std::string& converted) {
             scratch::write_file("VORKA.DAT", converted);
             scratch::write_file("VORKA.SIK", original);
             // The kept layout-05 file cannot take a name held by a directory. The run has to find
             // this out before it replaces VORKA.DAT, for the data file must still be as it was.
             ASSERT_EQ(mkdir("VORKA.S05", 0755), 0);
         },
         light_red + "Fehler: VORKA.S05 konnte nicht angelegt werden: Ist ein Verzeichnis.\n"
                     "VORKA.DAT ist unver\x84ndert.",
         1},
    };
    const std::string original = scratch::sample_file(300, 3);
    const std::string converted = scratch::convert_slowly(original);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set_up(original, converted);
        // Taken after set_up and before the run, so this is the state to be left. The equal
        // listing afterwards also shows that no working file stays behind.
        const std::string names = scratch::listing(dir.path());
        const std::string data = scratch::exists("VORKA.DAT") ? scratch::read_file("VORKA.DAT") : "";

        const Finished back = run_program(rollback_program, dir.path());
        EXPECT_EQ(back.output, title_screen + c.said + farewell);
        EXPECT_EQ(back.status, c.status);
        EXPECT_EQ(scratch::listing(dir.path()), names);
        if (scratch::exists("VORKA.DAT")) {
            EXPECT_TRUE(scratch::read_file("VORKA.DAT") == data) << "VORKA.DAT changed";
        }
        for (const char* name : {"VORKA.DAT", "VORKA.SIK"}) ::unlink(name);
        ::rmdir("VORKA.S05");
    }
}

// Exactly --help or --version alone: a text, exit 0, no screen, no file touched; any other
// argument is ignored.
TEST_F(RollbackProgram, PrintsHelpAndVersionWithoutTouchingAFile) {
    const std::string converted = scratch::convert_slowly(scratch::sample_file(10));
    scratch::write_file(dir / "VORKA.DAT", converted);
    const Finished help = run_program(rollback_program, dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("vorka05to04 stellt die Vorka-Datendatei VORKA.DAT", 0), 0u) << help.output;
    EXPECT_NE(help.output.find("man vorka05to04"), std::string::npos);
    EXPECT_EQ(help.output.find('\x1b'), std::string::npos) << "a screen was drawn";
    const Finished version = run_program(rollback_program, dir.path(), {"--version"});
    EXPECT_EQ(version.output, "vorka05to04 " PROJECT_VERSION "\n");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT");
    EXPECT_TRUE(scratch::read_file(dir / "VORKA.DAT") == converted) << "the data file changed";

    // Two arguments, so neither stands alone: both are ignored and a full rollback runs. VORKA.S05
    // appears but no VORKA.SIK, since the data file was written here and not converted by the
    // program.
    const Finished run = run_program(rollback_program, dir.path(), {"--version", "--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.rfind(title_screen, 0), 0u);
    EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT VORKA.S05");
}

// Names the run writes that someone planted are removed as names, never followed.
TEST_F(RollbackProgram, NeverFollowsAPlantedName) {
    const std::string original = scratch::sample_file(100);
    const std::string converted = migrate(dir.path(), original);
    scratch::write_file(dir / "opfer", "not to be touched");
    // Writing through this link would overwrite opfer, and opening the FIFO for writing would
    // block for want of a reader, so the run would hang. The final listing must show neither name.
    ASSERT_EQ(symlink("opfer", (dir / "VORKA.XYX").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "VORKA.S05.NEU").c_str(), 0644), 0);

    const Finished back = run_program(rollback_program, dir.path());
    EXPECT_EQ(back.status, 0) << back.output;
    EXPECT_TRUE(scratch::read_file(dir / "VORKA.DAT") == original) << "not rolled back";
    EXPECT_TRUE(scratch::read_file(dir / "VORKA.S05") == converted) << "VORKA.S05 differs";
    EXPECT_EQ(scratch::read_file(dir / "opfer"), "not to be touched");
    EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT VORKA.S05 VORKA.SIK opfer");
}

// Starts `program` in `directory` with its screen going to the file `screen`.
pid_t start(const std::string& program, const std::string& directory, const std::string& screen) {
    const pid_t pid = fork();
    if (pid == 0) {
        // Opened before child::exec is given `directory`, so a relative `screen` counts from the
        // parent's working directory. On failure _exit leaves without running the parent's exit
        // handlers or flushing its copied stdio buffers; 125 is neither 0 nor 1, so the test
        // reports it.
        const int fd = ::open(screen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(125);
        child::exec({program}, {}, directory);
    }
    return pid;
}

// Gives the exit status, or -1 when the fork or waitpid failed or a signal ended the child. The
// check for pid <= 0 comes first because waitpid(-1) would wait for any child and waitpid(0) for
// any in the process group.
int wait_for(pid_t pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A conversion and a rollback started together on one directory: whichever finds the other
// at work changes nothing and says so; the files are always whole states of one run or both.
TEST_F(RollbackProgram, NeverRunsAtOnceWithAConversion) {
    const std::string original = scratch::sample_file(60000);
    std::string data = scratch::convert_slowly(original);
    std::memcpy(record(data, 7) + 72, "24.12.26", 9);  // so that each state can be told
    const std::string back = scratch::roll_back_slowly(original, data).bytes;
    // Layout 04 cannot hold the date in record 7, so a conversion after the rollback does not
    // bring it back: `forward_again` differs from `data` there, and the two layout-05 states can
    // be told apart.
    const std::string forward_again = scratch::convert_slowly(back);
    ASSERT_EQ(mkdir("runs", 0755), 0);
    // A directory of its own keeps the screen files first and second out of the listing checked
    // below.
    const std::string work = dir / "runs";
    const std::string locked = "wird gerade von einer anderen Umstellung bearbeitet";
    int refused = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        scratch::write_file(work + "/VORKA.DAT", data);
        scratch::write_file(work + "/VORKA.SIK", original);
        const bool rollback_first = round % 2 == 0;
        const pid_t first = start(rollback_first ? rollback_program : converter_program, work, dir / "first");
        const pid_t second = start(rollback_first ? converter_program : rollback_program, work, dir / "second");
        for (const auto& [pid, screen] : {std::pair{first, "first"}, std::pair{second, "second"}}) {
            // Each pass waits for one child, so both have ended before the files are read. Status
            // 1 passes only with the lock message; another failure, or -1 from wait_for, fails the
            // test.
            const int status = wait_for(pid);
            const std::string said = scratch::read_file(dir / screen);
            EXPECT_TRUE(status == 0 || (status == 1 && said.find(locked) != std::string::npos))
                << "status " << status << ": " << said;
            if (status == 1) ++refused;
        }
        const std::string now = scratch::read_file(work + "/VORKA.DAT");
        const std::string sik = scratch::read_file(work + "/VORKA.SIK");
        // Three whole states are allowed. `data`: the rollback was refused. `back`: it ran, and
        // the conversion was refused or came before it. `forward_again`: the conversion came after
        // the rollback and kept the rolled-back file as the new VORKA.SIK.
        if (now == data) {
            EXPECT_TRUE(sik == original) << "VORKA.SIK changed";
        } else if (now == back) {
            EXPECT_TRUE(sik == original) << "VORKA.SIK changed";
        } else {
            EXPECT_TRUE(now == forward_again) << "VORKA.DAT is no whole state";
            EXPECT_TRUE(sik == back) << "VORKA.SIK is not the rolled-back file";
        }
        if (scratch::exists(work + "/VORKA.S05")) {
            EXPECT_TRUE(scratch::read_file(work + "/VORKA.S05") == data) << "VORKA.S05 incomplete";
        }
        const std::string names = scratch::listing(work);
        EXPECT_TRUE(names == "VORKA.DAT VORKA.SIK" || names == "VORKA.DAT VORKA.S05 VORKA.SIK") << names;
        for (const char* name : {"VORKA.DAT", "VORKA.SIK", "VORKA.S05"}) ::unlink((work + "/" + name).c_str());
    }
    // The count is only printed: whether two runs overlap is a matter of timing, so zero is no
    // failure.
    std::printf("%d of 16 runs found the other at work\n", refused);
}

// The lock is the converter's: a rollback that finds it taken touches nothing.
TEST_F(RollbackProgram, TouchesNothingWhileTheDirectoryIsLocked) {
    const std::string original = scratch::sample_file(50);
    const std::string converted = migrate(dir.path(), original);
    // flock works on an open directory, and the lock lasts while this descriptor stays open, so
    // the child is run to its end before close. LOCK_NB makes a lock already taken fail the test
    // at once where it would otherwise wait.
    const int lock = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    const Finished back = run_program(rollback_program, dir.path());
    ::close(lock);
    EXPECT_EQ(back.status, 1);
    EXPECT_NE(back.output.find("VORKA.DAT wird gerade von einer anderen Umstellung bearbeitet"), std::string::npos)
        << back.output;
    EXPECT_TRUE(scratch::read_file(dir / "VORKA.DAT") == converted) << "VORKA.DAT changed";
    EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT VORKA.SIK");
}

}  // namespace
