// vorka-records over a site's directories: preflight before the converter runs, check after
// it, as lines and as JSON Lines. Every tree is made in the test with real files.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/converter/loop_mount.h"
#include "tests/converter/scratch.h"
#include "tests/support/child.h"

namespace {

// The paths of the two programs and of the sample come from macros the build defines. The programs
// run as separate processes, so the tests judge them by exit status, output and the files they
// leave, not by calling into them.
const std::string program = RECORDS_BINARY;
const std::string converter_program = CONVERTER_BINARY;
const std::string sample_path = VORKA_SAMPLE;

// The program's standard output alone (standard error with it when `both`), under `locale`.
child::Finished records_run(const std::vector<std::string>& arguments, bool both = true,
                            const std::string& locale = "C.UTF-8", const std::string& binary = program) {
    // The shell is there for the redirection alone. With sh -c the first word after the script
    // becomes $0, here the binary, and the rest become "$@", so directory names with spaces or
    // quotes pass through unsplit. exec replaces the shell, which makes the exit status the
    // program's own.
    std::vector<std::string> argv{"/bin/sh", "-c", both ? "exec \"$0\" \"$@\" 2>&1" : "exec \"$0\" \"$@\" 2>/dev/null",
                                  binary};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // LC_ALL and LC_CTYPE would both override LANG. Set to empty they count as unset, so `locale`
    // decides whatever the caller's environment holds.
    return child::run_piped(argv, {}, {"LANG=" + locale, "LC_ALL=", "LC_CTYPE="});
}

// A final newline adds no empty entry, and empty text gives no lines at all. The size can
// therefore be compared directly with the number of directories.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The order of the findings is kept, so a comparison with an expected list also checks their
// order. at() throws where "code" is missing, which fails the test instead of yielding an empty
// code.
std::vector<std::string> codes(const nlohmann::json& findings) {
    std::vector<std::string> list;
    for (const auto& finding : findings) list.push_back(finding.at("code").get<std::string>());
    return list;
}

// Read during static initialisation. Globals of one source file are set up in the order they are
// written, so this must stay below sample_path. At 72 bytes a record the 40 records make 2880
// bytes, and at 84 bytes after conversion 3360; the expected texts below rest on these sums.
const std::string sample = scratch::read_file(sample_path);  // 40 records of layout 04

// ASSERT_ macros return from the function they stand in, so the helper has to be void. A failure
// here is recorded but ends only the helper, and the calling test goes on.
void make_dir(const std::string& name) { ASSERT_EQ(mkdir(name.c_str(), 0755), 0) << name; }

// Runs the real converter with `dir` as its working directory, since it is given no path. For
// cases where it should succeed: any status but 0 is a failure, so tests that expect a refusal
// call child::run_piped themselves.
void convert_in(const std::string& dir) {
    const child::Finished run = child::run_piped({converter_program}, {}, {}, dir);
    ASSERT_EQ(run.status, 0) << dir << ": " << run.output;
}

// A directory holding the sample.
void sample_dir(const std::string& name) {
    make_dir(name);
    scratch::write_file(name + "/VORKA.DAT", sample);
}

// One directory of the tree and what preflight must say about it.
struct Row {
    // Used three ways: as the directory to create, as the argument given to preflight and as the
    // name expected back in the JSON "dir".
    const char* dir;
    const char* verdict;
    // The codes in the order preflight must report them; an empty list means that none may appear.
    std::vector<std::string> problems;
    std::vector<std::string> notices;
    const char* line;  // the whole line; for a ready one up to the free space, which varies
};

// GoogleTest builds a new fixture for each test, so each gets its own directory. The tests use
// relative names such as "ready", which resolve inside root because it is the working directory
// while they run.
class Site : public testing::Test {
protected:
    scratch::Directory root;
};

TEST_F(Site, PreflightGivesEachDirectoryItsVerdictAndProblems) {
    sample_dir("ready");
    sample_dir("converted");
    convert_in("converted");
    sample_dir("rolled_back");
    convert_in("rolled_back");
    // A rollback done by hand with two renames: the converted file steps aside as VORKA.S05 first,
    // then the backup takes its place. In the other order the second file would overwrite the
    // first.
    ASSERT_EQ(rename("rolled_back/VORKA.DAT", "rolled_back/VORKA.S05"), 0);
    ASSERT_EQ(rename("rolled_back/VORKA.SIK", "rolled_back/VORKA.DAT"), 0);
    make_dir("empty");
    sample_dir("damaged");
    convert_in("damaged");
    {  // record 7's filler no longer zero: most records still pass, so it is a damaged new file
        std::string data = scratch::read_file("damaged/VORKA.DAT");
        // Record 7 starts at 6 * 84 = 504, so this is offset 586, byte 82 of the record. The
        // expected text names both numbers.
        data[6 * 84 + 82] = 'x';
        scratch::write_file("damaged/VORKA.DAT", data);
    }
    sample_dir("leftovers");
    scratch::write_file("leftovers/VORKA.XYX", "half a temporary file");
    scratch::write_file("leftovers/VORKA.SIK.NEU", "half a backup");
    sample_dir("second_name");
    // The second hard link lies beside the directory, not in it, so the directory's own listing
    // stays VORKA.DAT alone and only the link count gives it away.
    ASSERT_EQ(link("second_name/VORKA.DAT", "second_name.other"), 0);
    make_dir("fifo");
    // An ordinary blocking open of a FIFO for reading waits for a writer, and there is none here.
    // Preflight must reach its verdict without getting stuck on it.
    ASSERT_EQ(mkfifo("fifo/VORKA.DAT", 0644), 0);
    sample_dir("locked");
    // The lock belongs to this open directory and lasts until the descriptor is closed further
    // down. O_CLOEXEC keeps the programs started meanwhile from inheriting a copy, which would
    // share the lock.
    const int lock = open("locked", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);  // as a running converter holds it
    make_dir("undecided");  // seven old records or six new ones: the converter leaves it alone
    // 504 is 7 * 72 and also 6 * 84, so the size fits both layouts, and zero bytes give no hint
    // which one it is.
    scratch::write_file("undecided/VORKA.DAT", std::string(504, '\0'));

    // The order matters: the checks below pick single directories by index, with 5 for leftovers,
    // 6 for second_name, 7 for fifo and 8 for locked. A new row belongs at the end, or those
    // indices must move with it, and the counts in the summary line change either way.
    const std::vector<Row> rows = {
        {"ready", "ready", {}, {},
         "ready: bereit: Satzaufbau 04, 40 Sätze; schreibt 3360 Bytes, Sicherung als zweiter Name von VORKA.DAT, "
         "ohne Platz; braucht "},
        {"converted", "converted", {}, {}, "converted: schon umgestellt: Satzaufbau 05, 40 Sätze."},
        {"rolled_back", "rolled_back", {}, {},
         "rolled_back: zurückgestellt (VORKA.S05 liegt daneben), bereit zur erneuten Umstellung: Satzaufbau 04, "
         "40 Sätze; schreibt 3360 Bytes, Sicherung als zweiter Name von VORKA.DAT, ohne Platz; braucht "},
        {"empty", "problem", {"no_data_file"}, {}, "empty: nicht bereit: kein VORKA.DAT."},
        {"damaged", "problem", {"damaged"}, {},
         "damaged: nicht bereit: VORKA.DAT ist im Satzaufbau 05, aber beschädigt: Satz 7 hat an Byte 82 kein "
         "Null-Byte (die Bytes 81 bis 83 sind immer null)."},
        {"leftovers", "ready", {}, {"leftover_temp", "leftover_staged"},
         "leftovers: bereit: Satzaufbau 04, 40 Sätze; schreibt 3360 Bytes, Sicherung als zweiter Name von "
         "VORKA.DAT, ohne Platz; braucht "},
        {"second_name", "ready", {}, {"second_name"},
         "second_name: bereit: Satzaufbau 04, 40 Sätze; schreibt 6240 Bytes, Sicherung als Kopie (2880 Bytes); "
         "braucht "},
        {"fifo", "problem", {"not_regular"}, {}, "fifo: nicht bereit: VORKA.DAT ist keine gewöhnliche Datei."},
        {"locked", "problem", {"locked"}, {},
         "locked: nicht bereit: Satzaufbau 04, 40 Sätze; schreibt 3360 Bytes, Sicherung als zweiter Name von "
         "VORKA.DAT, ohne Platz; braucht "},
        {"undecided", "problem", {"layout_undecided"}, {},
         "undecided: nicht bereit: VORKA.DAT passt in beide Satzaufbauten: ob die Datei schon umgestellt ist, "
         "lässt sich nicht sicher sagen, und die Umstellung lässt sie unverändert (Klarheit gibt "
         "\"vorka-records check\")."},
    };
    std::vector<std::string> dirs;
    for (const Row& row : rows) dirs.push_back(row.dir);
    std::vector<std::string> arguments{"preflight"};
    arguments.insert(arguments.end(), dirs.begin(), dirs.end());

    // What preflight must leave as it found it: every name, and every directory's change time.
    const auto state = [&dirs] {
        // A probe file that is created and removed again leaves the listing as it was, but it
        // moves the directory's modification and change times. Comparing the nanoseconds as well
        // catches that.
        std::string all;
        for (const std::string& dir : dirs) {
            struct stat status {};
            stat(dir.c_str(), &status);
            all += dir + ": " + scratch::listing(dir) + " " + std::to_string(status.st_mtim.tv_nsec) + " " +
                   std::to_string(status.st_ctim.tv_nsec) + "\n";
        }
        return all;
    };
    const std::string untouched = state();

    const child::Finished text = records_run(arguments);
    // One directory with a problem is enough for status 1, although five of the ten have none.
    EXPECT_EQ(text.status, 1) << text.output;
    const std::vector<std::string> lines = lines_of(text.output);
    // One line for each directory and the summary. Standard error is merged in here, so a stray
    // message would show up as an extra line.
    ASSERT_EQ(lines.size(), rows.size() + 1) << text.output;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].dir);
        EXPECT_TRUE(lines[i].starts_with(rows[i].line)) << lines[i];
    }
    EXPECT_NE(lines[5].find(" Hinweis: VORKA.XYX liegt von einem früheren Lauf da; die Umstellung entfernt es."
                            " Hinweis: VORKA.SIK.NEU liegt von einem früheren Lauf da; die Umstellung entfernt es."),
              std::string::npos)
        << lines[5];
    EXPECT_TRUE(lines[6].ends_with(" Hinweis: VORKA.DAT hat einen zweiten Namen: die Sicherung wird kopiert."))
        << lines[6];
    EXPECT_TRUE(lines[8].ends_with(": ein anderer Lauf hält die Sperre des Verzeichnisses.")) << lines[8];
    EXPECT_EQ(lines.back(), "Zusammenfassung: 10 Verzeichnisse, 3 bereit, 1 zurückgestellt, 1 schon umgestellt, "
                            "5 mit Problemen.");

    // The same through JSON, in a locale without umlauts: standard output holds the objects alone.
    arguments.insert(arguments.begin() + 1, "--json");
    const child::Finished json = records_run(arguments, false, "C");
    EXPECT_EQ(json.status, 1);
    const std::vector<std::string> objects = lines_of(json.output);
    // No summary in this form: one object for each directory and nothing else, so a reader can
    // parse every line alike.
    ASSERT_EQ(objects.size(), rows.size()) << json.output;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].dir);
        const nlohmann::json object = nlohmann::json::parse(objects[i]);
        EXPECT_EQ(object.at("dir"), rows[i].dir);
        EXPECT_EQ(object.at("verdict"), rows[i].verdict);
        EXPECT_EQ(codes(object.at("problems")), rows[i].problems);
        EXPECT_EQ(codes(object.at("notices")), rows[i].notices);
        // A row has a space plan exactly where its expected line breaks off at "braucht ". That
        // includes "locked", which is a problem but whose file could be read and measured; for the
        // others both byte counts must not be numbers.
        const bool planned = std::string(rows[i].line).ends_with("braucht ");
        EXPECT_EQ(object.at("bytes_needed").is_number(), planned);
        EXPECT_EQ(object.at("bytes_free").is_number(), planned);
        if (planned) {
            EXPECT_EQ(object.at("records"), 40);
            EXPECT_GE(object.at("bytes_free").get<std::int64_t>(), object.at("bytes_needed").get<std::int64_t>());
        }
    }
    // German texts in UTF-8 whatever the locale.
    EXPECT_EQ(nlohmann::json::parse(objects[7]).at("problems")[0].at("text"), "VORKA.DAT ist keine gewöhnliche Datei");
    const nlohmann::json copied = nlohmann::json::parse(objects[6]);
    EXPECT_EQ(copied.at("backup"), "copy");
    // The copied backup is written in addition to the new file, 6240 bytes in all. In "ready" the
    // backup is only another name for the old file, so just the 3360 count.
    EXPECT_EQ(copied.at("bytes_written"), 2880 + 3360);
    EXPECT_EQ(copied.at("bytes_needed").get<std::int64_t>() % 4096, 0) << "space in whole blocks";
    EXPECT_EQ(nlohmann::json::parse(objects[0]).at("backup"), "link");

    EXPECT_EQ(state(), untouched) << "preflight changed the tree";

    // The converter does what preflight foretold: a second name gets a copy, the sole name a link.
    ::close(lock);
    for (const char* dir : {"ready", "second_name", "leftovers", "locked"}) {
        // Taken before the run because afterwards VORKA.DAT is the converted file. A backup made
        // by linking keeps this inode number, and a copy has one of its own.
        const struct stat before = [&] {
            struct stat status {};
            stat((std::string(dir) + "/VORKA.DAT").c_str(), &status);
            return status;
        }();
        convert_in(dir);
        struct stat backup {};
        ASSERT_EQ(stat((std::string(dir) + "/VORKA.SIK").c_str(), &backup), 0);
        EXPECT_EQ(backup.st_ino == before.st_ino, std::string(dir) != "second_name") << dir;
    }
    // Only the data file and its backup remain: the converter has removed both leftovers, as the
    // two notices said it would.
    EXPECT_EQ(scratch::listing(root / "leftovers"), "VORKA.DAT VORKA.SIK");
    // ... and leaves the file it cannot tell alone.
    const child::Finished refused = child::run_piped({converter_program}, {}, {}, "undecided");
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_EQ(scratch::listing(root / "undecided"), "VORKA.DAT");
}

