// `list` and `csv`: the records of a file as a table for people and as CSV for programs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/layout.h"
#include "records/output.h"

namespace records {

struct Selection {
    std::optional<Layout> layout;  // forced; otherwise detected
    std::int64_t from = 1;         // the first record shown, counted from 1
    std::int64_t count = -1;       // how many at most; -1 for all
};

// Exit statuses of list and csv.
inline constexpr int LISTED = 0;
inline constexpr int LIST_FAILED = 2;

// A failure to write `out` is the caller's to tell (see Output::flush).

// One line per record: number, both texts, both values and, in the new layout, the added
// text. Texts are shown as characters, control characters marked, and a text without its
// zero byte is followed by a mark. The output is code page 850, or UTF-8 when `out` is.
int list_records(const std::string& path, const Selection& selection, Output& out, Output& errors);

// The records as CSV after RFC 4180: a header line, fields quoted where they must be, lines
// ended by CR LF. Texts end at their zero byte. `out` should translate to UTF-8.
int csv_records(const std::string& path, const Selection& selection, Output& out, Output& errors);

// The table's line for one record (`record` holds its bytes in `layout`), without the line
// end; and the header line.
void table_line(std::string& line, std::int64_t number, const char* record, Layout layout);
std::string table_header(Layout layout);

// The CSV line for one record, CR LF included; and the header line.
std::string csv_header(Layout layout);
void csv_line(std::string& line, std::int64_t number, const char* record, Layout layout);

}  // namespace records
