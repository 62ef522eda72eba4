// The rights of the new files as a matrix: file system x the data file's ACL x the directory's
// default ACL x who runs the program. In every cell each test user may do no more with the new
// VORKA.DAT and with the copied VORKA.SIK than with the old file (asked with access() as that
// user), but for the runner, who owns the new files where the owner could not be kept; and every
// loss is in the program's notice. Needs root (the file systems are mounted, the program and the
// checks run as the test users); cells a file system cannot hold are skipped with the reason.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/converter/loop_mount.h"
#include "tests/converter/run_fixture.h"
#include "tests/converter/scratch.h"
#include "tests/support/child.h"

namespace {

const std::string old_file = scratch::sample_file(40, 3);

// The data file's owner and group, and the users whose access is checked.
constexpr uid_t OWNER = 4200;
constexpr gid_t GROUP = 4300;
struct User {
    const char* who;
    uid_t uid;
    gid_t gid;
    bool in_group;    // a member of GROUP
    const char* told;  // the notice that must stand on the screen when this user loses access
};
const User users[] = {
    {"owner", OWNER, GROUP, true, "geh\x94rt jetzt dem Benutzer"},
    {"member of the group", 4203, 4203, true, "Gruppe"},
    {"named in the ACL", 4321, 4321, false, "Zugriffsliste (ACL)"},
    {"named in the directory's default ACL", 4245, 4245, false, "Hinweis:"},
    {"anyone else", 4299, 4299, false, "Hinweis:"},
};

struct Runner {
    const char* who;
    uid_t uid;  // 0: root
    gid_t gid;
    bool in_group;
};
const Runner runners[] = {
    {"root", 0, 0, false},
    {"the owner", OWNER, GROUP, true},
    {"a member of the group", 4201, 4201, true},
    {"not a member", 4202, 4202, false},
};

// The data file's ACL as setfacl takes it (the base entries from the file's bits 0664 where
// none is given); everyone may read the data file, so that every runner can convert it.
struct DataAcl {
    const char* what;
    const char* entries;  // nullptr: no ACL
};
const DataAcl data_acls[] = {
    {"no ACL", nullptr},
    {"a named user", "u:4321:rw,g::r,m::rw,o::r"},
    {"a mask hiding the group's write", "u:4321:r,g::rw,m::r,o::r"},
};

struct DirectoryAcl {
    const char* what;
    const char* entries;  // nullptr: none
};
const DirectoryAcl directory_acls[] = {
    {"no default ACL", nullptr},
    {"a default ACL for a named user", "u:4245:rw"},
};

bool tool(const std::vector<std::string>& argv) { return child::run_piped(argv).status == 0; }

// R_OK | W_OK as `user` may use each of `paths` (at most four), two bits for each path in turn,
// asked in one child that has become the user; -1 when the child could not become it.
int access_of(const User& user, const std::vector<std::string>& paths) {
    const pid_t pid = fork();
    if (pid == 0) {
        const gid_t groups[] = {GROUP};
        if (setgroups(user.in_group ? 1 : 0, groups) != 0 || setresgid(user.gid, user.gid, user.gid) != 0 ||
            setresuid(user.uid, user.uid, user.uid) != 0) {
            _exit(255);
        }
        int bits = 0;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const int one = (access(paths[i].c_str(), R_OK) == 0 ? R_OK : 0) | (access(paths[i].c_str(), W_OK) == 0 ? W_OK : 0);
            bits |= (one >> 1) << (2 * i);  // W_OK 2, R_OK 4: two bits
        }
        _exit(bits);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
    return WEXITSTATUS(status);
}

// The access to path `i` of an answer of access_of, as R_OK | W_OK.
int access_to(int bits, std::size_t i) { return ((bits >> (2 * i)) & 3) << 1; }

std::string rights(int access) {
    return std::string(access & R_OK ? "r" : "-") + (access & W_OK ? "w" : "-");
}

struct FileSystem {
    const char* name;
    const char* mkfs;
    std::vector<std::string> options;
    int mib;
};

class Rights : public ConvertFile, public testing::WithParamInterface<FileSystem> {};

TEST_P(Rights, NoUserMayDoMoreWithTheNewFilesThanWithTheOld) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can mount the file systems and run as the test users";
    const FileSystem& fs = GetParam();
    // The program where every runner may execute it.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir("bin", 0755), 0);
    scratch::write_file("bin/vorka04to05", scratch::read_file(VORKA_BINARY), 0755);
    const std::string program = dir / "bin/vorka04to05";

    scratch::LoopMount mount(dir.path(), fs.mkfs, fs.options, fs.mib);
    if (!mount.mounted()) GTEST_SKIP() << "no " << fs.name << ": " << mount.why_not();
    const std::string work = mount.path() + "/daten";
    ASSERT_EQ(mkdir(work.c_str(), 0777), 0);
    ASSERT_EQ(chmod(work.c_str(), 0777), 0);  // every runner may make and rename files here
    ASSERT_EQ(chdir(work.c_str()), 0);

