/*
 * Moves the whole process into the benchmarks' directory, so that files can then be opened by bare
 * names, and writes blocks out in full.
 */
#include "bench/bench_files.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace bench {

std::string enter_work_directory(const char* prefix) {
    // Static: the removal at the end of the program still needs them.
    static std::string directory;
    static std::string previous;
    std::error_code error;
    if (const char* chosen = std::getenv("VORKA_BENCH_DIR")) {
        directory = chosen;
        std::filesystem::create_directories(directory, error);
    } else {
        std::string name = std::string(prefix) + "XXXXXX";
        // mkdtemp replaces the Xs in place, so `name` holds the real name from here on.
        if (::mkdtemp(name.data()) == nullptr) return {};
        previous = std::filesystem::current_path(error).string();
        if (error) return {};
        // Absolute, so the removal at exit does not depend on the directory the process is in by
        // then.
        directory = previous + "/" + name;
        std::atexit([] {
            std::error_code ignored;  // too late to report: the benchmarks have finished
            std::filesystem::current_path(previous, ignored);
            std::filesystem::remove_all(directory, ignored);
        });
    }
    if (!error) std::filesystem::current_path(directory, error);
    return error ? std::string() : directory;
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too: with no progress the loop might never end.
        if (n <= 0) return false;
        // After 60 of 100 bytes, the next call gets the remaining 40.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace bench
