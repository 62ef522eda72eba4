// Who may read the files after a run: the data file's access ACL and extended attributes on
// the new files, and a run by a user who is in the data file's group but is not its owner.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/convert_file.h"
#include "converter/file_io.h"
#include "tests/converter/loop_mount.h"
#include "tests/converter/run_fixture.h"
#include "tests/converter/scratch.h"
#include "tests/support/child.h"

namespace {

using converter::Outcome;
using converter::Step;
using scratch::sample_file;
using scratch::status_of;

const std::string old_file = sample_file(200, 7);

std::string tool(const std::vector<std::string>& argv) {
    const child::Finished done = child::run_piped(argv);
    EXPECT_EQ(done.status, 0) << argv[0] << " " << argv.back();
    return done.output;
}

std::string acl_of(const std::string& path) { return tool({"/usr/bin/getfacl", "--omit-header", "--numeric", path}); }
std::string attribute_of(const std::string& path) {
    return tool({"/usr/bin/getfattr", "--only-values", "-n", "user.vorka", path});
}

// The application's account may read and write; the owning group may not.
const std::string acl = "user::rw-\nuser:4321:rw-\ngroup::---\nmask::rw-\nother::---\n\n";

// VORKA.DAT with mode 0600, the ACL above and a user attribute; false when the file system here
// takes neither.
bool write_data_with_acl() {
    scratch::write_file("VORKA.DAT", old_file, 0600);
    return child::run_piped({"/usr/bin/setfacl", "-m", "u:4321:rw,g::-,m::rw", "VORKA.DAT"}).status == 0 &&
           child::run_piped({"/usr/bin/setfattr", "-n", "user.vorka", "-v", "Kundendaten", "VORKA.DAT"}).status == 0;
}

TEST_F(ConvertFile, GivesTheNewFilesTheAccessListAndAttributesOfTheDataFile) {
    struct Way {
        const char* what;
        int link_error, clone_error, copy_error;
    };
    const Way ways[] = {
        {"backup linked", 0, 0, 0},
        {"backup copied by the kernel", EXDEV, EOPNOTSUPP, 0},
        {"backup written by the run", EXDEV, EOPNOTSUPP, EXDEV},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        converter::sys::calls = converter::sys::real_calls();
        scratch::refuse_ways(way.link_error, way.clone_error, way.copy_error);
        if (!write_data_with_acl()) GTEST_SKIP() << "no ACLs or user attributes on this file system";
        ASSERT_EQ(acl_of("VORKA.DAT"), acl);

        const converter::RunResult result = run();
        ASSERT_EQ(result.outcome, Outcome::converted);
        EXPECT_FALSE(result.acl_not_carried);
        EXPECT_EQ(result.attributes_not_carried, 0);
        EXPECT_EQ(scratch::read_file("VORKA.DAT"), scratch::convert_slowly(old_file));
        // The backup, linked or copied, is no more open than the data file (here: exactly as open).
        for (const char* file : {"VORKA.DAT", "VORKA.SIK"}) {
            EXPECT_EQ(acl_of(file), acl) << file;
            EXPECT_EQ(attribute_of(file), "Kundendaten") << file;
            EXPECT_EQ(status_of(file).st_mode & 07777, 0660u) << file;  // the group bits show the mask
        }
        ASSERT_EQ(unlink("VORKA.SIK"), 0);
    }
}

// The refusals of the file calls: one attribute refused with an errno.
std::string refused_name;
int refused_error = 0;
int mode_error = 0;  // fchmod refused with this errno, 0: not

void refuse(const std::string& attribute, int error, int chmod_error = 0) {
    refused_name = attribute;
    refused_error = error;
    mode_error = chmod_error;
    converter::sys::calls.fsetxattr = [](int fd, const char* name, const void* value, std::size_t size, int flags) {
        if (refused_name == name) return errno = refused_error, -1;
        return ::fsetxattr(fd, name, value, size, flags);
    };
    converter::sys::calls.fchmod = [](int fd, mode_t mode) {
        return mode_error != 0 ? (errno = mode_error, -1) : ::fchmod(fd, mode);
    };
}

// Where the system refuses the ACL, the new files keep only what the ACL gave the owning group
// and others (here nothing); where it also keeps the permission bits as they are, which would
// open the file to its group, the run fails before anything is replaced.
TEST_F(ConvertFile, GoesOnWithoutARefusedAccessListOnlyWhereTheFileIsNoMoreOpen) {
    scratch::refuse_all_ways();  // a copied backup, which gets the ACL too
    if (!write_data_with_acl()) GTEST_SKIP() << "no ACLs or user attributes on this file system";
    refuse("system.posix_acl_access", EOPNOTSUPP);
    const converter::RunResult result = run();
    ASSERT_EQ(result.outcome, Outcome::converted);
    EXPECT_TRUE(result.acl_not_carried);
    EXPECT_EQ(result.attributes_not_carried, 0);
    for (const char* file : {"VORKA.DAT", "VORKA.SIK"}) {
        EXPECT_EQ(acl_of(file), "user::rw-\ngroup::---\nother::---\n\n") << file;
        EXPECT_EQ(attribute_of(file), "Kundendaten") << file;
    }
    ASSERT_EQ(unlink("VORKA.SIK"), 0);

    // A user attribute refused: told by name, the ACL carried.
    ASSERT_TRUE(write_data_with_acl());
    refuse("user.vorka", EPERM);
    const converter::RunResult without_attribute = run();
    ASSERT_EQ(without_attribute.outcome, Outcome::converted);
    EXPECT_FALSE(without_attribute.acl_not_carried);
    EXPECT_EQ(without_attribute.attributes_not_carried, 1);
    EXPECT_STREQ(without_attribute.attribute_not_carried, "user.vorka");
    EXPECT_EQ(acl_of("VORKA.DAT"), acl);
    ASSERT_EQ(unlink("VORKA.SIK"), 0);

    // Any other error of the system stops the run before anything is replaced.
    ASSERT_TRUE(write_data_with_acl());
    scratch::write_file("VORKA.SIK", "an earlier backup");
    refuse("user.vorka", EIO);
    const converter::RunResult failed = run();
    EXPECT_EQ(failed.outcome, Outcome::failed);
    EXPECT_EQ(failed.step, Step::attributes);
    EXPECT_EQ(failed.error, EIO);
    EXPECT_TRUE(scratch::read_file("VORKA.DAT") == old_file) << "the data file changed";
    EXPECT_EQ(scratch::read_file("VORKA.SIK"), "an earlier backup");
    EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT VORKA.SIK");

    // The ACL refused and the permission bits kept as they are: the group could read the backup.
    ASSERT_TRUE(write_data_with_acl());
    scratch::write_file("VORKA.SIK", "an earlier backup");
    refuse("system.posix_acl_access", EOPNOTSUPP, EPERM);
    const converter::RunResult too_open = run();
    EXPECT_EQ(too_open.outcome, Outcome::failed);
    EXPECT_EQ(too_open.step, Step::too_open);
    EXPECT_STREQ(too_open.file, "VORKA.SIK.NEU");  // made 0640 under the umask, kept so
    EXPECT_TRUE(scratch::read_file("VORKA.DAT") == old_file) << "the data file changed";
    EXPECT_EQ(scratch::read_file("VORKA.SIK"), "an earlier backup");
    EXPECT_EQ(acl_of("VORKA.DAT"), acl);
    EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT VORKA.SIK");
}

// The backup ways that give the new files their rights: linked (the old file itself), copied by
// the kernel, written by the run.
struct Way {
    const char* what;
    int link_error, clone_error, copy_error;
};
const Way ways[] = {
    {"backup linked", 0, 0, 0},
    {"backup copied by the kernel", EXDEV, EOPNOTSUPP, 0},
    {"backup written by the run", EXDEV, EOPNOTSUPP, EXDEV},
};

// A directory whose default ACL lets another user read and write what is made in it, and a
// data file with no ACL of its own: the new files must not inherit the entry (with the data
// file's bits set, it would let that user read every record), as `cp -p` leaves none.
TEST_F(ConvertFile, NewFilesInheritNoAccessListFromTheirDirectory) {
    if (child::run_piped({"/usr/bin/setfacl", "-d", "-m", "u:4245:rw", "."}).status != 0) {
        GTEST_SKIP() << "no default ACLs on this file system";
    }
    const std::string bare = "user::rw-\ngroup::---\nother::---\n\n";
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        converter::sys::calls = converter::sys::real_calls();
        scratch::refuse_ways(way.link_error, way.clone_error, way.copy_error);
        scratch::write_file("VORKA.DAT", old_file, 0600);
        ASSERT_EQ(child::run_piped({"/usr/bin/setfacl", "-b", "VORKA.DAT"}).status, 0);  // the inherited one
        ASSERT_EQ(acl_of("VORKA.DAT"), bare);

        ASSERT_EQ(run().outcome, Outcome::converted);
        for (const char* file : {"VORKA.DAT", "VORKA.SIK"}) {
            EXPECT_EQ(acl_of(file), bare) << file;
            EXPECT_EQ(status_of(file).st_mode & 07777, 0600u) << file;
        }
        ASSERT_EQ(unlink("VORKA.SIK"), 0);
        ASSERT_EQ(unlink("VORKA.DAT"), 0);
    }
}

