#include "records/check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "converter/reasons.h"
#include "converter/records.h"
#include "records/layout.h"
#include "records/record_file.h"
#include "records/show.h"

namespace records {
namespace {

using converter::Layout04Record;
using converter::Layout05Record;

// One of the two files: opened, or missing, and its layout once known.
struct Side {
    explicit Side(std::string file_name) : name(std::move(file_name)) {}
    std::string name;
    RecordFile file;
    bool present = false;
    FileLayout layout;
};

std::string count_of(std::int64_t records) {
    return std::to_string(records) + (records == 1 ? " Satz" : " S\x84tze");
}

// A file the rule cannot tell, read in `layout` for the comparison (VORKA.DAT in the new,
// VORKA.SIK in the old): the comparison is what tells it.
void read_undecided_as(FileLayout& layout, Layout as, std::int64_t size) {
    if (!layout.undecided || layout.layout == as) return;
    FileLayout forced = forced_layout(as, size);
    forced.undecided = true;
    forced.undecided_why = std::move(layout.undecided_why);
    layout = std::move(forced);
}

// Why a file with something in it is not in the new layout.
std::string not_new_because(const FileLayout& layout, std::int64_t size) {
    if (layout.not_new == NotNew::size) {
        return "die Gr\x94\xE1" "e von " + std::to_string(size) + " Bytes ist kein Vielfaches von 84";
    }
    return failing_record_text(layout.failing_record, layout.failure);
}

void describe(const Side& side, Output& out) {
    if (!side.present) {
        out.text(side.name + " gibt es nicht.\n");
        return;
    }
    const FileLayout& layout = side.layout;
    const std::int64_t size = side.file.size();
    std::string line = side.name + ": ";
    if (layout.layout == Layout::neither) {
        line += "weder Satzaufbau 04 noch 05: ";
        line += size == 0 ? "die Datei ist leer" : std::to_string(size) + " Bytes ergeben keinen ganzen Satz";
    } else {
        line += layout.layout == Layout::new05 ? "Satzaufbau 05, " : "Satzaufbau 04, ";
        line += count_of(layout.records) + " zu " + std::to_string(layout.record_size()) + " Bytes";
        if (layout.partial_bytes > 0) {
            line += ", dazu " + std::to_string(layout.partial_bytes) + " Bytes eines unvollst\x84ndigen Satzes am Ende";
        }
    }
    line += ".\n";
    if (layout.undecided) {
        line += "  Satzaufbau nicht sicher: " + layout.undecided_why + "\n";
    } else if (layout.layout != Layout::new05 && size > 0) {
        line += "  Nicht Satzaufbau 05: " + not_new_because(layout, size) + ".\n";
    }
    if (layout.damaged) {
        line += layout.failing_record == 0
                    ? "  Besch\x84" "digt: der letzte Satz ist unvollst\x84ndig.\n"
                    : "  Besch\x84" "digt: " + failing_record_text(layout.failing_record, layout.failure) + ".\n";
    }
    out.text(line);
}

// A field of the new layout, for telling where two records differ.
struct Field {
    const char* label;
    std::size_t offset;
    std::size_t width;
    bool is_text;
};

constexpr Field FIELDS[] = {
    {"erster Text", offsetof(Layout05Record, first_text), sizeof Layout05Record::first_text, true},
    {"zweiter Text", offsetof(Layout05Record, second_text), sizeof Layout05Record::second_text, true},
    {"erster Wert", offsetof(Layout05Record, first_value), sizeof Layout05Record::first_value, false},
    {"zweiter Wert", offsetof(Layout05Record, second_value), sizeof Layout05Record::second_value, false},
    {"Zusatztext", offsetof(Layout05Record, added_text), sizeof Layout05Record::added_text, true},
    {"F\x81llbytes", offsetof(Layout05Record, filler), sizeof Layout05Record::filler, false},
};

std::string shown_field(const Field& field, const char* record) {
    const char* bytes = record + field.offset;
    if (field.is_text) {
        std::string text = "\"";
        append_shown(text, bytes, field.width);
        return text + "\"";
    }
    if (field.width == 4) return std::to_string(value_at(bytes));
    return hex_bytes(bytes, field.width);
}

// One line for each field in which the found record differs from the expected one. Where
// both texts are the same and only the bytes behind the zero byte differ, those bytes are
// shown: the texts alone would look alike.
std::string differences(const Layout05Record& expected, const Layout05Record& found) {
    const char* want = reinterpret_cast<const char*>(&expected);
    const char* have = reinterpret_cast<const char*>(&found);
    std::string lines;
    for (const Field& field : FIELDS) {
        std::size_t i = 0;
        while (i < field.width && want[field.offset + i] == have[field.offset + i]) ++i;
        if (i == field.width) continue;
        const std::size_t from = field.offset + i;
        lines += "  " + std::string(field.label) + " (Bytes " + std::to_string(field.offset) + " bis " +
                 std::to_string(field.offset + field.width - 1) + "), ab Byte " + std::to_string(from);
        if (field.is_text && i > text_of(want + field.offset, field.width).size()) {
            const std::size_t rest = field.width - i;
            lines += " hinter dem Null-Byte: erwartet " + hex_bytes(want + from, rest) + ", gefunden " +
                     hex_bytes(have + from, rest) + ".\n";
        } else {
            lines += ": erwartet " + shown_field(field, want) + ", gefunden " + shown_field(field, have) + ".\n";
        }
    }
    return lines;
}

// The data file against the conversion of the backup, in one pass over both that also
// tells the data file's layout.
struct Comparison {
    std::int64_t first_difference = 0;  // counted from 1; 0 when the common records agree
    Layout05Record expected{};
    Layout05Record found{};
};

bool compare(Side& backup, Side& data, Comparison& comparison, Problem& problem) {
    converter::Layout05Scanner scanner(data.file.size());
    RecordStream old_records(backup.file, converter::OLD_RECORD_SIZE);
    RecordStream new_records(data.file, converter::NEW_RECORD_SIZE);
    const auto chunk = std::min<std::int64_t>(RecordStream::CHUNK_RECORDS, data.file.size() / static_cast<std::int64_t>(converter::NEW_RECORD_SIZE));
    std::vector<Layout05Record> expected(static_cast<std::size_t>(chunk));
    // The converter's record buffer: zero bytes at the start, never cleared.
    Layout05Record buffer{};
    for (std::int64_t count; (count = new_records.next(problem)) != 0;) {
        if (count < 0) return false;
        const auto* found = reinterpret_cast<const Layout05Record*>(new_records.data());
        // Both streams go in chunks of the same number of records from the first on.
        std::int64_t common = 0;
        if (comparison.first_difference == 0) {
            common = old_records.next(problem);
            if (common < 0) return false;
            common = std::min(common, count);  // the data file's last chunk may be short
        }
        const auto* old_chunk = reinterpret_cast<const Layout04Record*>(old_records.data());
        converter::build_records(old_chunk, static_cast<std::size_t>(common), expected.data(), buffer);
        const std::size_t bytes = static_cast<std::size_t>(common) * converter::NEW_RECORD_SIZE;
        if (std::memcmp(expected.data(), found, bytes) != 0) {
            std::int64_t same = 0;
            while (std::memcmp(&expected[static_cast<std::size_t>(same)], &found[same], sizeof(Layout05Record)) == 0) {
                ++same;
            }
            comparison.first_difference = new_records.first() + same + 1;
            comparison.expected = expected[static_cast<std::size_t>(same)];
            comparison.found = found[same];
        }
        // The layout by the converter's rule; a file it settles as not converted has nothing
        // more to compare.
        scanner.take(found, static_cast<std::size_t>(count));
        if (scanner.settled() && scanner.result().verdict == converter::Layout05Verdict::not_converted) break;
    }
    data.layout = layout_of(scanner.result(), data.file.size());
    read_undecided_as(data.layout, Layout::new05, data.file.size());
    return true;
}

int verdict(const Side& backup, const Side& data, const Comparison& comparison, Output& out) {
    const auto no_comparison = [&](const std::string& why) {
        out.text("Kein Vergleich: " + why + ".\n");
        return CHECK_NOT_EXACT;
    };
    if (!data.present) return no_comparison(data.name + " fehlt");
    if (data.layout.layout != Layout::new05) return no_comparison(data.name + " ist nicht im Satzaufbau 05");
    if (!backup.present) return no_comparison(backup.name + " fehlt");
    if (backup.layout.layout != Layout::old04) return no_comparison(backup.name + " ist nicht im Satzaufbau 04");

    const std::int64_t have = data.layout.records;
    const std::int64_t want = backup.layout.records;
    std::string lines;
    if (comparison.first_difference > 0) {
        lines += data.name + " ist nicht die Umstellung von " + backup.name + ": Satz " +
                 std::to_string(comparison.first_difference) + " weicht ab.\n" +
                 differences(comparison.expected, comparison.found);
    }
    if (have < want) {
        lines += data.name + " hat " + count_of(have) + ", " + backup.name + " " + count_of(want) + ": " +
                 (want - have == 1 ? "Satz " + std::to_string(want) + " fehlt"
                                   : "die S\x84tze " + std::to_string(have + 1) + " bis " + std::to_string(want) + " fehlen") +
                 ".\n";
    } else if (have > want) {
        lines += data.name + " hat " + count_of(have) + ", " + backup.name + " nur " + count_of(want) + ": " +
                 (have - want == 1 ? "Satz " + std::to_string(have) + " ist zu viel"
                                   : "die S\x84tze " + std::to_string(want + 1) + " bis " + std::to_string(have) +
                                         " sind zu viel") +
                 ".\n";
    }
    if (data.layout.partial_bytes > 0) {
        lines += data.name + " endet mit " + std::to_string(data.layout.partial_bytes) +
                 " Bytes eines unvollst\x84ndigen Satzes.\n";
    }
    if (lines.empty()) {
        out.text(data.name + " ist genau die Umstellung von " + backup.name + ".\n");
        return CHECK_EXACT;
    }
    out.text(lines);
    return CHECK_NOT_EXACT;
}

// Opens one side; false only for a problem other than a missing file.
bool open_side(Side& side, const std::string& directory, Problem& problem) {
    const std::string path = directory == "." ? side.name : directory + "/" + side.name;
    side.present = side.file.open(path, problem);
    side.name = side.file.name();
    return side.present || problem.missing;
}

}  // namespace

int check_pair(const std::string& directory, Output& out, Output& errors) {
    struct stat status {};
    const bool found = ::stat(directory.c_str(), &status) == 0;
    if (!found || !S_ISDIR(status.st_mode)) {
        const std::string why = found             ? " ist kein Verzeichnis"
                                : errno == ENOENT ? " gibt es nicht"
                                                  : std::string(": ") + converter::reason(errno);
        errors.text("vorka-records: " + shown_name(directory) + why + ".\n");
        return CHECK_FAILED;
    }
    Side data("VORKA.DAT");
    Side backup("VORKA.SIK");
    Problem problem;
    bool read = open_side(data, directory, problem) && open_side(backup, directory, problem);
    if (read && backup.present) {
        read = detect_layout(backup.file, backup.layout, problem);
        read_undecided_as(backup.layout, Layout::old04, backup.file.size());
    }
    Comparison comparison;
    if (read && data.present) {
        const bool comparable = backup.present && backup.layout.layout == Layout::old04;
        read = comparable ? compare(backup, data, comparison, problem) : detect_layout(data.file, data.layout, problem);
    }
    if (!read) {
        errors.text("vorka-records: " + problem.message + ".\n");
        return CHECK_FAILED;
    }
    describe(data, out);
    describe(backup, out);
    return verdict(backup, data, comparison, out);
}

}  // namespace records