TEST_F(Site, PreflightEndsWithZeroWhenEveryDirectoryCanGoAndTwoForBadUsage) {
    sample_dir("a");
    sample_dir("b");
    convert_in("b");
    const child::Finished run = records_run({"preflight", "a", "b"});
    // A directory that is already converted needs nothing more, so it does not spoil the zero.
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.output.ends_with("Zusammenfassung: 2 Verzeichnisse, 1 bereit, 0 zurückgestellt, "
                                     "1 schon umgestellt, 0 mit Problemen.\n"))
        << run.output;
    // Changes the working directory of the test process itself, which the child inherits. The bad
    // calls below end at their arguments, so it makes no difference to them.
    ASSERT_EQ(chdir("a"), 0);  // no directory named: the current one
    const child::Finished here = records_run({"preflight"});
    EXPECT_EQ(here.status, 0);
    EXPECT_TRUE(here.output.starts_with(".: bereit: Satzaufbau 04, 40 Sätze;")) << here.output;
    // An unknown option, two options that do not go together and an option that check does not
    // accept like this. Each must end with 2, apart from the 1 that stands for findings, and point
    // to --help.
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"preflight", "--bogus"}, {"preflight", "--json", "--cp850"}, {"check", "--from", "1"}}) {
        const child::Finished usage = records_run(wrong);
        EXPECT_EQ(usage.status, 2) << usage.output;
        EXPECT_NE(usage.output.find("--help"), std::string::npos) << usage.output;
    }
}