    int made = 0;
    std::vector<std::string> not_made;
    std::vector<std::string> notes;
    for (const DataAcl& data_acl : data_acls) {
        for (const DirectoryAcl& directory_acl : directory_acls) {
            const std::string cell = std::string(data_acl.what) + ", " + directory_acl.what;
            tool({"/usr/bin/setfacl", "-k", "."});
            if (directory_acl.entries != nullptr && !tool({"/usr/bin/setfacl", "-d", "-m", directory_acl.entries, "."})) {
                not_made.push_back(cell + " (no default ACL on " + fs.name + ")");
                continue;
            }
            int before[std::size(users)] = {};  // the old file's, the same for every runner
            for (const Runner& runner : runners) {
                SCOPED_TRACE(testing::Message() << fs.name << ": " << cell << ", run by " << runner.who);
                scratch::write_file("VORKA.DAT", old_file, 0664);
                // A file system without owners (exFAT) keeps its files the mounting user's.
                const bool owners = chown("VORKA.DAT", OWNER, GROUP) == 0 && scratch::status_of("VORKA.DAT").st_uid == OWNER;
                tool({"/usr/bin/setfacl", "-b", "VORKA.DAT"});  // what the directory gave it
                ASSERT_EQ(chmod("VORKA.DAT", 0664), 0);
                if (data_acl.entries != nullptr && !tool({"/usr/bin/setfacl", "-m", data_acl.entries, "VORKA.DAT"})) {
                    not_made.push_back(cell + " (no ACL on " + fs.name + ")");
                    break;
                }
                // A second name: the backup is a copy of its own (or a clone), with rights of its own.
                ::link("VORKA.DAT", "ZWEITER.NAM");
                const ino_t old_inode = scratch::status_of("VORKA.DAT").st_ino;
                if (&runner == &runners[0]) {
                    for (std::size_t u = 0; u < std::size(users); ++u) {
                        const int answer = access_of(users[u], {"VORKA.DAT"});
                        ASSERT_GE(answer, 0) << "cannot ask as " << users[u].who;
                        before[u] = access_to(answer, 0);
                    }
                }

                std::vector<std::string> argv{program};
                if (runner.uid != 0) {
                    argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(runner.uid),
                            "--regid=" + std::to_string(runner.gid),
                            runner.in_group ? "--groups=" + std::to_string(GROUP) : "--clear-groups", program};
                }
                const child::Finished run = child::run_piped(argv, {}, {}, work);
                EXPECT_EQ(run.status, 0) << run.output;
                EXPECT_TRUE(scratch::read_file("VORKA.DAT") == scratch::convert_slowly(old_file)) << "not converted";
                ++made;

                std::vector<std::string> files{"VORKA.DAT"};
                if (scratch::status_of("VORKA.SIK").st_ino != old_inode) files.push_back("VORKA.SIK");
                if (!owners) notes.push_back(cell + ", run by " + runner.who + ": the data file keeps the mounting user as owner");
                for (std::size_t u = 0; u < std::size(users); ++u) {
                    const User& user = users[u];
                    const int answer = access_of(user, files);
                    ASSERT_GE(answer, 0) << "cannot ask as " << user.who;
                    for (std::size_t f = 0; f < files.size(); ++f) {
                        const std::string& file = files[f];
                        const int after = access_to(answer, f);
                        // The runner owns what it made where the owner could not be kept (told).
                        const bool runs_it = user.uid == runner.uid && run.output.find(users[0].told) != std::string::npos;
                        if (!runs_it) {
                            EXPECT_EQ(after & ~before[u], 0)
                                << user.who << " may " << rights(after) << " " << file << ", had " << rights(before[u]);
                        }
                        if ((before[u] & ~after) != 0 && user.uid != runner.uid) {
                            EXPECT_NE(run.output.find(user.told), std::string::npos)
                                << user.who << " lost " << rights(before[u] & ~after) << " of " << file
                                << " without a notice: " << run.output;
                        }
                    }
                }
                for (const char* name : {"VORKA.DAT", "VORKA.SIK", "ZWEITER.NAM"}) ::unlink(name);
            }
        }
    }
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    for (const std::string& cell : not_made) std::printf("cell skipped: %s\n", cell.c_str());
    for (const std::string& note : notes) std::printf("note: %s\n", note.c_str());
    if (made == 0) GTEST_SKIP() << "no cell could be made on " << fs.name;
}

INSTANTIATE_TEST_SUITE_P(
    FileSystem, Rights,
    testing::Values(FileSystem{"ext4", "mkfs.ext4", {"-q"}, 16}, FileSystem{"xfs", "mkfs.xfs", {"-q"}, 320},
                    FileSystem{"btrfs", "mkfs.btrfs", {"-q"}, 128}, FileSystem{"tmpfs", "tmpfs", {}, 16},
                    FileSystem{"exfat", "mkfs.exfat", {}, 16}),
    [](const testing::TestParamInfo<FileSystem>& row) { return std::string(row.param.name); });

}  // namespace
