#include "records/layout.h"

namespace records {
namespace {

constexpr std::int64_t NEW_SIZE = static_cast<std::int64_t>(converter::NEW_RECORD_SIZE);

// A file that is not in the new layout: the old one when it holds a whole old record.
FileLayout old_or_neither(std::int64_t size, NotNew why) noexcept {
    FileLayout layout = forced_layout(Layout::old04, size);
    if (layout.records == 0) layout.layout = Layout::neither;
    layout.not_new = why;
    return layout;
}

}  // namespace

FileLayout forced_layout(Layout layout, std::int64_t size) noexcept {
    FileLayout forced;
    forced.layout = layout;
    const std::int64_t record_size = static_cast<std::int64_t>(forced.record_size());
    forced.records = size / record_size;
    forced.partial_bytes = size % record_size;
    return forced;
}

FileLayout layout_by_size(std::int64_t size) noexcept {
    if (size == 0) return old_or_neither(size, NotNew::empty);
    if (size % NEW_SIZE != 0) return old_or_neither(size, NotNew::size);
    return forced_layout(Layout::new05, size);
}

bool all_new(const converter::Layout05Record* chunk, std::int64_t from, std::int64_t count, std::int64_t first,
             std::int64_t size, FileLayout& layout) noexcept {
    for (std::int64_t i = from; i < count; ++i) {
        const converter::Layout05Check check = converter::check_layout05(chunk[i]);
        if (check.fault != converter::Layout05Fault::none) {
            layout = old_or_neither(size, NotNew::record);
            layout.failing_record = first + i + 1;
            layout.failure = check;
            return false;
        }
    }
    return true;
}

bool detect_layout(const RecordFile& file, FileLayout& layout, Problem& problem) {
    layout = layout_by_size(file.size());
    if (layout.layout != Layout::new05) return true;
    RecordStream stream(file, converter::NEW_RECORD_SIZE);
    for (std::int64_t count; (count = stream.next(problem)) != 0;) {
        if (count < 0) return false;
        const auto* chunk = reinterpret_cast<const converter::Layout05Record*>(stream.data());
        if (!all_new(chunk, 0, count, stream.first(), file.size(), layout)) return true;
    }
    return true;
}

bool open_detected(const std::string& path, std::optional<Layout> forced, RecordFile& file, FileLayout& layout,
                   Problem& problem) {
    if (!file.open(path, problem)) return false;
    if (!forced) return detect_layout(file, layout, problem);
    layout = forced_layout(*forced, file.size());
    return true;
}

}  // namespace records
