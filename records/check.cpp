/*
 * Judges the VORKA.DAT of a directory: whether it is the exact conversion of VORKA.SIK or, when it
 * is not in the new layout and VORKA.S05 lies beside it, the exact rollback of VORKA.S05.
 * check_pair prints the answer as sentences and check_directory fills a report; both go through
 * is_directory, analyse and no_comparison and build their findings with the same functions, so the
 * two give the same judgement. analyse fills one Analysis in a fixed order: the backup's layout
 * decides how the data file is read, and the data file's layout decides whether VORKA.S05 is
 * opened. The comparisons run chunk by chunk over streams and keep only counts and the first
 * difference. An empty list of findings means exact.
 */
#include "records/check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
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
    // The bare file name until open_side has built the path from it; from then on the name the
    // opened file reports, which the messages use.
    std::string name;
    RecordFile file;
    // False also before open_side has run, so for VORKA.S05 it stays false when analyse has no
    // reason to look for it.
    bool present = false;
    // Says something only where `present` is true. For the data file it is set by compare or
    // detect_layout, whichever analyse takes.
    FileLayout layout;
};

// Only exactly one record takes the singular: 1 gives "1 Satz", while 0 and 2 give the plural.
std::string count_of(std::int64_t records) {
    return std::to_string(records) + (records == 1 ? " Satz" : " S\x84tze");
}

// A file the rule cannot tell, read in `layout` for the comparison (VORKA.DAT in the new,
// VORKA.SIK in the old): the comparison is what tells it.
void read_undecided_as(FileLayout& layout, Layout as, std::int64_t size) {
    // Nothing to do when the layout is certain or the undecided guess already is the wanted one.
    if (!layout.undecided || layout.layout == as) return;
    FileLayout forced = forced_layout(as, size);
    // The forced layout stays marked as undecided and keeps the reason, so that describe still
    // tells the user that the layout was not certain. The reason has to be moved out before
    // `layout` is overwritten.
    forced.undecided = true;
    forced.undecided_why = std::move(layout.undecided_why);
    layout = std::move(forced);
}

// Why a file with something in it is not in the new layout.
std::string not_new_because(const FileLayout& layout, std::int64_t size) {
    if (layout.not_new == NotNew::size) {
        // The literal is split after \xE1 because a hex escape takes in every hex digit that
        // follows it, and the "e" would become part of the number. The same goes for the other
        // split literals here, where a "d" or a "c" follows the escape.
        return "die Gr\x94\xE1" "e von " + std::to_string(size) + " Bytes ist kein Vielfaches von 84";
    }
    return failing_record_text(layout.failing_record, layout.failure);
}

// Prints the file's layout and size, then at most one line on why the layout is doubtful or not
// the new one, then a line on damage. The text is collected in `line` and handed over in one
// piece.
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
        // Without a known layout there is no record size to report, so the size in bytes stands in
        // for it; an empty file gets its own wording.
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
        // Doubt about the layout goes before the reason against the new one, since an undecided
        // file has no definite reason to give. An empty file gets neither line: the first sentence
        // has already said so.
        line += "  Satzaufbau nicht sicher: " + layout.undecided_why + "\n";
    } else if (layout.layout != Layout::new05 && size > 0) {
        line += "  Nicht Satzaufbau 05: " + not_new_because(layout, size) + ".\n";
    }
    if (layout.damaged) {
        // Record numbers count from 1, so 0 means that no single record failed and the damage is
        // the incomplete one at the end.
        line += layout.failing_record == 0
                    ? "  Besch\x84" "digt: der letzte Satz ist unvollst\x84ndig.\n"
                    : "  Besch\x84" "digt: " + failing_record_text(layout.failing_record, layout.failure) + ".\n";
    }
    out.text(line);
}

// A field of the new layout, for telling where two records differ.
struct Field {
    const char* label;
    // Counted from 0 within the record, as the byte numbers in the output are; record numbers
    // count from 1.
    std::size_t offset;
    std::size_t width;
    bool is_text;
};

