// The command line of vorka-records: a command (preflight, check, list, csv, browse) and its options.
#pragma once

namespace records {

// Exit status for a wrong command, option or argument.
inline constexpr int USAGE_ERROR = 2;

// Runs the program; returns its exit status.
int run(int argc, char** argv);

}  // namespace records