// Directory names are bytes: control characters and quotes must be escaped, a name that is no
// UTF-8 must still give valid JSON.
TEST_F(Site, JsonHoldsAnyDirectoryNameAsValidUtf8) {
    // The escape \xFC ends before the r, which is no hex digit. The byte 0xFC cannot occur in
    // UTF-8, while the first name is valid UTF-8 with a quote, a tab and a backslash, all of which
    // JSON must escape.
    const std::string names[] = {"Müller \"Ost\"\t\\1", "Z\xFCrich"};  // the second in Latin-1
    for (const std::string& name : names) sample_dir(name);
    const child::Finished json = records_run({"preflight", "--json", names[0], names[1]}, false, "C");
    EXPECT_EQ(json.status, 0);
    const std::vector<std::string> objects = lines_of(json.output);
    ASSERT_EQ(objects.size(), 2u) << json.output;
    // The parser refuses raw control characters and broken UTF-8, so getting the same bytes back
    // proves the escaping in both directions.
    EXPECT_EQ(nlohmann::json::parse(objects[0]).at("dir"), names[0]);
    EXPECT_NE(objects[0].find("\\t"), std::string::npos) << "a raw tab in " << objects[0];
    // The bad byte comes out as the replacement character U+FFFD, so such a name can be recognised
    // in the JSON but not turned back into the real one.
    EXPECT_EQ(nlohmann::json::parse(objects[1]).at("dir"), "Z\uFFFDrich");
}

