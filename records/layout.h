// Which record layout a file is in. The files carry no layout mark: the converter's rule
// (converter::Layout05Scanner) tells a file in the new layout, whole or damaged, from one in
// the old layout, which it is when it holds at least one whole 72-byte record, and says when
// it cannot tell them apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "converter/records.h"
#include "records/record_file.h"

namespace records {

enum class Layout { neither, old04, new05 };

// Why a file is not in the new layout.
enum class NotNew { empty, size, record, undecided };

struct FileLayout {
    Layout layout = Layout::neither;
    std::int64_t records = 0;        // whole records of the layout (none for neither)
    std::int64_t partial_bytes = 0;  // bytes after the last whole record
    // Unless the layout is new05: why not.
    NotNew not_new = NotNew::empty;
    // A file in the new layout that the converter's rule finds damaged: records that fail its
    // recognition, or a torn last record (partial_bytes).
    bool damaged = false;
    // The first record that fails, counted from 1: for NotNew::record, and for a damaged file
    // (0 when only its last record is torn).
    std::int64_t failing_record = 0;
    converter::Layout05Check failure;
    // A file the rule cannot tell (see converter::Layout05Verdict::undecided): read in the
    // layout whose reading has no fault (the new one when both have none), with why, code
    // page 850.
    bool undecided = false;
    std::string undecided_why;

    std::size_t record_size() const noexcept {
        return layout == Layout::new05 ? converter::NEW_RECORD_SIZE : converter::OLD_RECORD_SIZE;
    }
};

// The layout of a file of `size` bytes after the converter's verdict on its records.
FileLayout layout_of(const converter::Layout05Scan& scan, std::int64_t size);

// Why a record fails the recognition, as the end of a sentence after "Satz <n> hat ", code
// page 850.
std::string fault_text(const converter::Layout05Check& check);

// "Satz <number> hat <why>", code page 850, for a record that fails the recognition.
std::string failing_record_text(std::int64_t number, const converter::Layout05Check& check);

// Reads the file as far as needed to tell its layout. False with `problem` set on a read error.
bool detect_layout(const RecordFile& file, FileLayout& layout, Problem& problem);

// Opens `path` and settles its layout: `forced` when given, else detected. False with
// `problem` set when the file cannot be opened or read.
bool open_detected(const std::string& path, std::optional<Layout> forced, RecordFile& file, FileLayout& layout,
                   Problem& problem);

// The layout as the user forces it: `old04` or `new05` with as many whole records as fit.
FileLayout forced_layout(Layout layout, std::int64_t size) noexcept;

// The line for standard error that names the layout detected in the file shown as `name`
// ("vorka-records: NAME: Satzaufbau 05 erkannt.\n"), for a damaged file with its first
// failing record and why, for an undecided one why and how it is read, code page 850.
std::string layout_note(const std::string& name, const FileLayout& layout);

}  // namespace records