// With ACLs switched off, a stored ACL does not apply: the permission bits do. The run goes on
// with them and says so, where it took the unreadable ACL for a failed read before.
TEST_F(ConvertFile, GoesOnWithThePermissionBitsWhereACLsAreSwitchedOff) {
    scratch::LoopMount btrfs(dir.path(), "mkfs.btrfs", {"-q"}, 128);
    if (!btrfs.mounted()) GTEST_SKIP() << "no btrfs image: " << btrfs.why_not();
    ASSERT_EQ(chdir(btrfs.path().c_str()), 0);
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        ASSERT_TRUE(btrfs.remount("acl"));
        ASSERT_TRUE(write_data_with_acl());
        ASSERT_TRUE(btrfs.remount("noacl"));
        converter::sys::calls = converter::sys::real_calls();
        scratch::refuse_ways(way.link_error, way.clone_error, way.copy_error);

        const converter::RunResult result = run();
        ASSERT_EQ(result.outcome, Outcome::converted) << "step " << static_cast<int>(result.step);
        EXPECT_TRUE(result.acl_not_applied);
        EXPECT_FALSE(result.acl_not_carried);
        for (const char* file : {"VORKA.DAT", "VORKA.SIK"}) {
            EXPECT_EQ(status_of(file).st_mode & 07777, 0660u) << file;  // the bits, which apply here
            EXPECT_EQ(attribute_of(file), "Kundendaten") << file;
        }
        EXPECT_TRUE(scratch::read_file("VORKA.DAT") == scratch::convert_slowly(old_file)) << "not converted";
        EXPECT_TRUE(scratch::read_file("VORKA.SIK") == old_file) << "backup differs";
        ASSERT_EQ(unlink("VORKA.SIK"), 0);
        ASSERT_EQ(unlink("VORKA.DAT"), 0);
    }
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
}