// differences goes through this table from top to bottom, so its order is the order of the output
// lines. A field left out here would make a record count as different without a line that says
// where.
constexpr Field FIELDS[] = {
    {"erster Text", offsetof(Layout05Record, first_text), sizeof Layout05Record::first_text, true},
    {"zweiter Text", offsetof(Layout05Record, second_text), sizeof Layout05Record::second_text, true},
    {"erster Wert", offsetof(Layout05Record, first_value), sizeof Layout05Record::first_value, false},
    {"zweiter Wert", offsetof(Layout05Record, second_value), sizeof Layout05Record::second_value, false},
    {"Zusatztext", offsetof(Layout05Record, added_text), sizeof Layout05Record::added_text, true},
    {"F\x81llbytes", offsetof(Layout05Record, filler), sizeof Layout05Record::filler, false},
};

// Text goes in quotes with its special characters marked by append_shown. A field that is not text
// is a number when it is 4 bytes wide and is shown as hex bytes otherwise.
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
        // The range is inclusive, hence the - 1: a field at offset 10 with a width of 4 reads
        // "Bytes 10 bis 13", and a first difference at its index 2 reads "ab Byte 12".
        lines += "  " + std::string(field.label) + " (Bytes " + std::to_string(field.offset) + " bis " +
                 std::to_string(field.offset + field.width - 1) + "), ab Byte " + std::to_string(from);
        // The bytes before `i` are equal in both records, so a zero byte before `i` is at the same
        // place in both and looking at `want` alone is enough. With the text "Wei" the zero byte
        // is at index 3: i = 5 lies behind it and the rest is shown in hex, while i = 3 means that
        // one text ends there and the other does not. A field without a zero byte has a text as
        // long as the field, so `i` is never greater and both texts are shown.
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
    // `expected` and `found` hold the two versions of the first differing record; they stay zeroed
    // while first_difference is 0.
    Layout05Record expected{};
    Layout05Record found{};
};

// Fills `comparison` and data.layout together, so the data file is read only once. The backup must
// already be known to be in the old layout, as it is cut into old records without a further test.
// False only on a read error.
bool compare(Side& backup, Side& data, Comparison& comparison, Problem& problem) {
    converter::Layout05Scanner scanner(data.file.size());
    RecordStream old_records(backup.file, converter::OLD_RECORD_SIZE);
    RecordStream new_records(data.file, converter::NEW_RECORD_SIZE);
    // Room for one chunk of converted records, or for fewer when the data file is shorter: 840
    // bytes at 84 bytes a record need 10. `common` never exceeds the records in the data file's
    // chunk, so the conversion fits.
    const auto chunk = std::min<std::int64_t>(RecordStream::CHUNK_RECORDS, data.file.size() / static_cast<std::int64_t>(converter::NEW_RECORD_SIZE));
    std::vector<Layout05Record> expected(static_cast<std::size_t>(chunk));
    // The converter's record buffer: zero bytes at the start, never cleared.
    Layout05Record buffer{};
    for (std::int64_t count; (count = new_records.next(problem)) != 0;) {
        if (count < 0) return false;
        const auto* found = reinterpret_cast<const Layout05Record*>(new_records.data());
        // Both streams go in chunks of the same number of records from the first on.
        std::int64_t common = 0;
        // Once a difference is found the backup is not read any further and `common` stays 0. The
        // conversion and the memcmp then cover no records, and the loop goes on only to feed the
        // scanner, which needs the rest of the data file.
        if (comparison.first_difference == 0) {
            common = old_records.next(problem);
            if (common < 0) return false;
            common = std::min(common, count);  // the data file's last chunk may be short
        }
        const auto* old_chunk = reinterpret_cast<const Layout04Record*>(old_records.data());
        // The chunks must be converted in file order and with the same `buffer`, because what one
        // record leaves in it carries over to the next. A new buffer for each chunk could give
        // other bytes than the converter wrote.
        converter::build_records(old_chunk, static_cast<std::size_t>(common), expected.data(), buffer);
        const std::size_t bytes = static_cast<std::size_t>(common) * converter::NEW_RECORD_SIZE;
        if (std::memcmp(expected.data(), found, bytes) != 0) {
            std::int64_t same = 0;
            // Needs no upper bound: the memcmp over the whole chunk has just found a difference,
            // so one of the `common` records must differ.
            while (std::memcmp(&expected[static_cast<std::size_t>(same)], &found[same], sizeof(Layout05Record)) == 0) {
                ++same;
            }
            // first() counts from 0 and the result from 1: in a chunk that starts at record 0 with
            // 6 equal records, the first difference is record 7.
            comparison.first_difference = new_records.first() + same + 1;
            // Both records are copied because `expected` and the stream's chunk end with this
            // function, while differences needs them later.
            comparison.expected = expected[static_cast<std::size_t>(same)];
            comparison.found = found[same];
        }
        // The layout by the converter's rule; a file it settles as not converted has nothing
        // more to compare.
        scanner.take(found, static_cast<std::size_t>(count));
        // Stopping early loses nothing for the layout, since a settled verdict does not change
        // with more records.
        if (scanner.settled() && scanner.result().verdict == converter::Layout05Verdict::not_converted) break;
    }
    // Must come after the loop, when the scanner has its final verdict. An undecided file is then
    // taken as the new layout, so that the comparison with the backup can judge it.
    data.layout = layout_of(scanner.result(), data.file.size());
    read_undecided_as(data.layout, Layout::new05, data.file.size());
    return true;
}

