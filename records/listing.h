// `list` and `csv`: the records of a file as a table for people and as CSV for programs.
#pragma once

#include <cstddef>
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
inline constexpr int LISTED_DAMAGED = 1;  // listed, but the file is damaged (see FileLayout::damaged)
inline constexpr int LIST_FAILED = 2;

// A failure to write `out` is the caller's to tell (see Output::flush).

// Both say on `errors` which layout they took unless it was forced. A file that the
// converter's rule finds damaged is read in the new layout: the layout's line names the
// first failing record and why, the others shown follow the records on `errors` (the first
// ten, then how many more), and the exit status is LISTED_DAMAGED.

// One line per record: number, both texts, both values and, in the new layout, the added
// text. Texts are shown as characters, control characters marked, and a text without its
// zero byte is followed by a mark. On a terminal the table fits its width: the number
// column is as wide as the last number shown, and texts too long for their column are cut
// and end in CUT_MARK.
int list_records(const std::string& path, const Selection& selection, Output& out, Output& errors);

// The records as CSV after RFC 4180: a header line, fields quoted where they must be, lines
// ended by CR LF. Texts end at their zero byte. `out` should be UTF-8. On a terminal the
// texts' control characters are shown as CONTROL_MARK; a pipe or a file gets them as they are.
int csv_records(const std::string& path, const Selection& selection, Output& out, Output& errors);

// Ends a text cut to fit a terminal's width.
inline constexpr char CUT_MARK = '~';

// The widths of the table's columns: the number, and each text with the place for its mark.
struct TableColumns {
    std::size_t number = 10;
    std::size_t first = 52;
    std::size_t second = 14;
    std::size_t added = 9;
};

// The columns of a table in `layout` whose numbers go up to `last`, fitted into `width`
// terminal columns: the texts are narrowed (the first, then the second, then the added
// text) down to a least width each; a terminal narrower than that gets lines that wrap.
TableColumns fitted_columns(Layout layout, std::int64_t last, std::size_t width) noexcept;

// The table's line for one record (`record` holds its bytes in `layout`), the line end
// included; and the header line.
void table_line(std::string& line, std::int64_t number, const char* record, Layout layout,
                const TableColumns& columns = {});
std::string table_header(Layout layout, const TableColumns& columns = {});

// The CSV line for one record, CR LF included; and the header line. `on_terminal` marks the
// texts' control characters.
std::string csv_header(Layout layout);
void csv_line(std::string& line, std::int64_t number, const char* record, Layout layout, bool on_terminal = false);

}  // namespace records
