/*
 * Writes the selected records of a file as a table or as CSV. list_records and csv_records both
 * run write_records and differ in the Format they pass, which supplies the shape, the header and
 * the line. write_records settles the layout, works out the shape once, then streams the records,
 * building each line in one reused string. Lines go to `out`; the layout note, damaged records and
 * errors go to `errors`. Texts stay in code page 850 throughout, so one byte is one column and
 * widths can be counted in bytes.
 */
#include "records/listing.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "converter/records.h"
#include "records/record_file.h"
#include "records/show.h"

namespace records {
namespace {

using converter::Layout05Record;

constexpr std::size_t VALUE_WIDTH = 11;  // -2147483648
constexpr const char* GAP = "  ";
// The least widths of the texts' columns on a narrow terminal: the header's words fit.
constexpr std::size_t LEAST_FIRST = 8;
constexpr std::size_t LEAST_SECOND = 6;
constexpr std::size_t LEAST_ADDED = 6;

// `column` counts from the start of the line, not from the last field, so the line must have begun
// empty. A line already that long is left alone.
void pad_to(std::string& line, std::size_t column) {
    if (line.size() < column) line.append(column - line.size(), ' ');
}

// A text wider than `width` is not cut; it pushes the rest of the line to the right.
void right_aligned(std::string& line, std::string_view text, std::size_t width) {
    if (text.size() < width) line.append(width - text.size(), ' ');
    line += text;
}

// A 64-bit number needs at most 20 characters, sign included, so to_chars cannot run out of room
// and its error code needs no test.
std::size_t digits_of(std::int64_t number) {
    char digits[24];
    return static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
}

void append_number(std::string& line, std::int64_t number, std::size_t width) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    right_aligned(line, {digits, static_cast<std::size_t>(end - digits)}, width);
}

// A text field as append_shown shows it, in a column of `width`: cut to width - 1
// characters and CUT_MARK when it does not fit.
void append_in_column(std::string& line, const char* field, std::size_t field_width, std::size_t width) {
    // The field is appended whole and measured afterwards, so a mark added by append_shown counts
    // towards the width. With width 8, a text of 8 stays as it is, while one of 12 keeps 7
    // characters and gets CUT_MARK. `width` must be at least 1, which the least widths ensure for
    // fitted columns.
    const std::size_t start = line.size();
    append_shown(line, field, field_width);
    if (line.size() - start > width) {
        line.resize(start + width - 1);
        line += CUT_MARK;
    }
}

// Quotes the field only when it holds a comma, a quote, CR or LF, and doubles the quotes inside:
// a"b becomes "a""b".
void append_csv_text(std::string& line, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        line += text;
        return;
    }
    line += '"';
    for (const char c : text) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

// A text for CSV: as it is, or with its control characters marked for a terminal.
void append_csv_field(std::string& line, const char* field, std::size_t width, bool on_terminal) {
    const std::string_view text = text_of(field, width);
    if (!on_terminal) {
        append_csv_text(line, text);
        return;
    }
    std::string shown(text);
    // Marking comes before the quoting test, so a line break in the field is already replaced and
    // does not cause quotes on a terminal.
    for (char& c : shown) c = shown_char(c);
    append_csv_text(line, shown);
}

void append_csv_number(std::string& line, std::int64_t number) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    line.append(digits, end);
}

// Where the output goes and how it is shaped.
struct Shape {
    Layout layout;
    // Used by the table alone; the CSV lines leave it at its defaults and go by on_terminal
    // instead.
    TableColumns columns;
    bool on_terminal;
};

// How one kind of output writes its header and its lines.
struct Format {
    // Plain function pointers, so the lambdas in TABLE and CSV must stay without captures. Header
    // and lines get the same Shape, which keeps them aligned.
    std::string (*header)(const Shape& shape);
    void (*line)(std::string& line, std::int64_t number, const char* record, const Shape& shape);
    // The shape for a file in `layout` whose last record shown is `last`.
    Shape (*shape)(Layout layout, std::int64_t last, const Output& out);
};

Shape table_shape(Layout layout, std::int64_t last, const Output& out) {
    const int width = terminal_columns(out.fd());
    // No terminal, or one that does not tell its width: the default column widths apply, whatever
    // the size of the numbers.
    if (width <= 0) return {layout, {}, false};
    return {layout, fitted_columns(layout, last, static_cast<std::size_t>(width)), true};
}

Shape csv_shape(Layout layout, std::int64_t, const Output& out) { return {layout, {}, out.terminal()}; }

constexpr Format TABLE{
    [](const Shape& shape) { return table_header(shape.layout, shape.columns); },
    [](std::string& line, std::int64_t number, const char* record, const Shape& shape) {
        table_line(line, number, record, shape.layout, shape.columns);
    },
    table_shape,
};

