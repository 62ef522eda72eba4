// The fixture of the tests that run the conversion in the test program itself.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "converter/convert_file.h"
#include "converter/file_io.h"
#include "converter/records.h"
#include "tests/converter/scratch.h"

namespace scratch {

// A data file of `records` records of the sample data and `trailing` bytes of one more.
std::string sample_file(std::size_t records, std::size_t trailing = 0);

// Refuses the ways to a backup that a file system may lack, through the file calls, with the
// errno such a file system gives (0: the real call).
void refuse_ways(int link_error, int clone_error, int copy_error);

// Refuses every way but the run's own copying.
inline void refuse_all_ways() { refuse_ways(EXDEV, EOPNOTSUPP, EXDEV); }

// The status of `path` itself (a link is not followed); a test failure when there is none.
struct stat status_of(const char* path);

}  // namespace scratch

// Each test starts as the program does: the file names set, the record buffer zero, in a
// directory of its own, with the real system calls.
class ConvertFile : public testing::Test {
protected:
    void SetUp() override {
        std::strcpy(converter::data_file_name, "VORKA.DAT");
        std::strcpy(converter::backup_file_name, "VORKA.SIK");
        std::strcpy(converter::temp_file_name, "VORKA.XYX");
        converter::new_record = {};
        converter::sys::calls = converter::sys::real_calls();
    }
    void TearDown() override { converter::sys::calls = converter::sys::real_calls(); }

    // Runs the conversion as a fresh program run would.
    converter::RunResult run() {
        converter::new_record = {};
        return converter::convert_file();
    }

    scratch::Directory dir;
};
