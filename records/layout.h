// Which record layout a file is in. The files carry no layout mark: a file is in the new
// layout when every 84-byte record passes the converter's own recognition, and in the old
// one when it is not and holds at least one whole 72-byte record.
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
enum class NotNew { empty, size, record };

struct FileLayout {
    Layout layout = Layout::neither;
    std::int64_t records = 0;        // whole records of the layout (none for neither)
    std::int64_t partial_bytes = 0;  // bytes after the last whole record
    // Unless the layout is new05: why not.
    NotNew not_new = NotNew::empty;
    std::int64_t failing_record = 0;  // counted from 1, for NotNew::record
    converter::Layout05Check failure;

    std::size_t record_size() const noexcept {
        return layout == Layout::new05 ? converter::NEW_RECORD_SIZE : converter::OLD_RECORD_SIZE;
    }
};

// What a file's size alone says: everything but a failing record, which only reading can
// show. A size that is a multiple of 84 needs its records looked at (see all_new).
FileLayout layout_by_size(std::int64_t size) noexcept;

// Tests records [from, count) of a chunk that starts with record `first` (from 0) of a file of
// `size` bytes for the new layout. False after taking the file for an old one, with the first
// record that fails, in `layout`.
bool all_new(const converter::Layout05Record* chunk, std::int64_t from, std::int64_t count, std::int64_t first,
             std::int64_t size, FileLayout& layout) noexcept;

// Reads the file as far as needed to tell its layout. False with `problem` set on a read error.
bool detect_layout(const RecordFile& file, FileLayout& layout, Problem& problem);

// Opens `path` and settles its layout: `forced` when given, else detected. False with
// `problem` set when the file cannot be opened or read.
bool open_detected(const std::string& path, std::optional<Layout> forced, RecordFile& file, FileLayout& layout,
                   Problem& problem);

// The layout as the user forces it: `old04` or `new05` with as many whole records as fit.
FileLayout forced_layout(Layout layout, std::int64_t size) noexcept;

// The line for standard error that names the layout detected in the file shown as `name`
// ("vorka-records: NAME: Satzaufbau 05 erkannt.\n"), code page 850.
std::string layout_note(const std::string& name, const FileLayout& layout);

}  // namespace records
