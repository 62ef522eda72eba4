// Verdicts over many data directories (preflight before a site's migration, check after it):
// one line in German for each directory and a summary, or one JSON object each (JSON Lines,
// UTF-8 whatever the locale) for scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/output.h"

namespace records {

// A problem or a notice: a stable English code for scripts and its German text (code page
// 850, no full stop).
struct Finding {
    std::string code;
    std::string text;
};

// What a command found in one directory.
struct DirectoryReport {
    std::string dir;           // as given on the command line
    std::string verdict;       // stable English code
    std::string verdict_text;  // German, code page 850
    std::string details;       // the rest of the line before the problems, German; may be empty
    std::optional<std::int64_t> records;
    std::optional<std::int64_t> bytes_needed;
    std::optional<std::int64_t> bytes_free;
    std::optional<std::int64_t> bytes_written;  // preflight: what the run writes
    std::string backup;                         // preflight: "link", "copy" or "kept"; empty when none
    // check of a rollback: records taken from VORKA.SIK and from VORKA.S05, and the first few
    // numbers of each.
    std::optional<std::int64_t> from_backup;
    std::optional<std::int64_t> from_s05;
    std::vector<std::int64_t> first_from_backup;
    std::vector<std::int64_t> first_from_s05;
    std::vector<Finding> problems;
    std::vector<Finding> notices;
};

// A verdict's code and its German name in the summary, in the summary's order.
struct VerdictName {
    const char* code;
    const char* text;
};

// The directory's line: "DIR: verdict: details: problem; problem. Hinweis: notice; notice.\n",
// code page 850.
std::string report_line(const DirectoryReport& report);

// The directory's JSON object on one line, UTF-8, with the fields dir, verdict, records,
// bytes_needed, bytes_free (null when unknown), problems and notices (lists of {code, text})
// and the rest where set.
std::string report_json(const DirectoryReport& report);

// Counts verdicts and writes reports as they come, then the summary.
class ReportWriter {
public:
    // `json`: JSON Lines on `out` (raw bytes, UTF-8) and the summary on `errors`; else lines
    // and the summary on `out`.
    ReportWriter(const std::vector<VerdictName>& verdicts, bool json, Output& out, Output& errors);

    void write(const DirectoryReport& report);
    // "Zusammenfassung: N Verzeichnisse, a bereit, ...".
    void summary();

private:
    const std::vector<VerdictName>& verdicts_;
    std::vector<std::int64_t> counts_;
    std::int64_t total_ = 0;
    bool json_;
    Output& out_;
    Output& errors_;
};

// "1, 2, 3, 4, 5, ..." for the first numbers of a longer list of `count`.
std::string first_numbers(const std::vector<std::int64_t>& numbers, std::int64_t count);

}  // namespace records
