// `check`: is VORKA.DAT exactly the conversion of its backup VORKA.SIK?
#pragma once

#include <string>

#include "records/output.h"

namespace records {

// Exit statuses of check.
inline constexpr int CHECK_EXACT = 0;      // the pair is a complete, exact conversion
inline constexpr int CHECK_NOT_EXACT = 1;  // it is not, or there is nothing to compare
inline constexpr int CHECK_FAILED = 2;     // a file could not be read

// Looks at VORKA.DAT and VORKA.SIK in `directory` and tells `out` in German what it found:
// the layout of each, its records, and whether the data file is the conversion of the
// backup or the first record that is not. Read problems go to `errors`. Reads each file
// once at most, in chunks, so memory stays the same for any size.
int check_pair(const std::string& directory, Output& out, Output& errors);

}  // namespace records