// What the pair comparison found, as findings whose texts are the sentences of the detailed
// output (without their full stop). Empty when the data file is the exact conversion.
// `record_differs` is followed in the detailed output by the differing fields.
std::vector<Finding> pair_findings(const Side& backup, const Side& data, const Comparison& comparison) {
    std::vector<Finding> findings;
    if (comparison.first_difference > 0) {
        findings.push_back({"record_differs", data.name + " ist nicht die Umstellung von " + backup.name + ": Satz " +
                                                  std::to_string(comparison.first_difference) + " weicht ab"});
    }
    // A difference in the common records and a difference in the number of records are separate
    // findings, and both can appear for one file.
    const std::int64_t have = data.layout.records;
    const std::int64_t want = backup.layout.records;
    // The missing records are those at the end: with 7 of 10 there, records 8 to 10 are named, and
    // with 9 of 10 only record 10, in the singular. The branch for extra records below works the
    // same way with the roles exchanged.
    if (have < want) {
        findings.push_back(
            {"records_missing",
             data.name + " hat " + count_of(have) + ", " + backup.name + " " + count_of(want) + ": " +
                 (want - have == 1 ? "Satz " + std::to_string(want) + " fehlt"
                                   : "die S\x84tze " + std::to_string(have + 1) + " bis " + std::to_string(want) + " fehlen")});
    } else if (have > want) {
        findings.push_back({"records_extra", data.name + " hat " + count_of(have) + ", " + backup.name + " nur " +
                                                 count_of(want) + ": " +
                                                 (have - want == 1 ? "Satz " + std::to_string(have) + " ist zu viel"
                                                                   : "die S\x84tze " + std::to_string(want + 1) + " bis " +
                                                                         std::to_string(have) + " sind zu viel")});
    }
    if (data.layout.partial_bytes > 0) {
        findings.push_back({"partial_record", data.name + " endet mit " + std::to_string(data.layout.partial_bytes) +
                                                  " Bytes eines unvollst\x84ndigen Satzes"});
    }
    return findings;
}

// A rollback pair (a data file in the old layout with VORKA.S05 beside it) against the
// rollback's rule: record n is VORKA.SIK's record n where VORKA.S05's record n is still
// exactly its conversion, else the first 72 bytes of VORKA.S05's record n.
struct RollbackComparison {
    static constexpr std::size_t FIRST_NUMBERS = 5;
    bool backup_used = false;  // VORKA.SIK is there and in the old layout
    // Only records that match what the rule gives are counted, under the file they came from. A
    // differing record counts for neither.
    std::int64_t from_backup = 0;
    std::int64_t from_s05 = 0;
    std::vector<std::int64_t> first_from_backup;
    std::vector<std::int64_t> first_from_s05;
    std::int64_t first_difference = 0;  // counted from 1
    // Has a meaning only when first_difference is not 0; it chooses the wording in
    // rollback_findings.
    bool expected_from_backup = false;  // what the rule gives for that record
    bool tail_matches = false;          // a partial tail is VORKA.SIK's
};

void count_from(std::int64_t& count, std::vector<std::int64_t>& first, std::int64_t number) {
    // The test sees the count before it goes up: the fifth call sees 4 and still stores its
    // number, the sixth sees 5 and only counts. The list stays short however large the file is.
    if (count++ < static_cast<std::int64_t>(RollbackComparison::FIRST_NUMBERS)) first.push_back(number);
}