constexpr Format CSV{
    [](const Shape& shape) { return csv_header(shape.layout); },
    [](std::string& line, std::int64_t number, const char* record, const Shape& shape) {
        csv_line(line, number, record, shape.layout, shape.on_terminal);
    },
    csv_shape,
};

// The records of a damaged file that fail the recognition, besides the first, which the
// layout note names: each with why, up to a limit, then how many more.
class BrokenRecords {
public:
    void look_at(std::int64_t number, const char* record) {
        converter::Layout05Record bytes;
        // Copied into a real record because `record` points into a byte buffer. The caller must
        // pass a whole new-layout record; write_records does so by calling this for damaged files
        // only, and layout_of sets `damaged` only with new05.
        std::memcpy(&bytes, record, sizeof bytes);
        const converter::Layout05Check check = converter::check_layout05(bytes);
        if (check.fault == converter::Layout05Fault::none) return;
        // Counts each failing record but stores text for the first ten, so memory stays bounded.
        // With 13 failures, tell writes ten lines and then reports 3 more.
        if (++count_ <= SHOWN) lines_ += "vorka-records: " + failing_record_text(number, check) + ".\n";
    }
    void tell(Output& errors) const {
        errors.text(lines_);
        if (count_ > SHOWN) {
            errors.text("vorka-records: dazu " + std::to_string(count_ - SHOWN) + " weitere besch\x84" "digte S\x84tze.\n");
        }
    }

private:
    static constexpr std::int64_t SHOWN = 10;
    std::int64_t count_ = 0;
    std::string lines_;
};

// Streams the selected records of a file, one line each, after the header.
int write_records(const std::string& path, const Selection& selection, Output& out, Output& errors,
                  const Format& format) {
    RecordFile file;
    FileLayout layout;
    Problem problem;
    if (!open_detected(path, selection.layout, file, layout, problem)) {
        errors.text("vorka-records: " + problem.message + ".\n");
        return LIST_FAILED;
    }
    if (!selection.layout) {
        errors.text(layout_note(file.name(), layout));
        errors.flush();  // ahead of the records, where both outputs meet
    }
    // A file in neither layout has no whole record, so it is read as the old one.
    const Layout as = layout.layout == Layout::neither ? Layout::old04 : layout.layout;
    // Records available from `from` on, or 0 when it lies past the end. With 100 records, from 91
    // and count 20, this gives 10 and `last` becomes 100; with count 5, `last` is 95.
    const std::int64_t shown = std::max<std::int64_t>(0, layout.records - (selection.from - 1));
    const std::int64_t last = selection.from - 1 + (selection.count < 0 ? shown : std::min(shown, selection.count));
    // The width of the number column depends on `last`, so it has to be known before the header
    // goes out.
    const Shape shape = format.shape(as, last, out);
    out.text(format.header(shape));
    // The stream counts records from 0, the selection from 1. For a file in neither layout
    // record_size() gives the old size, which matches `as`.
    RecordStream stream(file, layout.record_size(), selection.from - 1);
    // An upper bound: without a count it may exceed what follows `from`, and the end of the stream
    // stops the loop. A count of 0 leaves just the header.
    std::int64_t left = selection.count < 0 ? layout.records : selection.count;
    std::string line;
    BrokenRecords broken;
    // `left` is tested first, so no further block is read once the count is reached.
    for (std::int64_t count; left > 0 && (count = stream.next(problem)) != 0;) {
        if (count < 0) {
            errors.text("vorka-records: " + problem.message + ".\n");
            return LIST_FAILED;
        }
        for (std::int64_t i = 0; i < count && left > 0; ++i, --left) {
            const char* record = stream.data() + i * static_cast<std::int64_t>(layout.record_size());
            // The number is the record's place in the file, not in the selection: a block starting
            // at index 90 begins with number 91.
            const std::int64_t number = stream.first() + i + 1;
            // Needed for each record, since table_line and csv_line append and the table pads to
            // columns counted from the line's start.
            line.clear();
            format.line(line, number, record, shape);
            out.text(line);
            // Just the records shown are checked, so the tally covers the selection, not the file.
            // When only the last record is torn, failing_record is 0, which matches no number.
            if (layout.damaged && number != layout.failing_record) broken.look_at(number, record);
        }
    }
    broken.tell(errors);
    if (layout.partial_bytes > 0) {
        errors.text("vorka-records: Hinweis: Die letzten " + std::to_string(layout.partial_bytes) + " Bytes von " +
                    file.name() + " ergeben keinen ganzen Satz.\n");
    }
    // The status speaks for the whole file: it is LISTED_DAMAGED even when the records shown are
    // all sound.
    return layout.damaged ? LISTED_DAMAGED : LISTED;
}

}  // namespace

