// `preflight`: what the converter would do in a directory, found out before a site's
// migration without changing anything. It reads the data file as far as its layout needs
// (the first chunk for a file in the old layout), asks the file system a few questions and
// tests the converter's lock for a moment; it writes nothing.
#pragma once

#include <string>
#include <vector>

#include "records/site.h"

namespace records {

// Verdict codes of preflight.
inline constexpr char PREFLIGHT_READY[] = "ready";
inline constexpr char PREFLIGHT_CONVERTED[] = "converted";
inline constexpr char PREFLIGHT_ROLLED_BACK[] = "rolled_back";
inline constexpr char PREFLIGHT_PROBLEM[] = "problem";

// The verdicts in the summary's order.
const std::vector<VerdictName>& preflight_verdicts();

// The report on one directory as the converter, run there by this user, would meet it.
DirectoryReport preflight_directory(const std::string& directory);

// Exit statuses: 0 when every directory is ready, rolled back (ready again) or converted,
// 1 when any has a problem.
inline constexpr int PREFLIGHT_ALL_READY = 0;
inline constexpr int PREFLIGHT_PROBLEMS = 1;

}  // namespace records
