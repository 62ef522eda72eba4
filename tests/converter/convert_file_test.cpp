/*
 * Runs the converter on real files in a scratch directory and compares what it leaves there byte
 * for byte. A test builds a file of 72-byte records, writes it as VORKA.DAT, calls run() and
 * checks the result, the 84-byte records now in VORKA.DAT and the old bytes in VORKA.SIK; a
 * directory listing shows leftovers such as VORKA.XYX or VORKA.SIK.NEU. Longer files are checked
 * against scratch::convert_slowly. Some tests put their own functions into converter::sys::calls,
 * which has to happen before run(); those functions capture nothing and share state with the test
 * through globals.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/convert_file.h"
#include "converter/file_io.h"
#include "converter/records.h"
#include "samples/sample_data.h"
#include "tests/converter/loop_mount.h"
#include "tests/converter/run_fixture.h"
#include "tests/converter/scratch.h"

namespace {

using converter::Layout05Verdict;
using converter::Outcome;
using scratch::new_record;
using scratch::old_record;

using scratch::refuse_all_ways;
using scratch::refuse_ways;
using scratch::sample_file;
using scratch::status_of;

std::string zeros(std::size_t count) { return std::string(count, '\0'); }

// The expected records are spelled out here and not taken from convert_slowly, which pins down the
// layout itself: 51 and 13 bytes of text and two 32-bit values make the old 72 bytes, and the new
// record has 12 more.
TEST_F(ConvertFile, WritesTheNewLayoutByteForByte) {
    struct Case {
        const char* what;
        std::string old_file;
        std::string new_file;
    };
    // Texts go through a record buffer that lives on from record to record: a text is copied up to
    // its terminator and the rest of the field keeps what was there. After ABCDEF, the text XY
    // gives X Y 0 D E F, and an empty text after that gives 0 Y 0 D E F. Strings with zero bytes
    // inside need the explicit length. The literal is split after \x81 because the b behind it
    // would be read as another hex digit.
    const Case cases[] = {
        {"one record",
         old_record("abc", "12", 0x04030201, 0xD0C0B0A0),
         new_record("abc" + zeros(48), "12" + zeros(11), 0x04030201, 0xD0C0B0A0)},
        {"bytes behind a terminator are not taken",
         old_record("abc", "12", 7, 8, '#'),
         new_record("abc" + zeros(48), "12" + zeros(11), 7, 8)},
        {"a shorter text leaves the end of the longer one before it",
         old_record("ABCDEF", "L\x81" "beck", 1, 2) + old_record("XY", "Ulm", 3, 4) + old_record("", "", 5, 6),
         new_record("ABCDEF" + zeros(45), "L\x81" "beck" + zeros(7), 1, 2) +
             new_record(std::string("XY\0DEF", 6) + zeros(45), std::string("Ulm\0ck", 6) + zeros(7), 3, 4) +
             new_record(std::string("\0Y\0DEF", 6) + zeros(45), std::string("\0lm\0ck", 6) + zeros(7), 5, 6)},
        {"texts that fill their fields end there",
         old_record(std::string(51, 'a'), std::string(13, 'b'), 0xFFFFFFFF, 0x01010101) +
             old_record("z", "y", 0, 0),
         new_record(std::string(51, 'a'), std::string(13, 'b'), 0xFFFFFFFF, 0x01010101) +
             new_record("z" + std::string(1, '\0') + std::string(49, 'a'), "y" + std::string(1, '\0') +
                        std::string(11, 'b'), 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch::write_file("VORKA.DAT", c.old_file);
        const converter::RunResult result = run();
        EXPECT_EQ(result.outcome, Outcome::converted);
        EXPECT_EQ(scratch::read_file("VORKA.DAT"), c.new_file);
        EXPECT_EQ(scratch::read_file("VORKA.SIK"), c.old_file);
        EXPECT_FALSE(scratch::exists("VORKA.XYX"));
    }
}

TEST_F(ConvertFile, MovesEveryBitOfTheValues) {
    // Each bit set alone and cleared alone, in both values, and the values' extremes.
    std::vector<std::uint32_t> values = {0, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF};
    for (int bit = 0; bit < 32; ++bit) values.push_back(1u << bit);
    std::string old_file;
    std::string new_file;
    for (const std::uint32_t value : values) {
        // The second value is the complement of the first, so bit 3 gives 0x00000008 and
        // 0xFFFFFFF7. The two always differ, and exchanged fields cannot go unnoticed.
        old_file += old_record("Wert", "", value, ~value);
        new_file += new_record("Wert" + zeros(47), zeros(13), value, ~value);
    }
    scratch::write_file("VORKA.DAT", old_file);
    ASSERT_EQ(run().outcome, Outcome::converted);
    EXPECT_EQ(scratch::read_file("VORKA.DAT"), new_file);
}

TEST_F(ConvertFile, ConvertsAFileOfManyChunksInOnePass) {
    // More records than one chunk holds, so the record buffer carries across chunk borders.
    const std::string old_file = sample_file(40000);
    scratch::write_file("VORKA.DAT", old_file);
    const converter::RunResult result = run();
    EXPECT_EQ(result.outcome, Outcome::converted);
    EXPECT_EQ(result.records, 40000);
    EXPECT_EQ(result.trailing_bytes, 0);
    const std::string new_file = scratch::read_file("VORKA.DAT");
    EXPECT_EQ(new_file.size(), 40000u * 84);
    // Compared with == inside EXPECT_TRUE, since a failing EXPECT_EQ would print strings of about
    // three million bytes.
    EXPECT_TRUE(new_file == scratch::convert_slowly(old_file)) << "converted file differs";
    EXPECT_TRUE(scratch::read_file("VORKA.SIK") == old_file) << "backup differs";
    EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT VORKA.SIK");
}

// A record cut short at the end of the file is counted in trailing_bytes and left out of the new
// file. VORKA.SIK is then the one place that still has those bytes, so it is compared whole.
TEST_F(ConvertFile, KeepsAPartialRecordInTheBackupOnly) {
    struct Case {
        std::size_t records;
        std::size_t trailing;
    };
    // An empty file and files of less than one record convert to an empty file. 71 is one byte
    // short of a record; the last case has 5 x 72 + 40 = 400 bytes and gives 5 x 84 = 420.
    const Case cases[] = {{0, 0}, {0, 1}, {0, 71}, {1, 1}, {3, 71}, {5, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.records << " records and " << c.trailing << " bytes");
        const std::string old_file = sample_file(c.records, c.trailing);
        scratch::write_file("VORKA.DAT", old_file);
        const converter::RunResult result = run();
        EXPECT_EQ(result.outcome, Outcome::converted);
        EXPECT_EQ(result.records, static_cast<std::int64_t>(c.records));
        EXPECT_EQ(result.trailing_bytes, static_cast<std::int64_t>(c.trailing));
        EXPECT_EQ(scratch::read_file("VORKA.DAT"), scratch::convert_slowly(old_file));
        EXPECT_EQ(scratch::read_file("VORKA.SIK"), old_file);
        EXPECT_FALSE(scratch::exists("VORKA.XYX"));
    }
}

// With no VORKA.DAT the run has to stop before it creates a backup or a temporary file.
TEST_F(ConvertFile, CreatesNothingWithoutADataFile) {
    const converter::RunResult result = run();
    EXPECT_EQ(result.outcome, Outcome::no_data_file);
    EXPECT_EQ(scratch::listing(dir.path()), "");
}

// Converting twice would garble the records and put the new layout into VORKA.SIK, where the old
// one is kept. The run has to recognise its own output and leave both files as they are.
TEST_F(ConvertFile, LeavesAConvertedFileAndItsBackupAloneOnASecondRun) {
    struct Case {
        const char* what;
        std::string old_file;
    };
    const Case cases[] = {
        {"the sample", sample_file(30)},
        // Texts that fill their fields stay unterminated in the new layout too.
        {"texts without terminators", sample_file(3) + old_record(std::string(51, 'T'), std::string(13, 'O'), 1, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch::write_file("VORKA.DAT", c.old_file);
        ASSERT_EQ(run().outcome, Outcome::converted);
        const std::string new_file = scratch::read_file("VORKA.DAT");

        const converter::RunResult again = run();
        EXPECT_EQ(again.outcome, Outcome::already_converted);
        EXPECT_EQ(scratch::read_file("VORKA.DAT"), new_file);
        EXPECT_EQ(scratch::read_file("VORKA.SIK"), c.old_file);
        EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT VORKA.SIK");
    }
}

// 504 is the smallest size that is a whole number of records in both layouts, 7 x 72 and 6 x 84.
// At such sizes the length says nothing about the layout and the content has to decide.
TEST_F(ConvertFile, ConvertsOldFilesThatHappenToBeAMultipleOf84) {
    struct Case {
        const char* what;
        std::string old_file;
    };
    const Case cases[] = {
        {"7 records of the sample", sample_file(7)},  // 504 bytes = 6 x 84
        // Long texts put non-zero bytes where a converted record has its added text.
        {"long texts, empty second texts", [] {
             std::string file;
             // Record 2 starts at byte 72, so bytes 72 to 83 of the first 84-byte slice are all M,
             // with no terminator in the place of the added text.
             for (int i = 0; i < 7; ++i) file += old_record(std::string(50, 'M'), "", 0, 0);
             return file;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch::write_file("VORKA.DAT", c.old_file);
        EXPECT_EQ(run().outcome, Outcome::converted);
        EXPECT_EQ(scratch::read_file("VORKA.DAT"), scratch::convert_slowly(c.old_file));
    }
}

// A file in the new layout that an application damaged (a torn last record, a broken record),
// and one whose layout cannot be told (one record of the new layout and a torn one, or two
// old records), are not converted: nothing is written, removed or renamed, and the earlier
// backup, the only copy in the old layout, stays. An old file whose first 84-byte slice passes
// the recognition is still converted.
TEST_F(ConvertFile, LeavesADamagedConvertedFileAlone) {
    const std::string old_file = sample_file(30);
    const std::string converted = scratch::convert_slowly(old_file);
    struct Case {
        const char* what;
        std::string data;
        Layout05Verdict verdict;
        std::int64_t failing_record;
        std::int64_t partial_bytes;
    };
    std::string broken = converted;
    // Failing records are counted from 1: byte 11 x 84 + 81 = 1005 lies in the twelfth.
    broken[11 * 84 + 81] = 'x';  // a filler byte of record 12
    std::string broken_first = converted;
    // The nine characters fill bytes 72 to 80, which is the whole added text, and so overwrite its
    // terminator.
    std::memcpy(broken_first.data() + 72, "31.12.199", 9);  // no terminator in the added text
    // Record 2's first text has exactly 8 characters with zero bytes behind it: the first slice
    // passes.
    std::string slice_passes = old_record("Hans", "Bonn", 1, 2) + old_record("Mannheim", "", 3, 4) + sample_file(12);
    ASSERT_TRUE(converter::looks_converted(*reinterpret_cast<const converter::Layout05Record*>(slice_passes.data())));
    // A failing_record of 0 means that no whole record failed. The torn file has 2520 + 40 bytes,
    // hence 40 partial ones. The undecided one has 144 bytes, which is 2 x 72 or 84 + 60; its
    // single whole slice passes, so both readings fit.
    const Case cases[] = {
        {"a torn last record", converted + converted.substr(0, 40), Layout05Verdict::damaged, 0, 40},
        {"a broken record", broken, Layout05Verdict::damaged, 12, 0},
        {"a broken first record", broken_first, Layout05Verdict::damaged, 1, 0},
        {"one record and a torn one, or two old ones", slice_passes.substr(0, 144), Layout05Verdict::undecided, 0, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch::write_file("VORKA.DAT", c.data);
        scratch::write_file("VORKA.SIK", old_file);
        // This leftover has to survive as well, so the layout must be judged before any leftover
        // is removed.
        scratch::write_file("VORKA.SIK.NEU", "left by a run killed after its rename");
        const struct stat before = status_of("VORKA.DAT");

        const converter::RunResult result = run();
        EXPECT_EQ(result.outcome, Outcome::damaged);
        EXPECT_EQ(result.damage.verdict, c.verdict);
        EXPECT_EQ(result.damage.failing_record, c.failing_record);
        EXPECT_EQ(result.damage.partial_bytes, c.partial_bytes);
        EXPECT_TRUE(scratch::read_file("VORKA.DAT") == c.data) << "the data file changed";
        EXPECT_TRUE(scratch::read_file("VORKA.SIK") == old_file) << "the earlier backup is lost";
        EXPECT_EQ(scratch::read_file("VORKA.SIK.NEU"), "left by a run killed after its rename");
        EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT VORKA.SIK VORKA.SIK.NEU");
        const struct stat after = status_of("VORKA.DAT");
        // The same inode shows that the file was not replaced by an equal copy, and the link count
        // of 1 that no backup was linked to it.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 1u);
        ::unlink("VORKA.SIK.NEU");
    }

    // The whole file is old all the same: its other slices fail.
    scratch::write_file("VORKA.DAT", slice_passes);
    EXPECT_EQ(run().outcome, Outcome::converted);
    EXPECT_TRUE(scratch::read_file("VORKA.DAT") == scratch::convert_slowly(slice_passes)) << "not converted";
    EXPECT_TRUE(scratch::read_file("VORKA.SIK") == slice_passes) << "backup differs";
}

TEST_F(ConvertFile, ReplacesWhatAnEarlierRunLeftBehind) {
    const std::string old_file = sample_file(3);
    scratch::write_file("VORKA.DAT", old_file);
    // Both leftovers are longer than what takes their place, 216 bytes of backup and 252 of new
    // records. Writing over them without cutting them off would leave S or X bytes at the end.
    scratch::write_file("VORKA.SIK", std::string(5000, 'S'));
    scratch::write_file("VORKA.XYX", std::string(7000, 'X'), 0444);
    ASSERT_EQ(run().outcome, Outcome::converted);
    EXPECT_EQ(scratch::read_file("VORKA.DAT"), scratch::convert_slowly(old_file));
    EXPECT_EQ(scratch::read_file("VORKA.SIK"), old_file);
    EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT VORKA.SIK");
}

TEST_F(ConvertFile, NeverWritesThroughALeftoverTemporaryLink) {
    const std::string old_file = sample_file(3);
    scratch::write_file("VORKA.DAT", old_file);
    scratch::write_file("precious", "do not touch");
    // Opening VORKA.XYX for writing would follow the link and write into precious, so the link
    // itself has to go first.
    ASSERT_EQ(symlink("precious", "VORKA.XYX"), 0);
    ASSERT_EQ(run().outcome, Outcome::converted);
    EXPECT_EQ(scratch::read_file("precious"), "do not touch");
    EXPECT_EQ(scratch::read_file("VORKA.DAT"), scratch::convert_slowly(old_file));
    EXPECT_FALSE(scratch::exists("VORKA.XYX"));
}

TEST_F(ConvertFile, RefusesADataFileLinkedToOneOfItsOwnNames) {
    // The run would replace the old file with its own backup or temporary file.
    const std::string old_file = sample_file(4);
    for (const char* own : {"VORKA.SIK", "VORKA.XYX", "VORKA.SIK.NEU"}) {
        SCOPED_TRACE(own);
        scratch::write_file(own, old_file);
        ASSERT_EQ(symlink(own, "VORKA.DAT"), 0);
        const converter::RunResult result = run();
        EXPECT_EQ(result.outcome, Outcome::failed);
        EXPECT_EQ(result.step, converter::Step::same_file);
        EXPECT_TRUE(std::string(result.file).ends_with(own)) << result.file;
        EXPECT_EQ(scratch::read_file(own), old_file);
        EXPECT_EQ(scratch::listing(dir.path()), std::string("VORKA.DAT ") + own);
        ASSERT_EQ(unlink(own), 0);
        ASSERT_EQ(unlink("VORKA.DAT"), 0);
    }
}

TEST_F(ConvertFile, RefusesADataFileThatIsNoRegularFile) {
    struct Case {
        const char* what;
        int (*make)(const char* path);
    };
    const Case cases[] = {
        {"directory", [](const char* path) { return mkdir(path, 0755); }},
        {"FIFO without a writer", [](const char* path) { return mkfifo(path, 0644); }},  // must not block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.make("VORKA.DAT"), 0);
        alarm(30);  // a run that blocks ends the test program instead of hanging it
        const converter::RunResult result = run();
        // Cancels the alarm, which would otherwise end the program during a later test.
        alarm(0);
        EXPECT_EQ(result.outcome, Outcome::failed);
        EXPECT_EQ(result.step, converter::Step::not_regular);
        EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT");
        ASSERT_EQ(remove("VORKA.DAT"), 0);
    }
}

// The ways are tried in the order link, clone, in-kernel copy, plain copy. A refusal with one of
// the errors below moves the run on to the next way instead of ending it.
TEST_F(ConvertFile, MakesTheBackupTheCheapestWayTheFileSystemAllows) {
    using converter::Backup;
    struct Case {
        const char* what;
        // The errno each way is refused with; 0 leaves the call to the system.
        int link_error, clone_error, copy_error;
        Backup way;
    };
    // This machine's file system cannot clone; the clone way is run on one that can below.
    const Case cases[] = {
        {"a second name", 0, 0, 0, Backup::linked},
        {"no links across file systems", EXDEV, 0, 0, Backup::copied_in_kernel},
        {"no links on this file system", EPERM, 0, 0, Backup::copied_in_kernel},
        {"too many links", EMLINK, ENOTTY, 0, Backup::copied_in_kernel},
        {"no in-kernel copy", EXDEV, EOPNOTSUPP, ENOSYS, Backup::copied},
        {"no in-kernel copy across file systems", EPERM, EXDEV, EXDEV, Backup::copied},
        {"no in-kernel copy of this file", EOPNOTSUPP, EINVAL, EINVAL, Backup::copied},
    };
    const std::string old_file = sample_file(20000, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch::write_file("VORKA.DAT", old_file);
        scratch::write_file("VORKA.SIK", "an earlier backup");
        const struct stat original = status_of("VORKA.DAT");
        refuse_ways(c.link_error, c.clone_error, c.copy_error);

        const converter::RunResult result = run();
        EXPECT_EQ(result.outcome, Outcome::converted);
        EXPECT_EQ(result.backup, c.way);
        EXPECT_TRUE(scratch::read_file("VORKA.SIK") == old_file) << "backup differs";
        EXPECT_TRUE(scratch::read_file("VORKA.DAT") == scratch::convert_slowly(old_file)) << "converted file differs";
        EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT VORKA.SIK");
        // A linked backup is the old file itself; any other is a file of its own.
        EXPECT_EQ(status_of("VORKA.SIK").st_ino == original.st_ino, c.way == Backup::linked);
    }
}

TEST_F(ConvertFile, ClonesTheBackupOnAFileSystemThatSharesBlocks) {
    scratch::LoopMount xfs(dir.path(), "mkfs.xfs", {"-q", "-m", "reflink=1"}, 320);
    // Where no image can be made and mounted, the test is skipped with the reason and does not
    // fail.
    if (!xfs.mounted()) GTEST_SKIP() << "no XFS image to clone on: " << xfs.why_not();
    ASSERT_EQ(chdir(xfs.path().c_str()), 0);
    const std::string old_file = sample_file(30000, 11);
    scratch::write_file("VORKA.DAT", old_file);
    ASSERT_EQ(link("VORKA.DAT", "kunden.alt"), 0);  // no linked backup: the next way is the clone

    const converter::RunResult result = run();
    EXPECT_EQ(result.outcome, Outcome::converted);
    EXPECT_EQ(result.backup, converter::Backup::cloned);
    EXPECT_TRUE(scratch::read_file("VORKA.SIK") == old_file) << "backup differs";
    EXPECT_TRUE(scratch::read_file("kunden.alt") == old_file) << "the other name changed";
    EXPECT_TRUE(scratch::read_file("VORKA.DAT") == scratch::convert_slowly(old_file)) << "converted file differs";
    EXPECT_EQ(scratch::listing("."), "VORKA.DAT VORKA.SIK kunden.alt");
    // Leaves the image, because a file system cannot be unmounted while it is the working
    // directory of a process.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
}

// If VORKA.SIK were one more name of the same inode, a program writing through kunden.alt would
// change the backup too. With a second name present, the backup therefore has to be a file of its
// own.
TEST_F(ConvertFile, NeverLinksTheBackupToADataFileWithAnotherName) {
    const std::string old_file = sample_file(5);
    scratch::write_file("VORKA.DAT", old_file);
    ASSERT_EQ(link("VORKA.DAT", "kunden.alt"), 0);
    const struct stat original = status_of("VORKA.DAT");

    const converter::RunResult result = run();
    EXPECT_EQ(result.outcome, Outcome::converted);
    EXPECT_NE(result.backup, converter::Backup::linked);
    EXPECT_NE(status_of("VORKA.SIK").st_ino, original.st_ino);
    EXPECT_EQ(scratch::read_file("VORKA.SIK"), old_file);
    EXPECT_EQ(status_of("kunden.alt").st_ino, original.st_ino);
    EXPECT_EQ(scratch::read_file("kunden.alt"), old_file);
}

TEST_F(ConvertFile, CompletesWhatAnInterruptedRunLeft) {
    using converter::Backup;
    struct Case {
        const char* what;
        void (*leave)();
        Backup way;
    };
    // In the first case VORKA.SIK already is the old file, so it is kept. In the other two a
    // staged backup is in the way and has to be removed first; once the linked one is gone, the
    // data file has a single name again and a link is allowed.
    const Case cases[] = {
        {"the backup linked, the data file not yet replaced",
         [] {
             ASSERT_EQ(link("VORKA.DAT", "VORKA.SIK"), 0);
             scratch::write_file("VORKA.XYX", "converted in part");
         },
         Backup::kept},
        {"the staged backup linked", [] { ASSERT_EQ(link("VORKA.DAT", "VORKA.SIK.NEU"), 0); }, Backup::linked},
        {"the staged backup copied in part", [] { scratch::write_file("VORKA.SIK.NEU", "copied in part"); },
         Backup::linked},
    };
    const std::string old_file = sample_file(9, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch::write_file("VORKA.DAT", old_file);
        const struct stat original = status_of("VORKA.DAT");
        c.leave();

        const converter::RunResult result = run();
        EXPECT_EQ(result.outcome, Outcome::converted);
        EXPECT_EQ(result.backup, c.way);
        EXPECT_EQ(status_of("VORKA.SIK").st_ino, original.st_ino);
        EXPECT_EQ(scratch::read_file("VORKA.SIK"), old_file);
        EXPECT_EQ(scratch::read_file("VORKA.DAT"), scratch::convert_slowly(old_file));
        EXPECT_EQ(scratch::listing(dir.path()), "VORKA.DAT VORKA.SIK");
        ASSERT_EQ(unlink("VORKA.SIK"), 0);
    }
}

// The bits come from the data file, whatever the umask of the run (here one that would leave
// the group and others nothing).
TEST_F(ConvertFile, KeepsThePermissionBits) {
    // umask returns the mask it replaces. It is put back after the loops, because the mask belongs
    // to the whole process.
    const mode_t mask = umask(077);
    // The linked rounds come first, as nothing in the test allows the cheaper ways again once
    // refuse_all_ways has been called.
    for (const bool linked : {true, false}) {
        for (const mode_t mode : {0600, 0640, 0444, 0751, 0666}) {
            SCOPED_TRACE(testing::Message() << (linked ? "linked " : "copied ") << std::oct << mode);
            if (!linked) refuse_all_ways();
            scratch::write_file("VORKA.DAT", sample_file(2), mode);
            const timespec written = status_of("VORKA.DAT").st_mtim;
            ASSERT_EQ(run().outcome, Outcome::converted);
            EXPECT_EQ(status_of("VORKA.DAT").st_mode & 07777, mode);
            // A linked backup is the old file with all it had; a copy shows others no more
            // than the data file did, and its owner may write it.
            const struct stat backup = status_of("VORKA.SIK");
            // For a copy, 0666 drops the execute bits and 0600 adds reading and writing for the
            // owner: 0751 becomes 0640, and 0444 becomes 0644.
            EXPECT_EQ(backup.st_mode & 07777, linked ? mode : (mode & 0666) | 0600);
            if (linked) {
                // Another name for a file does not change its modification time, so the backup
                // still tells when the old file was last written.
                EXPECT_EQ(backup.st_mtim.tv_sec, written.tv_sec);
                EXPECT_EQ(backup.st_mtim.tv_nsec, written.tv_nsec);
            }
            ASSERT_EQ(unlink("VORKA.DAT"), 0);
            ASSERT_EQ(unlink("VORKA.SIK"), 0);
        }
    }
    umask(mask);
}

// Remembers the last rename, to see where the temporary file was made.
std::string renamed_from;
std::string renamed_to;

TEST_F(ConvertFile, ReplacesTheTargetOfALinkBesideIt) {
    ASSERT_EQ(mkdir("store", 0755), 0);
    const std::string old_file = sample_file(6);
    scratch::write_file("store/daten.04", old_file);
    ASSERT_EQ(symlink("store/daten.04", "VORKA.DAT"), 0);
    converter::sys::calls.rename = [](const char* from, const char* to) {
        renamed_from = from;
        renamed_to = to;
        return ::rename(from, to);
    };

    ASSERT_EQ(run().outcome, Outcome::converted);
    // readlink writes no terminator; the zeroed buffer and the one byte held back from it supply
    // one.
    char link_text[64] = {};
    ASSERT_GT(readlink("VORKA.DAT", link_text, sizeof link_text - 1), 0);
    EXPECT_STREQ(link_text, "store/daten.04");  // still the same link
    EXPECT_EQ(scratch::read_file("store/daten.04"), scratch::convert_slowly(old_file));
    EXPECT_EQ(scratch::read_file("VORKA.SIK"), old_file);
    EXPECT_EQ(renamed_from, dir / "store/VORKA.XYX");
    EXPECT_EQ(renamed_to, dir / "store/daten.04");
    // VORKA.SIK was made beside the link, not here, and the temporary file is gone.
    EXPECT_EQ(scratch::listing(dir / "store"), "daten.04");
}

// Hands out at most 1000 bytes a call and is interrupted every other call.
int calls_made = 0;
// open, pread and write share the counter. Even calls fail, so a call repeated at once gets
// through: call 2 is interrupted, call 3 is not.
bool interrupt() { return ++calls_made % 2 == 0; }

// A short count is neither an error nor the end of the file: the run has to go on from where the
// call stopped, and to repeat a call that ended with EINTR.
TEST_F(ConvertFile, CarriesOnThroughShortAndInterruptedCalls) {
    converter::sys::calls.open = [](const char* path, int flags, mode_t mode) {
        if (interrupt()) {
            errno = EINTR;
            return -1;
        }
        return ::open(path, flags, mode);
    };
    converter::sys::calls.pread = [](int fd, void* data, std::size_t size, off_t offset) -> ssize_t {
        if (interrupt()) {
            errno = EINTR;
            return -1;
        }
        // 1000 is no multiple of 72, so reads stop inside records: 13 records take 936 bytes and
        // 64 bytes of the next one follow. In the writes, 11 x 84 = 924 leaves 76.
        return ::pread(fd, data, size < 1000 ? size : 1000, offset);
    };
    converter::sys::calls.write = [](int fd, const void* data, std::size_t size) -> ssize_t {
        if (interrupt()) {
            errno = EINTR;
            return -1;
        }
        return ::write(fd, data, size < 1000 ? size : 1000);
    };
    const std::string old_file = sample_file(20000, 13);
    scratch::write_file("VORKA.DAT", old_file);
    ASSERT_EQ(run().outcome, Outcome::converted);
    EXPECT_TRUE(scratch::read_file("VORKA.DAT") == scratch::convert_slowly(old_file)) << "converted file differs";
    EXPECT_TRUE(scratch::read_file("VORKA.SIK") == old_file) << "backup differs";
}

}  // namespace

namespace {

// Takes in what goes to the backup and to the temporary file without putting gigabytes on
// the disk: counts the bytes and keeps the first and the last of them.
struct Sink {
    int fd = -1;
    std::uint64_t bytes = 0;
    std::string first;
    std::string last;
};
Sink backup_sink;
Sink temp_sink;

Sink* sink_of(int fd) {
    if (fd == backup_sink.fd) return &backup_sink;
    if (fd == temp_sink.fd) return &temp_sink;
    return nullptr;
}

TEST_F(ConvertFile, HandlesFilesOfMoreThanTwoGigabytes) {
    // Three records at the start, three beyond 2 GiB at the end, zero records between them
    // (a sparse file), and five bytes of a partial record.
    const std::uint64_t records = (std::uint64_t{1} << 31) / 72 + 4;
    const std::string head = sample_file(3);
    std::string tail;
    for (std::uint64_t i = records - 3; i < records; ++i) {
        const converter::Layout04Record record = sample::record(i);
        tail.append(reinterpret_cast<const char*>(&record), sizeof record);
    }
    tail += "Ende!";
    // 2^31 / 72 rounds down to 29,826,161, and 4 more make 29,826,165 records. The last three
    // start at 29,826,162 x 72 = 2,147,483,664, which is 16 bytes past 2 GiB and too large for a
    // signed 32-bit offset.
    const off_t tail_offset = static_cast<off_t>((records - 3) * 72);
    ASSERT_GT(tail_offset, off_t{1} << 31);
    {
        const int fd = ::open("VORKA.DAT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Writing at two distant offsets leaves a hole between them, which reads as zero bytes
        // without taking up that much disk.
        ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), tail_offset), static_cast<ssize_t>(tail.size()));
        ASSERT_EQ(::close(fd), 0);
    }
    backup_sink = {};
    temp_sink = {};
    converter::sys::calls.open = [](const char* path, int flags, mode_t mode) {
        const int fd = ::open(path, flags, mode);
        // Both files are really created but stay empty: the remembered descriptor sends what is
        // written to them into the sinks.
        if (std::strcmp(path, "VORKA.SIK.NEU") == 0) backup_sink.fd = fd;
        if (std::strcmp(path, "VORKA.XYX") == 0) temp_sink.fd = fd;
        return fd;
    };
    converter::sys::calls.write = [](int fd, const void* data, std::size_t size) -> ssize_t {
        Sink* sink = sink_of(fd);
        if (sink == nullptr) return ::write(fd, data, size);
        const auto* bytes = static_cast<const char*>(data);
        sink->bytes += size;
        if (sink->first.size() < 1000) sink->first.append(bytes, std::min<std::size_t>(size, 1000));
        sink->last.append(bytes, size);
        if (sink->last.size() > 1000) sink->last.erase(0, sink->last.size() - 1000);
        return static_cast<ssize_t>(size);
    };
    converter::sys::calls.sync_file_range = [](int, off_t, off_t, unsigned) { return 0; };
    converter::sys::calls.fallocate = [](int, int, off_t, off_t) { return 0; };  // nothing reaches the disk
    refuse_all_ways();  // the run copies the backup itself, past 2 GiB

    const converter::RunResult result = run();
    ASSERT_EQ(result.outcome, Outcome::converted);
    EXPECT_EQ(result.records, static_cast<std::int64_t>(records));
    EXPECT_EQ(result.trailing_bytes, 5);
    // VORKA.DAT is by now the empty temporary file, so the sinks are compared instead. They
    // counted 2,147,483,885 bytes of backup and 2,505,397,860 bytes of new records.
    EXPECT_EQ(backup_sink.bytes, records * 72 + 5);
    EXPECT_EQ(temp_sink.bytes, records * 84);
    EXPECT_EQ(backup_sink.first.substr(0, head.size()), head);
    EXPECT_EQ(backup_sink.last.substr(1000 - tail.size()), tail);

    // A run of zero records changes the record buffer no more than one of them does.
    const std::string zero_record(72, '\0');
    // Seven records give the same start and end as 29,826,165: an empty text writes just its
    // terminator into the buffer, and doing that again changes nothing.
    const std::string expected = scratch::convert_slowly(head + zero_record + tail);
    EXPECT_EQ(temp_sink.first.substr(0, 3 * 84), expected.substr(0, 3 * 84));
    EXPECT_EQ(temp_sink.last.substr(1000 - 3 * 84), expected.substr(expected.size() - 3 * 84));
}

}  // namespace
