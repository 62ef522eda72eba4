// What the file benchmarks share: the directory they work in, and writing a whole block.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// Makes the work directory and moves into it, once per program: VORKA_BENCH_DIR when it is
// set, else a new directory `prefix`XXXXXX in the current directory, which is removed with
// everything in it when the program ends. Its name, or an empty string when it cannot be
// made or entered.
std::string enter_work_directory(const char* prefix);

// Writes all of `data` with plain write calls, carrying on after interruptions and short
// writes; false on a failure. Plain on purpose: the copies the conversion is measured
// against must not go through the converter's own swappable calls.
bool write_all(int fd, const char* data, std::size_t size);

}  // namespace bench
