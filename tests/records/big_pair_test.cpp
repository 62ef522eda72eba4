// check on a pair past 2 GiB. The files are sparse, so they take no disk space; their
// content is served by a stand-in for the read call: the backup all zero bytes, the data
// file the conversion of those, but for one value in the last record.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "converter/file_io.h"
#include "records/check.h"
#include "records/output.h"
#include "records/record_file.h"
#include "tests/converter/scratch.h"

namespace {

// Past 2^31 bytes in both files.
constexpr std::int64_t RECORDS = (std::int64_t{1} << 31) / 72 + 1;
constexpr std::int64_t OLD_SIZE = RECORDS * 72;
constexpr std::int64_t NEW_SIZE = RECORDS * 84;

// The conversion of a record of zero bytes.
const std::string converted_zero_record = scratch::convert_slowly(std::string(72, '\0'));

ssize_t serve(int fd, void* data, std::size_t size, off_t offset) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return -1;
    const std::int64_t end = offset + static_cast<std::int64_t>(size);
    if (status.st_size == OLD_SIZE) {
        std::memset(data, 0, size);
    } else if (status.st_size == NEW_SIZE && offset % 84 == 0 && size % 84 == 0) {
        char* into = static_cast<char*>(data);
        for (std::size_t at = 0; at < size; at += 84) std::memcpy(into + at, converted_zero_record.data(), 84);
        const std::int64_t last_value = NEW_SIZE - 84 + 64;
        if (offset <= last_value && last_value < end) into[last_value - offset] = 1;
    } else {
        ADD_FAILURE() << "an unexpected read of " << size << " bytes at " << offset;
        errno = EIO;
        return -1;
    }
    return static_cast<ssize_t>(size);
}

bool make_sparse(const std::string& path, std::int64_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    const bool sized = ftruncate(fd, static_cast<off_t>(size)) == 0;
    return close(fd) == 0 && sized;
}

TEST(BigPair, IsComparedToItsLastRecord) {
    scratch::Directory dir;
    if (!make_sparse(dir / "VORKA.SIK", OLD_SIZE) || !make_sparse(dir / "VORKA.DAT", NEW_SIZE)) {
        GTEST_SKIP() << "no sparse files past 2 GiB here: " << std::strerror(errno);
    }
    const int report = open((dir / "report").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(report, 0);
    converter::sys::calls.pread = serve;
    int status = -1;
    {
        records::Output out(report, records::Charset::cp850);
        records::Output errors(report, records::Charset::cp850);
        status = records::check_pair(dir.path(), out, errors);
    }
    converter::sys::calls = converter::sys::real_calls();
    close(report);

    const std::string count = std::to_string(RECORDS);
    EXPECT_EQ(scratch::read_file(dir / "report"),
              dir.path() + "/VORKA.DAT: Satzaufbau 05, " + count + " S\x84tze zu 84 Bytes.\n" + dir.path() +
                  "/VORKA.SIK: Satzaufbau 04, " + count + " S\x84tze zu 72 Bytes.\n" +
                  // Zero bytes fit both layouts; the backup is compared as the old one.
                  "  Satzaufbau nicht sicher: Als Satzaufbau 05 gelesen, endet sie mit " +
                  std::to_string(OLD_SIZE % 84) + " Bytes eines unvollst\x84ndigen Satzes; als Satzaufbau 04 "
                  "gelesen, passen alle 4778 gepr\x81" "ften S\x84tze. Kein Satz tr\x84gt den Zusatztext \"??.??.??\" "
                  "der Umstellung.\n" + dir.path() + "/VORKA.DAT ist nicht die Umstellung von " +
                  dir.path() + "/VORKA.SIK: Satz " + count + " weicht ab.\n" +
                  "  erster Wert (Bytes 64 bis 67), ab Byte 64: erwartet 0, gefunden 1.\n");
    EXPECT_EQ(status, records::CHECK_NOT_EXACT);
}

}  // namespace