TEST_F(Site, PreflightFindsTooLittleSpaceOnASmallFileSystem) {
    // -m 0 keeps ext4 from reserving blocks for root, so the free space does not depend on who
    // asks. -F lets mkfs work on something other than a block device.
    scratch::LoopMount small(root.path(), "mkfs.ext4", {"-q", "-F", "-m", "0"}, 8);
    if (!small.mounted()) GTEST_SKIP() << "no small file system to fill: " << small.why_not();
    const std::string dir = small.path() + "/full";
    make_dir(dir);
    // About 5 MiB of records on about 7 MiB of space: their 6 MiB conversion does not fit.
    std::string data;
    const std::string record = scratch::old_record("Kunde", "Ort", 1, 2);
    // 5242880 / 72 rounds down to 72817 records, 5242824 bytes in the old layout and 6116628 in
    // the new. The old file has to stay until the new one is complete, so both would need room at
    // once.
    for (int i = 0; i < 5 * 1024 * 1024 / 72; ++i) data += record;
    scratch::write_file(dir + "/VORKA.DAT", data);

    const child::Finished json = records_run({"preflight", "--json", dir}, false);
    EXPECT_EQ(json.status, 1);
    // Parses the whole output as one value: a single directory gives a single object, and any
    // further text would make the parser throw.
    const nlohmann::json object = nlohmann::json::parse(json.output);
    EXPECT_EQ(object.at("verdict"), "problem");
    EXPECT_EQ(codes(object.at("problems")), std::vector<std::string>{"no_space"});
    // Worked out from the object's own numbers, because the free space depends on how the file
    // system was made. The message must name exactly this difference.
    const std::int64_t missing = object.at("bytes_needed").get<std::int64_t>() - object.at("bytes_free").get<std::int64_t>();
    ASSERT_GT(missing, 0);
    EXPECT_EQ(object.at("problems")[0].at("text"), "zu wenig Platz: es fehlen " + std::to_string(missing) + " Bytes");
    // The converter agrees: it stops for want of space and leaves the data file as it was.
    const child::Finished run = child::run_piped({converter_program}, {}, {}, dir);
    EXPECT_NE(run.status, 0);
    // EXPECT_TRUE on the comparison, not EXPECT_EQ, so that a failure does not print megabytes of
    // records.
    EXPECT_TRUE(scratch::read_file(dir + "/VORKA.DAT") == data);
}