bool compare_rollback(const Side& backup, const Side& data, const Side& s05, RollbackComparison& result,
                      Problem& problem) {
    // The layout alone is not enough to ask for, since it is only detected for a backup that is
    // there. Without a usable backup the rule still works: no record counts as untouched and
    // VORKA.S05 supplies them all.
    result.backup_used = backup.present && backup.layout.layout == Layout::old04;
    RecordStream data_records(data.file, converter::OLD_RECORD_SIZE);
    RecordStream s05_records(s05.file, converter::NEW_RECORD_SIZE);
    std::optional<RecordStream> backup_records;
    if (result.backup_used) backup_records.emplace(backup.file, converter::OLD_RECORD_SIZE);
    const auto chunk = std::min<std::int64_t>(RecordStream::CHUNK_RECORDS, backup.layout.records);
    // Stays empty when the backup is not used; nothing is converted then, and the `i < old` test
    // below keeps the comparison from reading it.
    std::vector<Layout05Record> conversion(static_cast<std::size_t>(result.backup_used ? chunk : 0));
    Layout05Record carried{};
    // The three streams go in chunks of the same number of records from the first on.
    for (std::int64_t count; (count = s05_records.next(problem)) != 0;) {
        if (count < 0) return false;
        const std::int64_t have = data_records.next(problem);
        const std::int64_t old = backup_records ? backup_records->next(problem) : 0;
        if (have < 0 || old < 0) return false;
        const char* old_chunk = old > 0 ? backup_records->data() : nullptr;
        if (old > 0) {
            converter::build_records(reinterpret_cast<const Layout04Record*>(old_chunk), static_cast<std::size_t>(old),
                                     conversion.data(), carried);
        }
        // VORKA.S05 leads the loop, and only records that both files have are compared. With 10
        // records there and 8 in the data file, 8 are compared and rollback_findings reports the
        // missing ones from the totals.
        for (std::int64_t i = 0; i < std::min(count, have); ++i) {
            const std::int64_t number = s05_records.first() + i + 1;
            const char* found = data_records.data() + i * static_cast<std::int64_t>(converter::OLD_RECORD_SIZE);
            const char* newer = s05_records.data() + i * static_cast<std::int64_t>(converter::NEW_RECORD_SIZE);
            // `i < old` must come first: VORKA.S05 can have more records than the backup, and for
            // those there is neither a conversion nor an old record to point to. The whole new
            // record has to match, so a change only in the bytes that the old layout lacks also
            // makes VORKA.S05 the source.
            const bool untouched =
                i < old && std::memcmp(&conversion[static_cast<std::size_t>(i)], newer, converter::NEW_RECORD_SIZE) == 0;
            const char* want =
                untouched ? old_chunk + i * static_cast<std::int64_t>(converter::OLD_RECORD_SIZE) : newer;
            // Only the length of an old record is compared, which is why `want` may point into
            // either an old record or the start of a new one.
            if (std::memcmp(found, want, converter::OLD_RECORD_SIZE) != 0) {
                // Keeps the first difference only, but the loop goes on, so later matching records
                // are still counted.
                if (result.first_difference == 0) {
                    result.first_difference = number;
                    result.expected_from_backup = untouched;
                }
            } else if (untouched) {
                count_from(result.from_backup, result.first_from_backup, number);
            } else {
                count_from(result.from_s05, result.first_from_s05, number);
            }
        }
    }
    // An untouched migration goes back to VORKA.SIK exactly, its partial tail included.
    const std::int64_t tail = data.layout.partial_bytes;
    // The tail is looked at only when the records leave no doubt: none differs, none came from
    // VORKA.S05, the three files have the same number of records, and both tails are equally long.
    // Otherwise tail_matches stays false and rollback_findings reports the tail as a finding.
    if (tail > 0 && result.backup_used && result.from_s05 == 0 && result.first_difference == 0 &&
        data.layout.records == s05.layout.records && data.layout.records == backup.layout.records &&
        backup.layout.partial_bytes == tail) {
        std::vector<char> ours(static_cast<std::size_t>(tail));
        std::vector<char> theirs(static_cast<std::size_t>(tail));
        if (!data.file.read(ours.data(), ours.size(), data.file.size() - tail, problem) ||
            !backup.file.read(theirs.data(), theirs.size(), backup.file.size() - tail, problem)) {
            return false;
        }
        result.tail_matches = ours == theirs;
    }
    return true;
}

