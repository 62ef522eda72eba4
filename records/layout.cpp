/*
 * Works out whether a data file holds old or new records and words the result for the user.
 * open_detected either takes the forced layout or lets detect_layout feed the records to the
 * converter's scanner. layout_of then turns the scanner's verdict and the file size into a
 * FileLayout, whose counts come from forced_layout in each case. layout_note reads that
 * FileLayout, so it needs the layout settled first.
 */
#include "records/layout.h"

#include <algorithm>

namespace records {
namespace {

// Signed like the file sizes, so the remainder in layout_of stays in signed arithmetic.
constexpr std::int64_t NEW_SIZE = static_cast<std::int64_t>(converter::NEW_RECORD_SIZE);

// A file that is not in the new layout: the old one when it holds a whole old record.
FileLayout old_or_neither(std::int64_t size, NotNew why) noexcept {
    // Counts in old records first: 100 bytes give one record of 72 and 28 left over, so old04; 50
    // bytes give none and become neither. The partial bytes stay counted in both cases.
    FileLayout layout = forced_layout(Layout::old04, size);
    if (layout.records == 0) layout.layout = Layout::neither;
    layout.not_new = why;
    return layout;
}

// The note on a file the rule cannot tell: why, the layout it is read in, and how to tell it.
std::string undecided_note(const std::string& name, const FileLayout& layout, const char* taken, const char* other) {
    return "vorka-records: " + name + ": Satzaufbau nicht sicher erkannt. " + layout.undecided_why +
           " Gelesen als Satzaufbau " + taken + "; \"--layout " + other + "\" liest die Datei als Satzaufbau " + other +
           ", \"vorka-records check\" vergleicht VORKA.DAT mit VORKA.SIK.\n";
}

}  // namespace

FileLayout forced_layout(Layout layout, std::int64_t size) noexcept {
    FileLayout forced;
    forced.layout = layout;
    // record_size() depends on the layout, so the layout must be set before this line.
    const std::int64_t record_size = static_cast<std::int64_t>(forced.record_size());
    forced.records = size / record_size;
    forced.partial_bytes = size % record_size;
    return forced;
}

FileLayout layout_of(const converter::Layout05Scan& scan, std::int64_t size) {
    using converter::Layout05Verdict;
    if (scan.verdict == Layout05Verdict::undecided) {
        // The new reading wins only when it has neither a failing record nor a torn end; otherwise
        // the file is read as old, or as neither when it is shorter than one old record.
        const bool as_new = scan.failing_record == 0 && scan.partial_bytes == 0;
        FileLayout layout = as_new ? forced_layout(Layout::new05, size) : old_or_neither(size, NotNew::undecided);
        layout.undecided = true;
        char why[640];
        const int length = converter::describe_undecided(scan, why, sizeof why);
        // The clamp keeps the copy inside the buffer: a negative length gives an empty text, and a
        // length of 700 gives 639 characters.
        layout.undecided_why.assign(why, static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof why) - 1)));
        return layout;
    }
    if (scan.verdict != Layout05Verdict::not_converted) {
        FileLayout layout = forced_layout(Layout::new05, size);
        layout.damaged = scan.verdict == Layout05Verdict::damaged;
        if (layout.damaged) {
            layout.failing_record = scan.failing_record;
            layout.failure = scan.failure;
        }
        return layout;
    }
    // Must come before the remainder test: 0 divides evenly, so an empty file would otherwise be
    // reported as having a failing record.
    if (size == 0) return old_or_neither(size, NotNew::empty);
    if (size % NEW_SIZE != 0) return old_or_neither(size, NotNew::size);
    // Reached by a file whose size fits the new layout but whose records do not, so the record
    // that settled it is kept with its fault.
    FileLayout layout = old_or_neither(size, NotNew::record);
    layout.failing_record = scan.failing_record;
    layout.failure = scan.failure;
    return layout;
}

std::string fault_text(const converter::Layout05Check& check) {
    char text[128];
    const int length = converter::describe_layout05_fault(check, text, sizeof text);
    return std::string(text, static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof text) - 1)));
}

std::string failing_record_text(std::int64_t number, const converter::Layout05Check& check) {
    return "Satz " + std::to_string(number) + " hat " + fault_text(check);
}

// Reads in blocks of new-size records until the scanner has settled or the file ends, so a clear
// case need not be read whole. On a read error `layout` is left as it was.
bool detect_layout(const RecordFile& file, FileLayout& layout, Problem& problem) {
    converter::Layout05Scanner scanner(file.size());
    RecordStream stream(file, converter::NEW_RECORD_SIZE);
    while (!scanner.settled()) {
        const std::int64_t count = stream.next(problem);
        if (count < 0) return false;
        if (count == 0) break;
        scanner.take(reinterpret_cast<const converter::Layout05Record*>(stream.data()), static_cast<std::size_t>(count));
    }
    layout = layout_of(scanner.result(), file.size());
    return true;
}

bool open_detected(const std::string& path, std::optional<Layout> forced, RecordFile& file, FileLayout& layout,
                   Problem& problem) {
    if (!file.open(path, problem)) return false;
    if (!forced) return detect_layout(file, layout, problem);
    // No record is read here, so a forced layout is not marked damaged or undecided, and it stays
    // as forced even when the file holds no whole record.
    layout = forced_layout(*forced, file.size());
    return true;
}

std::string layout_note(const std::string& name, const FileLayout& layout) {
    switch (layout.layout) {
    case Layout::new05:
        if (layout.undecided) return undecided_note(name, layout, "05", "04");
        if (!layout.damaged) return "vorka-records: " + name + ": Satzaufbau 05 erkannt.\n";
        if (layout.failing_record == 0) {
            return "vorka-records: " + name + ": Satzaufbau 05 erkannt, aber der letzte Satz ist unvollst\x84ndig.\n";
        }
        // The literal is split because a hex escape takes in every hex digit that follows:
        // unsplit, the "d" would become part of \x84.
        return "vorka-records: " + name + ": Satzaufbau 05 erkannt, aber besch\x84" "digt: " +
               failing_record_text(layout.failing_record, layout.failure) + ".\n";
    case Layout::old04:
        if (layout.undecided) return undecided_note(name, layout, "04", "05");
        return "vorka-records: " + name + ": Satzaufbau 04 erkannt.\n";
    case Layout::neither: break;
    }
    return "vorka-records: " + name + ": kein ganzer Satz, weder Satzaufbau 04 noch 05.\n";
}

}  // namespace records