// What another user meets: setpriv runs the program with numeric ids, no account needed.
TEST_F(Site, PreflightAsAnotherUserFindsWhatTheConverterCouldNotDo) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can run the program as another user";
    // The other user has to be able to pass through the test's directory to reach anything in it.
    ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
    make_dir("bin");
    // A copy that the other user can reach and run, wherever the build directory lies and whatever
    // its modes are.
    scratch::write_file("bin/vorka-records", scratch::read_file(program), 0755);
    sample_dir("read_only");
    // Mode 0555 lets the user enter and read but not create or rename anything, and the conversion
    // needs both.
    ASSERT_EQ(chmod("read_only", 0555), 0);
    sample_dir("attributes");
    ASSERT_EQ(chmod("attributes", 0777), 0);
    // Setting an attribute in the security namespace normally takes a privilege that root has here
    // and the other user lacks, so the user's new files could not carry it over.
    ASSERT_EQ(setxattr("attributes/VORKA.DAT", "security.vorka", "x", 1, 0), 0);
    sample_dir("own");
    ASSERT_EQ(chmod("own", 0777), 0);
    // The file belongs to the very user who will run the program, so neither owner nor group would
    // change and no notice may appear.
    ASSERT_EQ(chown("own/VORKA.DAT", 65533, 65533), 0);
    make_dir("planted");  // a third user's link to root's file
    ASSERT_EQ(chmod("planted", 0777), 0);
    // A relative link target is resolved from the link's own directory, hence the "../".
    ASSERT_EQ(symlink("../read_only/VORKA.DAT", "planted/VORKA.DAT"), 0);
    // lchown changes the link itself, where chown would follow it to root's file. The link's owner
    // is then neither the running user nor the owner of the file it points to.
    ASSERT_EQ(lchown("planted/VORKA.DAT", 65532, 65532), 0);

    // Runs a shell command as user and group 65533 from the test's root, with its bin first in
    // PATH. --clear-groups drops root's supplementary groups, which would otherwise come along and
    // could still grant access.
    const auto as_runner = [this](const std::string& command) {
        return child::run_piped({"/usr/bin/setpriv", "--reuid=65533", "--regid=65533", "--clear-groups", "/bin/sh",
                                 "-c", command},
                                {}, {"LANG=C.UTF-8", "PATH=" + root.path() + "/bin:/usr/bin:/bin"}, root.path());
    };
    const child::Finished run = as_runner("vorka-records preflight --json read_only attributes own planted 2>/dev/null");
    EXPECT_EQ(run.status, 1) << run.output;
    const std::vector<std::string> objects = lines_of(run.output);
    ASSERT_EQ(objects.size(), 4u) << run.output;
    const nlohmann::json read_only = nlohmann::json::parse(objects[0]);
    EXPECT_EQ(codes(read_only.at("problems")), std::vector<std::string>{"not_writable"});
    EXPECT_TRUE(read_only.at("notices").empty()) << "nothing more to say where nothing can be written";
    const nlohmann::json attributes = nlohmann::json::parse(objects[1]);
    EXPECT_EQ(codes(attributes.at("problems")), std::vector<std::string>{"attributes_refused"});
    // The data file is root's, and files created by user 65533 would belong to that user and
    // group.
    EXPECT_EQ(codes(attributes.at("notices")), (std::vector<std::string>{"owner_changes", "group_changes"}));
    EXPECT_EQ(attributes.at("problems")[0].at("text"),
              "das erweiterte Attribut security.vorka von VORKA.DAT können die neuen Dateien nicht bekommen");
    const nlohmann::json own = nlohmann::json::parse(objects[2]);
    EXPECT_EQ(own.at("verdict"), "ready");
    EXPECT_TRUE(own.at("notices").empty()) << own.dump();
    EXPECT_EQ(codes(nlohmann::json::parse(objects[3]).at("problems")), std::vector<std::string>{"untrusted_link"});

    // The converter, run by the same user, agrees where it must stop and where it can go.
    scratch::write_file("bin/vorka04to05", scratch::read_file(converter_program), 0755);
    for (const char* dir : {"read_only", "planted"}) {
        EXPECT_NE(as_runner(std::string("cd ") + dir + " && vorka04to05").status, 0) << dir;
    }
    // The link in "planted" points to this same file, so the one comparison covers both refused
    // runs.
    EXPECT_TRUE(scratch::read_file("read_only/VORKA.DAT") == sample);
    EXPECT_EQ(as_runner("cd own && vorka04to05").status, 0);
}

