// Real files in a scratch directory for the converter's tests, and the record bytes they use.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace scratch {

// A new, empty directory under the system's temporary directory; removed with everything
// in it at the end. While it lives it is the working directory, as the program expects.
class Directory {
public:
    Directory();
    ~Directory();
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    const std::string& path() const noexcept { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
    std::string previous_;
};

// The whole file; a test failure (and an empty text) when it cannot be read.
std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes, mode_t mode = 0644);
bool exists(const std::string& path);  // also a dangling symbolic link
// The names in a directory, sorted, joined by spaces.
std::string listing(const std::string& directory);

// One layout-04 record. The texts are copied with their terminator when they are shorter
// than their field (51 and 13 bytes) and fill it otherwise; `fill` is what stands behind
// the terminator.
std::string old_record(std::string_view first_text, std::string_view second_text, std::uint32_t first_value,
                       std::uint32_t second_value, char fill = '\0');

// One layout-05 record given byte by byte: the two text fields exactly as they must stand
// (51 and 13 bytes), the values, then "??.??.??", its terminator and three zero bytes.
std::string new_record(std::string_view first_field, std::string_view second_field, std::uint32_t first_value,
                       std::uint32_t second_value);

// The conversion done the slow, literal way: one record at a time into one 84-byte buffer
// that starts as zero bytes and is never cleared. Whole records only.
std::string convert_slowly(std::string_view old_file);

}  // namespace scratch
