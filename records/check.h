// `check`: is VORKA.DAT exactly the conversion of its backup VORKA.SIK?
#pragma once

#include <string>

#include "records/output.h"
#include "records/site.h"

namespace records {

// Exit statuses of check.
inline constexpr int CHECK_EXACT = 0;      // the pair is a complete, exact conversion
inline constexpr int CHECK_NOT_EXACT = 1;  // it is not, or there is nothing to compare
inline constexpr int CHECK_FAILED = 2;     // a file could not be read

// Looks at VORKA.DAT and VORKA.SIK in `directory` and tells `out` in German what it found:
// the layout of each, its records, and whether the data file is the conversion of the
// backup or the first record that is not. Read problems go to `errors`. Reads each file
// once at most, in chunks, so memory stays the same for any size.
// A data file in the old layout with VORKA.S05 beside it is a rollback pair: it is checked
// against the rollback's rule (record n is VORKA.SIK's where VORKA.S05's record n is still its
// exact conversion, else the first 72 bytes of VORKA.S05's) and the records taken from each
// are counted.
int check_pair(const std::string& directory, Output& out, Output& errors);

// Verdict codes of check over many directories.
inline constexpr char CHECK_VERDICT_EXACT[] = "exact";
inline constexpr char CHECK_VERDICT_ROLLED_BACK[] = "rolled_back";
inline constexpr char CHECK_VERDICT_NOT_EXACT[] = "not_exact";
inline constexpr char CHECK_VERDICT_NOT_CHECKED[] = "not_checked";

// The verdicts in the summary's order.
const std::vector<VerdictName>& check_verdicts();

// The same check as check_pair, as one report for the line or JSON object of `directory`.
// Returns the exit status check_pair would give.
int check_directory(const std::string& directory, DirectoryReport& report);

}  // namespace records
