/*
 * Gives a test its own working directory and the means to write, read and list files there, and
 * builds record bytes to compare the converter's output with. The record builders put each byte in
 * place themselves rather than through the converter's record types, so a mistake in those types
 * cannot hide in the expected bytes. Failures are reported as test failures and not thrown, so a
 * test runs on after them.
 */
#include "tests/converter/scratch.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace scratch {
namespace {

// Appends the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void append_value(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

}  // namespace

Directory::Directory() {
    const std::string base = std::filesystem::temp_directory_path().string() + "/vorka-test-XXXXXX";
    std::vector<char> name(base.begin(), base.end());
    // mkdtemp replaces the six X in place, so it needs a writable, terminated copy of the name.
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a scratch directory under " << base;
        // path_ stays empty here, which tells the destructor that there is no directory to leave
        // or remove.
        return;
    }
    path_ = name.data();
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
}

Directory::~Directory() {
    if (path_.empty()) return;
    std::error_code ignored;
    // Steps out before the removal, so the process is not left in a deleted directory. The
    // error_code overloads keep the destructor from throwing.
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, std::string_view bytes, mode_t mode) {
    {
        // The inner block closes the stream, and so writes out its buffer, before the mode is set.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) ADD_FAILURE() << "cannot write " << path;
    }
    // An explicit chmod gives exactly the requested bits: the umask does not apply, and a file
    // that already existed gets them too.
    if (chmod(path.c_str(), mode) != 0) ADD_FAILURE() << "cannot chmod " << path;
}

bool exists(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

std::string listing(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator has no defined order; sorting lets tests compare the result with a
    // fixed text.
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

std::string old_record(std::string_view first_text, std::string_view second_text, std::uint32_t first_value,
                       std::uint32_t second_value, char fill) {
    std::string first(51, fill);
    std::string second(13, fill);
    first.replace(0, first_text.size(), first_text);
    // With "AB" and the fill 'x' the field is A, B, a zero byte and 48 x. A text of 51 bytes or
    // more gets no terminator, and the substr below cuts off what exceeds the field.
    if (first_text.size() < 51) first[first_text.size()] = '\0';
    second.replace(0, second_text.size(), second_text);
    if (second_text.size() < 13) second[second_text.size()] = '\0';
    std::string record = first.substr(0, 51) + second.substr(0, 13);
    append_value(record, first_value);
    append_value(record, second_value);
    return record;
}

std::string new_record(std::string_view first_field, std::string_view second_field, std::uint32_t first_value,
                       std::uint32_t second_value) {
    EXPECT_EQ(first_field.size(), 51u);
    EXPECT_EQ(second_field.size(), 13u);
    std::string record(first_field);
    record += second_field;
    append_value(record, first_value);
    append_value(record, second_value);
    // The explicit length keeps the zero bytes, at which a plain literal would end: 64 + 8 + 12 =
    // 84 bytes in all.
    record += std::string_view("??.??.??\0\0\0\0", 12);
    return record;
}

std::string convert_slowly(std::string_view old_file) {
    // Declared outside the loop on purpose: bytes behind a terminator keep what earlier records
    // left there. After "ABCD" a text "X" gives X, zero, C, D.
    char buffer[84] = {};
    std::string out;
    // An incomplete record at the end is dropped: 150 bytes give two records, 168 bytes of output.
    for (std::size_t at = 0; at + 72 <= old_file.size(); at += 72) {
        const char* record = old_file.data() + at;
        for (std::size_t i = 0; i < 51; ++i) {  // first text, up to and including its terminator
            buffer[i] = record[i];
            if (record[i] == '\0') break;
        }
        for (std::size_t i = 51; i < 64; ++i) {  // second text
            buffer[i] = record[i];
            if (record[i] == '\0') break;
        }
        std::copy(record + 64, record + 72, buffer + 64);
        // Nine bytes include the terminator at byte 80; bytes 81 to 83 are never written and stay
        // zero.
        std::copy_n("??.??.??", 9, buffer + 72);
        out.append(buffer, sizeof buffer);
    }
    return out;
}

}  // namespace scratch