std::vector<Finding> rollback_findings(const Side& backup, const Side& data, const Side& s05,
                                       const RollbackComparison& comparison) {
    std::vector<Finding> findings;
    if (comparison.first_difference > 0) {
        const std::string number = std::to_string(comparison.first_difference);
        findings.push_back({"record_differs",
                            data.name + " ist nicht die R\x81" "ckstellung von " + s05.name + ": Satz " + number +
                                " ist nicht " +
                                (comparison.expected_from_backup
                                     ? "Satz " + number + " aus " + backup.name
                                     : "der Anfang (72 Bytes) von Satz " + number + " aus " + s05.name)});
    }
    const std::int64_t have = data.layout.records;
    const std::int64_t want = s05.layout.records;
    // Only the totals are named here, not the numbers of the records as in pair_findings.
    if (have != want) {
        findings.push_back({have < want ? "records_missing" : "records_extra",
                            data.name + " hat " + count_of(have) + ", " + s05.name + " " + count_of(want)});
    }
    if (data.layout.partial_bytes > 0 && !comparison.tail_matches) {
        findings.push_back({"partial_record", data.name + " endet mit " + std::to_string(data.layout.partial_bytes) +
                                                  " Bytes eines unvollst\x84ndigen Satzes, die nicht aus " +
                                                  backup.name + " stammen"});
    }
    return findings;
}

// "37 S\x84tze aus VORKA.SIK (1, 2, 3, 4, 5, ...), 3 aus VORKA.S05 (6, 9, 41)".
std::string rollback_sources(const Side& backup, const Side& s05, const RollbackComparison& comparison) {
    // A source that supplied nothing gets no brackets, so the text reads "0 aus ..." without an
    // empty list.
    const auto part = [](std::int64_t count, const std::vector<std::int64_t>& first) {
        return count == 0 ? std::string() : " (" + first_numbers(first, count) + ")";
    };
    return count_of(comparison.from_backup) + " aus " + backup.name + part(comparison.from_backup, comparison.first_from_backup) +
           ", " + std::to_string(comparison.from_s05) + " aus " + s05.name +
           part(comparison.from_s05, comparison.first_from_s05);
}

// Everything check looks at in one directory.
struct Analysis {
    Side data{"VORKA.DAT"};
    Side backup{"VORKA.SIK"};
    Side s05{"VORKA.S05"};
    Comparison comparison;
    bool rollback = false;  // the data file is not in the new layout and VORKA.S05 is beside it
    // Filled only for a rollback pair for which no_comparison finds no obstacle; `comparison` is
    // the counterpart for the conversion.
    RollbackComparison back;
};

// Why there is nothing to compare; none when there is.
std::optional<Finding> no_comparison(const Analysis& a) {
    // The first reason that applies is the one reported. The rollback is tested before the backup
    // because it can be judged without one, whereas the conversion cannot. Only the present flags,
    // the layouts and `rollback` are read, and compare_rollback changes none of them, so the
    // callers get the same answer that analyse acted on.
    if (!a.data.present) return Finding{"no_data_file", a.data.name + " fehlt"};
    if (a.rollback) {
        if (a.s05.layout.layout != Layout::new05) {
            return Finding{"s05_not_layout05", a.s05.name + " ist nicht im Satzaufbau 05"};
        }
        if (a.s05.layout.damaged) return Finding{"s05_damaged", a.s05.name + " ist besch\x84" "digt"};
        return std::nullopt;
    }
    if (a.data.layout.layout != Layout::new05) {
        return Finding{"not_layout05", a.data.name + " ist nicht im Satzaufbau 05"};
    }
    if (!a.backup.present) return Finding{"no_backup", a.backup.name + " fehlt"};
    if (a.backup.layout.layout != Layout::old04) {
        return Finding{"backup_not_layout04", a.backup.name + " ist nicht im Satzaufbau 04"};
    }
    return std::nullopt;
}

