// The program itself, run as a child in a scratch directory: its exact screen bytes through
// a pipe, its exit status and the files it leaves; and on a pseudo-terminal with a UTF-8
// locale, the same screen translated to UTF-8.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/converter/scratch.h"
#include "tests/support/child.h"
#include "tests/support/pty.h"
#include "tests/support/tmux.h"

namespace {

const std::string program = VORKA_BINARY;
const std::string sample_path = VORKA_SAMPLE;

using child::Finished;

// Runs the program in `directory` with standard output on a pipe and a UTF-8 locale (which
// must make no difference to a pipe).
Finished run_through_pipe(const std::string& directory, const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return child::run_piped(argv, {}, {"LANG=C.UTF-8", "LC_ALL=", "LC_CTYPE="}, directory);
}

// Clear screen, light cyan title bar at the top left, light red rule, light grey.
const std::string title_screen = "\x1b[2J\x1b[1;36;40m\x1b[1;1H Vorka 04to05 Converter" + std::string(57, ' ') +
                                 "\x1b[1;31;40m" + std::string(80, '\xC4') + "\x1b[0;37;40m";
// Yellow farewell, then light grey again.
const std::string farewell = "\x1b[1;33;40m\n\nDas war's...\n\n\x1b[0;37;40m";
const std::string light_red = "\x1b[1;31;40m";

class Program : public testing::Test {
protected:
    scratch::Directory dir;
};

TEST_F(Program, ConvertsTheSampleQuietly) {
    const std::string sample = scratch::read_file(sample_path);
    ASSERT_FALSE(sample.empty());
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"--help", "VORKA.SIK", "-"}}) {
        SCOPED_TRACE(testing::Message() << arguments.size() << " arguments");
        scratch::write_file(dir / "VORKA.DAT", sample);
        const Finished run = run_through_pipe(dir.path(), arguments);
        EXPECT_EQ(run.output, title_screen + farewell);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(scratch::read_file(dir / "VORKA.DAT") == scratch::convert_slowly(sample)) << "not converted";
        EXPECT_TRUE(scratch::read_file(dir / "VORKA.SIK") == sample) << "backup differs";
        EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT VORKA.SIK");
    }
}

TEST_F(Program, ShowsTheTitleScreenAndCreatesNothingWithoutADataFile) {
    const Finished run = run_through_pipe(dir.path());
    EXPECT_EQ(run.output, title_screen + farewell);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(scratch::listing(dir.path()), "");
}

TEST_F(Program, NamesTheFileAndTheReasonWhenItFails) {
    const std::string sample = scratch::read_file(sample_path);
    scratch::write_file(dir / "VORKA.DAT", sample);
    ASSERT_EQ(mkdir((dir / "VORKA.SIK").c_str(), 0755), 0);  // no backup can be written
    const Finished run = run_through_pipe(dir.path());
    EXPECT_EQ(run.output, title_screen + light_red +
                              "Fehler: VORKA.SIK konnte nicht angelegt werden: Ist ein Verzeichnis.\n"
                              "VORKA.DAT ist unver\x84ndert." +
                              farewell);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(scratch::read_file(dir / "VORKA.DAT") == sample) << "the data file changed";
    EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT VORKA.SIK");
}

TEST_F(Program, LeavesAConvertedFileAloneOnTheSecondRun) {
    const std::string sample = scratch::read_file(sample_path);
    scratch::write_file(dir / "VORKA.DAT", sample);
    ASSERT_EQ(run_through_pipe(dir.path()).status, 0);
    const std::string converted = scratch::read_file(dir / "VORKA.DAT");

    const Finished again = run_through_pipe(dir.path());
    EXPECT_EQ(again.output, title_screen + light_red + "VORKA.DAT ist bereits umgestellt und bleibt unver\x84ndert." +
                                farewell);
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(scratch::read_file(dir / "VORKA.DAT") == converted) << "converted twice";
    EXPECT_TRUE(scratch::read_file(dir / "VORKA.SIK") == sample) << "the first backup is lost";
}