// The converter ran in some directories and not in others; one was changed after its run.
TEST_F(Site, CheckOverATreeAfterTheConverterRanInSomeDirectories) {
    sample_dir("done");
    convert_in("done");
    sample_dir("changed");
    convert_in("changed");
    {
        std::string data = scratch::read_file("changed/VORKA.DAT");
        // Flipping a bit changes the byte whatever the sample holds there. Offset 338 is byte 2 of
        // record 5, which starts at 4 * 84 = 336.
        data[4 * 84 + 2] ^= 1;  // record 5, a byte of the first text
        scratch::write_file("changed/VORKA.DAT", data);
    }
    sample_dir("not_run");
    make_dir("empty");
    // Mixes all the outcomes in one run; one directory that is not exact or not checked is enough
    // for status 1.
    const child::Finished text = records_run({"check", "done", "changed", "not_run", "empty"});
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.output,
              "done: genau umgestellt: 40 Sätze.\n"
              "changed: nicht genau: changed/VORKA.DAT ist nicht die Umstellung von changed/VORKA.SIK: Satz 5 weicht "
              "ab.\n"
              "not_run: nicht geprüft: not_run/VORKA.DAT ist nicht im Satzaufbau 05.\n"
              "empty: nicht geprüft: empty/VORKA.DAT fehlt.\n"
              "Zusammenfassung: 4 Verzeichnisse, 1 genau umgestellt, 0 genau zurückgestellt, 1 nicht genau, "
              "2 nicht geprüft.\n");
    // "nowhere" is never created. It raises the status from 1 to 2, yet it still gets an object of
    // its own and the four directories before it are reported as usual.
    const child::Finished json = records_run({"check", "--json", "done", "changed", "not_run", "empty", "nowhere"}, false);
    EXPECT_EQ(json.status, 2) << "a directory that cannot be looked at is a failure, as for one directory";
    const std::vector<std::string> objects = lines_of(json.output);
    ASSERT_EQ(objects.size(), 5u) << json.output;
    // The verdict and the first problem code for each directory in the order of the arguments; the
    // empty code stands for no problem.
    const std::vector<std::pair<const char*, const char*>> want = {
        {"exact", ""}, {"not_exact", "record_differs"}, {"not_checked", "not_layout05"},
        {"not_checked", "no_data_file"}, {"not_checked", "not_a_directory"}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        const nlohmann::json object = nlohmann::json::parse(objects[i]);
        EXPECT_EQ(object.at("verdict"), want[i].first) << objects[i];
        const std::vector<std::string> problems = codes(object.at("problems"));
        EXPECT_EQ(problems.empty() ? "" : problems[0], want[i].second) << objects[i];
    }
    EXPECT_EQ(records_run({"check", "--json", "done"}).status, 0);
}

