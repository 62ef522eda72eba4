#include "records/listing.h"

#include <charconv>

#include "converter/records.h"
#include "records/record_file.h"
#include "records/show.h"

namespace records {
namespace {

using converter::Layout05Record;

constexpr std::size_t NUMBER_WIDTH = 10;
// A text that fills its field is followed by its mark.
constexpr std::size_t FIRST_WIDTH = sizeof Layout05Record::first_text + 1;
constexpr std::size_t SECOND_WIDTH = sizeof Layout05Record::second_text + 1;
constexpr std::size_t VALUE_WIDTH = 11;  // -2147483648
constexpr const char* GAP = "  ";

void pad_to(std::string& line, std::size_t column) {
    if (line.size() < column) line.append(column - line.size(), ' ');
}

void right_aligned(std::string& line, std::string_view text, std::size_t width) {
    if (text.size() < width) line.append(width - text.size(), ' ');
    line += text;
}

void append_number(std::string& line, std::int64_t number, std::size_t width) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    right_aligned(line, {digits, static_cast<std::size_t>(end - digits)}, width);
}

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

void append_csv_number(std::string& line, std::int64_t number) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    line.append(digits, end);
}

// How one kind of output writes its header and its lines.
struct Format {
    std::string (*header)(Layout layout);
    void (*line)(std::string& line, std::int64_t number, const char* record, Layout layout);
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
    // A file in neither layout has no whole record, so it is read as the old one.
    const Layout as = layout.layout == Layout::neither ? Layout::old04 : layout.layout;
    out.text(format.header(as));
    RecordStream stream(file, layout.record_size(), selection.from - 1);
    std::int64_t left = selection.count < 0 ? layout.records : selection.count;
    std::string line;
    for (std::int64_t count; left > 0 && (count = stream.next(problem)) != 0;) {
        if (count < 0) {
            errors.text("vorka-records: " + problem.message + ".\n");
            return LIST_FAILED;
        }
        for (std::int64_t i = 0; i < count && left > 0; ++i, --left) {
            line.clear();
            format.line(line, stream.first() + i + 1, stream.data() + i * static_cast<std::int64_t>(layout.record_size()), as);
            out.text(line);
        }
    }
    if (layout.partial_bytes > 0) {
        errors.text("vorka-records: Hinweis: Die letzten " + std::to_string(layout.partial_bytes) + " Bytes von " +
                    file.name() + " ergeben keinen ganzen Satz.\n");
    }
    return LISTED;
}

}  // namespace

std::string table_header(Layout layout) {
    std::string line;
    right_aligned(line, "Satz", NUMBER_WIDTH);
    line += GAP;
    line += "Text 1";
    pad_to(line, NUMBER_WIDTH + 2 + FIRST_WIDTH);
    line += GAP;
    line += "Text 2";
    pad_to(line, NUMBER_WIDTH + 4 + FIRST_WIDTH + SECOND_WIDTH);
    line += GAP;
    right_aligned(line, "Wert 1", VALUE_WIDTH);
    line += GAP;
    right_aligned(line, "Wert 2", VALUE_WIDTH);
    if (layout == Layout::new05) line += "  Zusatz";
    return line + "\n";
}

void table_line(std::string& line, std::int64_t number, const char* record, Layout layout) {
    append_number(line, number, NUMBER_WIDTH);
    line += GAP;
    append_shown(line, record + offsetof(Layout05Record, first_text), sizeof Layout05Record::first_text);
    pad_to(line, NUMBER_WIDTH + 2 + FIRST_WIDTH);
    line += GAP;
    append_shown(line, record + offsetof(Layout05Record, second_text), sizeof Layout05Record::second_text);
    pad_to(line, NUMBER_WIDTH + 4 + FIRST_WIDTH + SECOND_WIDTH);
    line += GAP;
    append_number(line, value_at(record + offsetof(Layout05Record, first_value)), VALUE_WIDTH);
    line += GAP;
    append_number(line, value_at(record + offsetof(Layout05Record, second_value)), VALUE_WIDTH);
    if (layout == Layout::new05) {
        line += GAP;
        append_shown(line, record + offsetof(Layout05Record, added_text), sizeof Layout05Record::added_text);
    }
    line += '\n';
}

void csv_line(std::string& line, std::int64_t number, const char* record, Layout layout) {
    append_csv_number(line, number);
    line += ',';
    append_csv_text(line, text_of(record + offsetof(Layout05Record, first_text), sizeof Layout05Record::first_text));
    line += ',';
    append_csv_text(line, text_of(record + offsetof(Layout05Record, second_text), sizeof Layout05Record::second_text));
    line += ',';
    append_csv_number(line, value_at(record + offsetof(Layout05Record, first_value)));
    line += ',';
    append_csv_number(line, value_at(record + offsetof(Layout05Record, second_value)));
    if (layout == Layout::new05) {
        line += ',';
        append_csv_text(line, text_of(record + offsetof(Layout05Record, added_text), sizeof Layout05Record::added_text));
    }
    line += "\r\n";
}

std::string csv_header(Layout layout) {
    return layout == Layout::new05 ? "Satz,Text 1,Text 2,Wert 1,Wert 2,Zusatztext\r\n"
                                   : "Satz,Text 1,Text 2,Wert 1,Wert 2\r\n";
}

int list_records(const std::string& path, const Selection& selection, Output& out, Output& errors) {
    return write_records(path, selection, out, errors, {table_header, table_line});
}

int csv_records(const std::string& path, const Selection& selection, Output& out, Output& errors) {
    return write_records(path, selection, out, errors, {csv_header, csv_line});
}

}  // namespace records