TEST_F(Program, RefusesADamagedConvertedFile) {
    const std::string sample = scratch::read_file(sample_path);
    scratch::write_file(dir / "VORKA.DAT", sample);
    ASSERT_EQ(run_through_pipe(dir.path()).status, 0);
    const std::string torn = scratch::read_file(dir / "VORKA.DAT") + "Abgerissen";  // a record cut off
    scratch::write_file(dir / "VORKA.DAT", torn);

    const Finished again = run_through_pipe(dir.path());
    EXPECT_EQ(again.output, title_screen + light_red +
                                "Fehler: VORKA.DAT sieht umgestellt aus, ist aber besch\x84" "digt:\n"
                                "am Ende stehen 10 Bytes eines unvollst\x84ndigen Satzes.\n"
                                "Eine besch\x84" "digte Datei wird nicht noch einmal umgestellt; mehr zeigt\n"
                                "\"vorka-records check\". VORKA.DAT ist unver\x84ndert." +
                                farewell);
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(scratch::read_file(dir / "VORKA.DAT") == torn) << "the data file changed";
    EXPECT_TRUE(scratch::read_file(dir / "VORKA.SIK") == sample) << "the first backup is lost";
}

// Exactly --help or --version alone: a text, exit 0, no screen, no file touched. Any other
// argument is ignored and the run converts.
TEST_F(Program, PrintsHelpAndVersionWithoutTouchingAFile) {
    const std::string sample = scratch::read_file(sample_path);
    scratch::write_file(dir / "VORKA.DAT", sample);
    const Finished help = run_through_pipe(dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("vorka04to05 stellt die Vorka-Datendatei VORKA.DAT", 0), 0u) << help.output;
    for (const char* named : {"VORKA.DAT", "VORKA.SIK ", "VORKA.XYX", "VORKA.SIK.NEU", "man vorka04to05",
                              "Ende mit 0", "mit 1"}) {
        EXPECT_NE(help.output.find(named), std::string::npos) << named;
    }
    // No package installs the project's README; the manual page is installed with the program.
    EXPECT_EQ(help.output.find("README"), std::string::npos) << help.output;
    EXPECT_EQ(help.output.find('\x1b'), std::string::npos) << "a screen was drawn";
    // The help is text, in the locale's character set into a pipe too (the screen is not).
    EXPECT_NE(help.output.find("Byte f\xC3\xBCr Byte"), std::string::npos) << help.output;
    const Finished ascii = child::run_piped({program, "--help"}, {}, {"LANG=C", "LC_ALL=", "LC_CTYPE="}, dir.path());
    EXPECT_EQ(ascii.status, 0);
    EXPECT_NE(ascii.output.find("Byte fur Byte"), std::string::npos) << ascii.output;
    // Into a full disk: the help did not arrive, and the exit status says so.
    for (const char* option : {"--help", "--version"}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int full = ::open("/dev/full", O_WRONLY);
            const int null = ::open("/dev/null", O_WRONLY);
            if (full < 0 || null < 0 || dup2(full, STDOUT_FILENO) < 0 || dup2(null, STDERR_FILENO) < 0) _exit(125);
            child::exec({program, option}, {}, dir.path());
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << option << ": status " << status;
    }

    const Finished version = run_through_pipe(dir.path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "vorka04to05 " PROJECT_VERSION "\n");
    EXPECT_TRUE(scratch::read_file(dir / "VORKA.DAT") == sample) << "the data file changed";
    EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT");

    // Not alone, or something else: ignored, the file is converted.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--version", "--help"}, {"-h"}, {"--hilfe"}}) {
        SCOPED_TRACE(arguments[0]);
        scratch::write_file(dir / "VORKA.DAT", sample);
        const Finished run = run_through_pipe(dir.path(), arguments);
        EXPECT_EQ(run.output, title_screen + farewell);
        EXPECT_TRUE(scratch::read_file(dir / "VORKA.DAT") == scratch::convert_slowly(sample)) << "not converted";
        ::unlink((dir / "VORKA.SIK").c_str());
    }

    // On a UTF-8 terminal the umlauts of the help arrive as UTF-8.
    pty::Child child = pty::spawn({program, "--help"}, {"LANG=C.UTF-8", "LC_ALL=", "LC_CTYPE="}, dir.path());
    ASSERT_TRUE(child.started());
    const std::string shown = child.read_to_end();
    child.wait();
    EXPECT_NE(shown.find("Byte f\xC3\xBCr Byte"), std::string::npos) << shown;
}

TEST_F(Program, TellsOfAPartialRecordAtTheEnd) {
    const std::string sample = scratch::read_file(sample_path) + "Teil";
    scratch::write_file(dir / "VORKA.DAT", sample);
    const Finished run = run_through_pipe(dir.path());
    EXPECT_EQ(run.output, title_screen + light_red +
                              "Hinweis: Die letzten 4 Bytes von VORKA.DAT ergeben keinen ganzen Satz;\n"
                              "sie stehen unver\x84ndert in VORKA.SIK." +
                              farewell);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(scratch::read_file(dir / "VORKA.SIK") == sample) << "the partial record is lost";
}