// A rollback by the rule: record n is VORKA.SIK's where VORKA.S05's is still its conversion,
// else VORKA.S05's first 72 bytes. Built here from the slow conversion, not the program's.
std::string rolled_back(const std::string& backup, const std::string& s05) {
    const std::string conversion = scratch::convert_slowly(backup);
    std::string result;
    for (std::size_t n = 0; n < s05.size() / 84; ++n) {
        // All 84 bytes must agree, not just the 72 that go back. The size test comes first because
        // a record past the end of the conversion has nothing to be compared with: for record 41
        // of a 40-record backup, 3444 exceeds 3360.
        const bool untouched = (n + 1) * 84 <= conversion.size() && s05.compare(n * 84, 84, conversion, n * 84, 84) == 0;
        result += untouched ? backup.substr(n * 72, 72) : s05.substr(n * 84, 72);
    }
    return result;
}

TEST_F(Site, CheckTellsWhereTheRecordsOfARollbackCameFrom) {
    sample_dir("back");
    convert_in("back");
    std::string s05 = scratch::read_file("back/VORKA.DAT");
    // These three changes cover the ways a record can stop being its conversion: other contents,
    // only the added bytes filled in, and no counterpart in the backup. The other 38 records stay
    // untouched.
    s05[2 * 84 + 1] = 'Q';                            // record 3: its first text changed
    s05.replace(4 * 84 + 72, 8, "01.02.27");          // record 5: a real date, the 72 bytes as converted
    s05 += scratch::new_record(std::string(51, '\0').replace(0, 3, "Neu"), std::string(13, '\0'), 7, 8);  // 41
    scratch::write_file("back/VORKA.S05", s05);
    const std::string backup = scratch::read_file("back/VORKA.SIK");
    scratch::write_file("back/VORKA.DAT", rolled_back(backup, s05));

    const child::Finished text = records_run({"check", "back"});
    EXPECT_EQ(text.status, 0) << text.output;
    // The 38 and 3 add up to the 41 records. A list stops after five numbers with "...", so the
    // shorter one is given in full; the JSON lists below are cut at five too.
    EXPECT_TRUE(text.output.ends_with("back/VORKA.DAT ist genau die Rückstellung von back/VORKA.S05: 38 Sätze aus "
                                      "back/VORKA.SIK (1, 2, 4, 6, 7, ...), 3 aus back/VORKA.S05 (3, 5, 41).\n"))
        << text.output;
    const child::Finished json = records_run({"check", "--json", "back"}, false);
    EXPECT_EQ(json.status, 0);
    const nlohmann::json object = nlohmann::json::parse(json.output);
    EXPECT_EQ(object.at("verdict"), "rolled_back");
    EXPECT_EQ(object.at("records"), 41);
    EXPECT_EQ(object.at("from_backup"), 38);
    EXPECT_EQ(object.at("from_s05"), 3);
    EXPECT_EQ(object.at("first_from_backup"), (std::vector<int>{1, 2, 4, 6, 7}));
    EXPECT_EQ(object.at("first_from_s05"), (std::vector<int>{3, 5, 41}));

    // Record 4 taken from VORKA.S05 although it was untouched: its texts' trailing bytes are
    // the conversion's, not the backup's, so it is no longer the record the rule gives.
    std::string wrong = rolled_back(backup, s05);
    wrong.replace(3 * 72, 72, s05.substr(3 * 84, 72));
    // Makes sure the record really differs: if both sources give the same 72 bytes, the
    // replacement above changed nothing.
    if (wrong == rolled_back(backup, s05)) wrong[3 * 72 + 70] ^= 1;  // the sample's record 4 has none
    scratch::write_file("back/VORKA.DAT", wrong);
    const child::Finished off = records_run({"check", "back"});
    EXPECT_EQ(off.status, 1);
    EXPECT_TRUE(off.output.ends_with("back/VORKA.DAT ist nicht die Rückstellung von back/VORKA.S05: Satz 4 ist nicht "
                                     "Satz 4 aus back/VORKA.SIK.\n"))
        << off.output;
    // A missing record counts too.
    scratch::write_file("back/VORKA.DAT", rolled_back(backup, s05).substr(0, 40 * 72));
    const child::Finished short_file = records_run({"check", "--json", "back"}, false);
    EXPECT_EQ(short_file.status, 1);
    EXPECT_EQ(codes(nlohmann::json::parse(short_file.output).at("problems")), std::vector<std::string>{"records_missing"});
}