// Every write to a file takes its capabilities; the new files get them after their bytes.
TEST_F(ConvertFile, KeepsTheCapabilitiesOfTheDataFile) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file capabilities";
    // Version 2, effective, CAP_NET_BIND_SERVICE permitted.
    const unsigned char capability[20] = {0x01, 0x00, 0x00, 0x02, 0x00, 0x04};
    const std::string expected(reinterpret_cast<const char*>(capability), sizeof capability);
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        converter::sys::calls = converter::sys::real_calls();
        scratch::refuse_ways(way.link_error, way.clone_error, way.copy_error);
        scratch::write_file("VORKA.DAT", old_file, 0600);
        if (::setxattr("VORKA.DAT", "security.capability", capability, sizeof capability, 0) != 0) {
            GTEST_SKIP() << "no file capabilities here: " << std::strerror(errno);
        }
        const converter::RunResult result = run();
        ASSERT_EQ(result.outcome, Outcome::converted);
        EXPECT_EQ(result.attributes_not_carried, 0);
        for (const char* file : {"VORKA.DAT", "VORKA.SIK"}) {
            char value[64];
            const ssize_t got = ::getxattr(file, "security.capability", value, sizeof value);
            EXPECT_EQ(got < 0 ? std::string(std::strerror(errno)) : std::string(value, static_cast<std::size_t>(got)),
                      expected)
                << file;
        }
        ASSERT_EQ(unlink("VORKA.SIK"), 0);
    }
}

