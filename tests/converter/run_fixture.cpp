/*
 * Swaps entries of the converter's system call table for versions that fail on demand, and
 * supplies the tests with layout-04 bytes and file statuses. The replacements capture nothing and
 * read the three error values at each call, so the latest refuse_ways decides for all three. They
 * stay in the table until the ConvertFile fixture restores the real calls.
 */
#include "tests/converter/run_fixture.h"

#include <unistd.h>

#include <vector>

#include "samples/sample_data.h"

namespace scratch {

namespace {
int link_error = 0;
int clone_error = 0;
int copy_error = 0;
}  // namespace

void refuse_ways(int link, int clone, int copy) {
    link_error = link;
    clone_error = clone;
    copy_error = copy;
    converter::sys::calls.link = [](const char* from, const char* to) {
        return link_error != 0 ? (errno = link_error, -1) : ::link(from, to);
    };
    converter::sys::calls.clone = [](int to, int from) {
        return clone_error != 0 ? (errno = clone_error, -1) : converter::sys::real_calls().clone(to, from);
    };
    converter::sys::calls.copy_file_range = [](int from, off_t* from_offset, int to, off_t* to_offset,
                                               std::size_t size, unsigned flags) -> ssize_t {
        return copy_error != 0 ? (errno = copy_error, -1)
                               : ::copy_file_range(from, from_offset, to, to_offset, size, flags);
    };
}

std::string sample_file(std::size_t records, std::size_t trailing) {
    // One record more than asked for supplies the trailing bytes, so trailing may be at most 72:
    // sample_file(3, 5) fills four records and returns 3 * 72 + 5 = 221 bytes.
    std::vector<converter::Layout04Record> block(records + 1);
    sample::records(0, block.size(), block.data());
    return std::string(reinterpret_cast<const char*>(block.data()), records * 72 + trailing);
}

struct stat status_of(const char* path) {
    struct stat status {};
    EXPECT_EQ(lstat(path, &status), 0) << path;
    return status;
}

}  // namespace scratch