TEST_F(Site, AnUntouchedRollbackIsTheBackupWithItsPartialTail) {
    make_dir("back");
    // The four extra bytes do not make up a record of 72; they must survive in the backup without
    // being counted as a record.
    scratch::write_file("back/VORKA.DAT", sample + "tail");
    convert_in("back");
    ASSERT_EQ(rename("back/VORKA.DAT", "back/VORKA.S05"), 0);
    // Since VORKA.S05 was not edited, the right rollback is the backup byte for byte, tail
    // included.
    scratch::write_file("back/VORKA.DAT", scratch::read_file("back/VORKA.SIK"));
    const child::Finished exact = records_run({"check", "back"});
    EXPECT_EQ(exact.status, 0) << exact.output;
    EXPECT_TRUE(exact.output.ends_with("40 Sätze aus back/VORKA.SIK (1, 2, 3, 4, 5, ...), 0 aus back/VORKA.S05.\n"))
        << exact.output;
    // A tail that is not the backup's is reported.
    scratch::write_file("back/VORKA.DAT", sample + "TAIL");
    const child::Finished tail = records_run({"check", "--json", "back"}, false);
    EXPECT_EQ(tail.status, 1);
    EXPECT_EQ(codes(nlohmann::json::parse(tail.output).at("problems")), std::vector<std::string>{"partial_record"});
}

}  // namespace