TEST_F(Program, CompletesWithItsScreenIntoAClosedPipe) {
    const std::string sample = scratch::read_file(sample_path);
    scratch::write_file(dir / "VORKA.DAT", sample);
    int screen[2];
    ASSERT_EQ(pipe(screen), 0);
    ::close(screen[0]);  // the reader is gone before the program writes a byte
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGPIPE, SIG_DFL);  // as from a shell, whatever the test program does
        dup2(screen[1], STDOUT_FILENO);
        child::exec({program}, {}, dir.path());
    }
    ::close(screen[1]);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(scratch::read_file(dir / "VORKA.DAT") == scratch::convert_slowly(sample)) << "not converted";
    EXPECT_TRUE(scratch::read_file(dir / "VORKA.SIK") == sample) << "backup differs";
}

TEST_F(Program, ShowsNamesAsTheUserTypedThem) {
    // A link into a folder with an umlaut, to the run's own temporary file: the message names it.
    ASSERT_EQ(mkdir((dir / "M\xC3\xBCll").c_str(), 0755), 0);
    scratch::write_file(dir / "M\xC3\xBCll/VORKA.XYX", scratch::read_file(sample_path));
    ASSERT_EQ(symlink("M\xC3\xBCll/VORKA.XYX", (dir / "VORKA.DAT").c_str()), 0);
    char* real = realpath(dir.path().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string folder = std::string(real) + "/M";
    std::free(real);

    const Finished piped = run_through_pipe(dir.path());
    EXPECT_EQ(piped.status, 1);
    EXPECT_NE(piped.output.find("Verweis auf " + folder + "\x81ll/VORKA.XYX.\n"), std::string::npos) << piped.output;

    pty::Child child = pty::spawn({program}, {"LANG=C.UTF-8", "LC_ALL=", "LC_CTYPE="}, dir.path());
    ASSERT_TRUE(child.started());
    const std::string shown = child.read_to_end();
    child.wait();
    EXPECT_NE(shown.find("Verweis auf " + folder + "\xC3\xBCll/VORKA.XYX.\r\nVORKA.DAT ist unver\xC3\xA4ndert."),
              std::string::npos)
        << shown;
}

TEST_F(Program, DrawsTheRuleAsALineOnAUtf8Terminal) {
    scratch::write_file(dir / "VORKA.DAT", scratch::read_file(sample_path));
    pty::Child child = pty::spawn({program}, {"LANG=C.UTF-8", "LC_ALL=", "LC_CTYPE=", "TERM=xterm"}, dir.path());
    ASSERT_TRUE(child.started());
    const int status = child.wait();
    const std::string shown = child.take();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::string rule;
    for (int i = 0; i < 80; ++i) rule += "\xE2\x94\x80";  // U+2500 BOX DRAWINGS LIGHT HORIZONTAL
    // The terminal turns each line feed into carriage return and line feed. After the screen's
    // last colour the terminal gets its own attributes back, for the shell's prompt.
    EXPECT_EQ(shown, "\x1b[2J\x1b[1;36;40m\x1b[1;1H Vorka 04to05 Converter" + std::string(57, ' ') +
                         "\x1b[1;31;40m" + rule + "\x1b[0;37;40m" +
                         "\x1b[1;33;40m\r\n\r\nDas war's...\r\n\r\n\x1b[0;37;40m\x1b[0m");
    EXPECT_EQ(shown.find('\xC4'), std::string::npos);
}

// On a terminal without back-colour erase whose attributes outlive the program (GNU screen),
// the shell's next output has the terminal's own colours, not the converter's black.
TEST_F(Program, InGnuScreenTheShellsNextOutputHasItsOwnColours) {
    if (tmux::program().empty() || tmux::gnu_screen().empty()) {
        GTEST_SKIP() << "tmux or GNU screen is not installed (scripts/ensure-tools.sh tests)";
    }
    scratch::write_file(dir / "VORKA.DAT", scratch::read_file(sample_path));
    const std::string screen_directory = dir / "screen";
    ASSERT_EQ(mkdir(screen_directory.c_str(), 0700), 0);
    const tmux::GnuScreen gnu_screen = tmux::in_gnu_screen(program, "shell-after-run", screen_directory);
    const tmux::Session screen(gnu_screen.argv, 80, 24, {"LC_ALL=C.UTF-8", gnu_screen.setting}, dir.path());
    ASSERT_TRUE(screen.started());
    ASSERT_TRUE(screen.wait_for("shell-after-run"));
    EXPECT_EQ(screen.attributes_at("Das war's"), "1;33;40");
    EXPECT_EQ(screen.attributes_at("shell-after-run"), "");
}

}  // namespace