// Opens one side; false only for a problem other than a missing file.
bool open_side(Side& side, const std::string& directory, Problem& problem) {
    // "." gives the bare file name, "x" gives "x/VORKA.DAT", and "x/" gets no second slash. The
    // path is built from side.name, which is replaced two lines below, so a side can be opened
    // this way only once.
    const std::string path = directory == "." ? side.name : directory + (directory.ends_with('/') ? "" : "/") + side.name;
    side.present = side.file.open(path, problem);
    side.name = side.file.name();
    return side.present || problem.missing;
}

// False with `problem` set when a file cannot be read.
bool analyse(const std::string& directory, Analysis& a, Problem& problem) {
    // A missing file is no failure here, so `problem` may have been written to although the result
    // is true. Callers look at its message only after false.
    bool read = open_side(a.data, directory, problem) && open_side(a.backup, directory, problem);
    if (read && a.backup.present) {
        read = detect_layout(a.backup.file, a.backup.layout, problem);
        // Must come before the test for `comparable`: it turns an undecided backup into one in the
        // old layout, and only then is the data file compared with it.
        read_undecided_as(a.backup.layout, Layout::old04, a.backup.file.size());
    }
    if (read && a.data.present) {
        const bool comparable = a.backup.present && a.backup.layout.layout == Layout::old04;
        // Either way the data file's layout is known afterwards, and the next step depends on it.
        // Without a usable backup there is nothing to compare and the layout is detected on its
        // own.
        read = comparable ? compare(a.backup, a.data, a.comparison, problem)
                          : detect_layout(a.data.file, a.data.layout, problem);
    }
    // VORKA.S05 matters only here: beside a data file in the new layout it is not even opened.
    if (read && a.data.present && a.data.layout.layout != Layout::new05) {
        read = open_side(a.s05, directory, problem);
        a.rollback = read && a.s05.present;
        if (a.rollback) {
            read = detect_layout(a.s05.file, a.s05.layout, problem);
            read_undecided_as(a.s05.layout, Layout::new05, a.s05.file.size());
        }
        // compare_rollback cuts VORKA.S05 into new records without testing it, so a file in
        // another layout or a damaged one must be kept away from it.
        if (read && a.rollback && !no_comparison(a)) {
            read = compare_rollback(a.backup, a.data, a.s05, a.back, problem);
        }
    }
    return read;
}

// The directory, or why it is none, for a message.
bool is_directory(const std::string& directory, std::string& why) {
    struct stat status {};
    const bool found = ::stat(directory.c_str(), &status) == 0;
    if (found && S_ISDIR(status.st_mode)) return true;
    // The text carries its own joint, a blank or a colon and a blank, so that check_pair can put
    // it straight behind the directory's name. check_directory cuts the joint off again. On
    // success `why` is left as it was.
    why = found ? " ist kein Verzeichnis" : errno == ENOENT ? " gibt es nicht" : std::string(": ") + converter::reason(errno);
    return false;
}

}  // namespace

int check_pair(const std::string& directory, Output& out, Output& errors) {
    std::string why;
    if (!is_directory(directory, why)) {
        errors.text("vorka-records: " + shown_name(directory) + why + ".\n");
        return CHECK_FAILED;
    }
    Analysis a;
    Problem problem;
    if (!analyse(directory, a, problem)) {
        errors.text("vorka-records: " + problem.message + ".\n");
        return CHECK_FAILED;
    }
    describe(a.data, out);
    describe(a.backup, out);
    if (a.rollback) describe(a.s05, out);
    // The files have been described by now, so the user sees what is there even when nothing can
    // be compared. This counts as not exact and not as a failure, because the files could be read.
    if (const std::optional<Finding> nothing = no_comparison(a)) {
        out.text("Kein Vergleich: " + nothing->text + ".\n");
        return CHECK_NOT_EXACT;
    }
    if (a.rollback) {
        const std::vector<Finding> findings = rollback_findings(a.backup, a.data, a.s05, a.back);
        for (const Finding& finding : findings) out.text(finding.text + ".\n");
        if (!findings.empty()) return CHECK_NOT_EXACT;
        out.text(a.data.name + " ist genau die R\x81" "ckstellung von " + a.s05.name + ": " +
                 rollback_sources(a.backup, a.s05, a.back) + ".\n");
        if (!a.back.backup_used) out.text(a.backup.name + " ist nicht im Satzaufbau 04 und geh\x94rt nicht dazu.\n");
        return CHECK_EXACT;
    }
    const std::vector<Finding> findings = pair_findings(a.backup, a.data, a.comparison);
    for (const Finding& finding : findings) {
        out.text(finding.text + ".\n");
        // The sentence names only the number of the record; the lines with its fields follow at
        // once, before the findings on the number of records.
        if (finding.code == "record_differs") out.text(differences(a.comparison.expected, a.comparison.found));
    }
    if (!findings.empty()) return CHECK_NOT_EXACT;
    out.text(a.data.name + " ist genau die Umstellung von " + a.backup.name + ".\n");
    return CHECK_EXACT;
}