// A run by a second operator: not the owner, in the data file's group or not. setpriv gives
// the program numeric ids; no account needs to exist.
TEST_F(ConvertFile, ARunByAnotherMemberOfTheGroupKeepsTheGroupOrClosesIt) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can run the program as another user";
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(mkdir("bin", 0755), 0);
    scratch::write_file("bin/vorka04to05", scratch::read_file(VORKA_BINARY), 0755);
    const std::string program = dir / "bin/vorka04to05";
    struct Case {
        const char* what;
        const char* groups;  // setpriv's option for the runner's supplementary groups
        bool second_name;
        mode_t data_mode;
        gid_t group;      // the new files' group
        mode_t mode;      // the new data file's permission bits
        const char* notice;
    };
    const Case cases[] = {
        {"in the group", "--groups=4242", false, 0660, 4242, 0660,
         "Hinweis: VORKA.DAT geh\x94rt jetzt dem Benutzer, der die Umstellung gestartet hat;\n"
         "der Eigent\x81mer der alten Datei lie\xE1 sich nicht setzen, die Gruppe blieb."},
        {"in the group, a second name", "--groups=4242", true, 0660, 4242, 0660,
         "die Gruppe blieb."},
        {"not in the group", "--clear-groups", false, 0664, 65533, 0604,
         "Hinweis: VORKA.DAT geh\x94rt jetzt dem Benutzer, der die Umstellung gestartet hat;\n"
         "Eigent\x81mer und Gruppe der alten Datei lie\xE1" "en sich nicht setzen,\n"
         "die Gruppe hat keine Zugriffsrechte."},
        {"not in the group, a second name", "--clear-groups", true, 0664, 65533, 0604,
         "die Gruppe hat keine Zugriffsrechte."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch::write_file("VORKA.DAT", old_file, c.data_mode);
        ASSERT_EQ(chown("VORKA.DAT", 65534, 4242), 0);
        ASSERT_EQ(chmod("VORKA.DAT", c.data_mode), 0);
        if (c.second_name) {
            ASSERT_EQ(link("VORKA.DAT", "ZWEITER.NAM"), 0);
        }
        const ino_t old_inode = status_of("VORKA.DAT").st_ino;

        const child::Finished run = child::run_piped(
            {"/usr/bin/setpriv", "--reuid=65533", "--regid=65533", c.groups, program}, {}, {}, dir.path());
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(c.notice), std::string::npos) << run.output;
        EXPECT_TRUE(scratch::read_file("VORKA.DAT") == scratch::convert_slowly(old_file)) << "not converted";
        const struct stat data = status_of("VORKA.DAT");
        EXPECT_EQ(data.st_uid, 65533u);
        EXPECT_EQ(data.st_gid, c.group);
        EXPECT_EQ(data.st_mode & 07777, c.mode);
        // A copied backup has the same group and is no more open; a linked one is the old file.
        const struct stat backup = status_of("VORKA.SIK");
        EXPECT_TRUE(scratch::read_file("VORKA.SIK") == old_file) << "backup differs";
        if (c.second_name) {
            EXPECT_NE(backup.st_ino, old_inode) << "the backup shares a second name's inode";
        }
        if (backup.st_ino != old_inode) {
            EXPECT_EQ(backup.st_gid, c.group);
            EXPECT_EQ(backup.st_mode & ~c.mode & 0077, 0u) << std::oct << backup.st_mode;
        }
        for (const char* file : {"VORKA.DAT", "VORKA.SIK", "ZWEITER.NAM"}) ::unlink(file);
    }
}

}  // namespace