TableColumns fitted_columns(Layout layout, std::int64_t last, std::size_t width) noexcept {
    TableColumns columns;
    columns.number = std::max<std::size_t>(4, digits_of(last));  // "Satz"
    // Each 2 is the width of GAP; the sum must match what table_line writes, or the lines wrap or
    // are cut too early.
    std::size_t total = columns.number + 2 + columns.first + 2 + columns.second + 2 + VALUE_WIDTH + 2 + VALUE_WIDTH;
    if (layout == Layout::new05) total += 2 + columns.added;
    const auto narrow = [&](std::size_t& column, std::size_t least) {
        // Takes from the column what is still too much, down to its least width. For new05,
        // numbers up to 120 and width 80, the total is 111, so the first text gives up 31 and goes
        // from 52 to 21. At width 60 it stops at 8 and the second text gives the other 7. The test
        // against `width` keeps the unsigned subtraction from wrapping round.
        const std::size_t cut = std::min(total > width ? total - width : 0, column - least);
        column -= cut;
        total -= cut;
    };
    narrow(columns.first, LEAST_FIRST);
    narrow(columns.second, LEAST_SECOND);
    if (layout == Layout::new05) narrow(columns.added, LEAST_ADDED);
    return columns;
}

// Follows the same column sums as table_line; a change to one must be made in the other. With
// number 4 and first 21, the first text ends at column 27 and the second, 14 wide, at 43.
std::string table_header(Layout layout, const TableColumns& columns) {
    std::string line;
    right_aligned(line, "Satz", columns.number);
    line += GAP;
    line += "Text 1";
    pad_to(line, columns.number + 2 + columns.first);
    line += GAP;
    line += "Text 2";
    pad_to(line, columns.number + 4 + columns.first + columns.second);
    line += GAP;
    right_aligned(line, "Wert 1", VALUE_WIDTH);
    line += GAP;
    right_aligned(line, "Wert 2", VALUE_WIDTH);
    if (layout == Layout::new05) line += "  Zusatz";
    return line + "\n";
}

void table_line(std::string& line, std::int64_t number, const char* record, Layout layout,
                const TableColumns& columns) {
    append_number(line, number, columns.number);
    line += GAP;
    // The offsets of the new record serve both layouts, which relies on the texts and values lying
    // at the same places in an old record.
    append_in_column(line, record + offsetof(Layout05Record, first_text), sizeof Layout05Record::first_text,
                     columns.first);
    pad_to(line, columns.number + 2 + columns.first);
    line += GAP;
    append_in_column(line, record + offsetof(Layout05Record, second_text), sizeof Layout05Record::second_text,
                     columns.second);
    pad_to(line, columns.number + 4 + columns.first + columns.second);
    line += GAP;
    append_number(line, value_at(record + offsetof(Layout05Record, first_value)), VALUE_WIDTH);
    line += GAP;
    append_number(line, value_at(record + offsetof(Layout05Record, second_value)), VALUE_WIDTH);
    // An old record has no added text, so this field may be read for new05 only. As the last
    // column it needs no padding.
    if (layout == Layout::new05) {
        line += GAP;
        append_in_column(line, record + offsetof(Layout05Record, added_text), sizeof Layout05Record::added_text,
                         columns.added);
    }
    line += '\n';
}

// Appends to `line` without clearing it. Numbers go out unpadded, and the fields must keep the
// order and number of those in csv_header.
void csv_line(std::string& line, std::int64_t number, const char* record, Layout layout, bool on_terminal) {
    append_csv_number(line, number);
    line += ',';
    append_csv_field(line, record + offsetof(Layout05Record, first_text), sizeof Layout05Record::first_text, on_terminal);
    line += ',';
    append_csv_field(line, record + offsetof(Layout05Record, second_text), sizeof Layout05Record::second_text,
                     on_terminal);
    line += ',';
    append_csv_number(line, value_at(record + offsetof(Layout05Record, first_value)));
    line += ',';
    append_csv_number(line, value_at(record + offsetof(Layout05Record, second_value)));
    if (layout == Layout::new05) {
        line += ',';
        append_csv_field(line, record + offsetof(Layout05Record, added_text), sizeof Layout05Record::added_text,
                         on_terminal);
    }
    line += "\r\n";
}

std::string csv_header(Layout layout) {
    return layout == Layout::new05 ? "Satz,Text 1,Text 2,Wert 1,Wert 2,Zusatztext\r\n"
                                   : "Satz,Text 1,Text 2,Wert 1,Wert 2\r\n";
}

int list_records(const std::string& path, const Selection& selection, Output& out, Output& errors) {
    return write_records(path, selection, out, errors, TABLE);
}

int csv_records(const std::string& path, const Selection& selection, Output& out, Output& errors) {
    return write_records(path, selection, out, errors, CSV);
}

}  // namespace records