// The texts are written out again in check_directory, so a change to one has to be made in both
// places. The list is built on the first call and lives until the program ends, so the reference
// stays valid.
const std::vector<VerdictName>& check_verdicts() {
    static const std::vector<VerdictName> verdicts{
        {CHECK_VERDICT_EXACT, "genau umgestellt"},
        {CHECK_VERDICT_ROLLED_BACK, "genau zur\x81" "ckgestellt"},
        {CHECK_VERDICT_NOT_EXACT, "nicht genau"},
        {CHECK_VERDICT_NOT_CHECKED, "nicht gepr\x81" "ft"},
    };
    return verdicts;
}

int check_directory(const std::string& directory, DirectoryReport& report) {
    // Clears what an earlier use of the report left. The verdict starts as not checked, so the
    // early returns below need only add their problem.
    report = {};
    report.dir = directory;
    report.verdict = CHECK_VERDICT_NOT_CHECKED;
    report.verdict_text = "nicht gepr\x81" "ft";
    std::string why;
    if (!is_directory(directory, why)) {
        // Cuts off the joint that is_directory puts in front: two characters of ": ", otherwise
        // the one blank, so " gibt es nicht" becomes "gibt es nicht".
        report.problems.push_back({"not_a_directory", why.substr(why.starts_with(": ") ? 2 : 1)});
        return CHECK_FAILED;
    }
    Analysis a;
    Problem problem;
    if (!analyse(directory, a, problem)) {
        report.problems.push_back({"unreadable", problem.message});
        return CHECK_FAILED;
    }
    // Set before the test for a comparison, so that the number of records is reported even when
    // there is nothing to compare with.
    if (a.data.present && a.data.layout.layout != Layout::neither) report.records = a.data.layout.records;
    if (const std::optional<Finding> nothing = no_comparison(a)) {
        // The status is the one for not exact, but the verdict remains not checked: the report
        // keeps the two cases apart where the status does not.
        report.problems.push_back(*nothing);
        return CHECK_NOT_EXACT;
    }
    report.problems = a.rollback ? rollback_findings(a.backup, a.data, a.s05, a.back)
                                 : pair_findings(a.backup, a.data, a.comparison);
    // The sources are filled in before the findings are judged, so a rollback that is not exact
    // also shows how many matching records came from which file.
    if (a.rollback) {
        report.from_backup = a.back.from_backup;
        report.from_s05 = a.back.from_s05;
        report.first_from_backup = a.back.first_from_backup;
        report.first_from_s05 = a.back.first_from_s05;
        if (!a.back.backup_used && a.backup.present) {
            report.notices.push_back({"backup_not_used", a.backup.name + " ist nicht im Satzaufbau 04 und geh\x94rt nicht dazu"});
        }
    }
    if (!report.problems.empty()) {
        report.verdict = CHECK_VERDICT_NOT_EXACT;
        report.verdict_text = "nicht genau";
        return CHECK_NOT_EXACT;
    }
    if (a.rollback) {
        report.verdict = CHECK_VERDICT_ROLLED_BACK;
        report.verdict_text = "genau zur\x81" "ckgestellt";
        report.details = rollback_sources(a.backup, a.s05, a.back);
    } else {
        report.verdict = CHECK_VERDICT_EXACT;
        report.verdict_text = "genau umgestellt";
        report.details = count_of(a.data.layout.records);
    }
    return CHECK_EXACT;
}

}  // namespace records
