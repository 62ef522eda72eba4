#include "converter/convert_file.h"

#include <algorithm>

#include "converter/file_io.h"
#include "converter/records.h"

namespace converter {
namespace {

// Whether the file is in the new layout already, or is a damaged one (see Layout05Scanner):
// read a chunk at a time as far as the verdict needs, the first read no larger than the part
// that settles a file in the old layout.
Verdict check_converted(void*, int fd, std::int64_t size, unsigned char* buffer, std::size_t room,
                        RunResult& result) noexcept {
    Layout05Scanner scanner(size);
    auto* records = reinterpret_cast<Layout05Record*>(buffer);
    const std::int64_t whole = scanner.result().records * static_cast<std::int64_t>(NEW_RECORD_SIZE);
    const std::int64_t chunk = static_cast<std::int64_t>(room / NEW_RECORD_SIZE * NEW_RECORD_SIZE);
    for (std::int64_t offset = 0; offset < whole && !scanner.settled();) {
        const std::int64_t limit =
            offset == 0 ? std::min(LAYOUT05_SAMPLE * static_cast<std::int64_t>(NEW_RECORD_SIZE), chunk) : chunk;
        const std::size_t want = static_cast<std::size_t>(std::min(whole - offset, limit));
        const std::int64_t got = sys::read_full(fd, records, want, offset);
        if (got < 0 || static_cast<std::size_t>(got) < want) {
            if (got < 0) fail(result, Step::read, data_file_name);
            else fail(result, Step::shrank, data_file_name, 0);
            return Verdict::failed;
        }
        scanner.take(records, want / NEW_RECORD_SIZE);
        offset += got;
    }
    const Layout05Scan scan = scanner.result();
    switch (scan.verdict) {
    case Layout05Verdict::converted: return Verdict::done_already;
    // A damaged file in the new layout is not converted again (that would make garbage of it
    // and give up the earlier backup, the only copy in the old layout), nor one whose layout
    // cannot be told: nothing is touched.
    case Layout05Verdict::damaged:
    case Layout05Verdict::undecided: result.damage = scan; return Verdict::damaged;
    case Layout05Verdict::not_converted: break;
    }
    return Verdict::rewrite;
}

bool convert_records(void*, const unsigned char* from, std::size_t count, std::int64_t, unsigned char* to,
                     RunResult&) noexcept {
    build_records(reinterpret_cast<const Layout04Record*>(from), count, reinterpret_cast<Layout05Record*>(to),
                  new_record);
    return true;
}

const RecordTransform CONVERSION = []() noexcept {
    RecordTransform transform;
    transform.from_size = OLD_RECORD_SIZE;
    transform.to_size = NEW_RECORD_SIZE;
    transform.judge = check_converted;
    transform.transform = convert_records;
    return transform;
}();

}  // namespace

const RecordTransform& conversion() noexcept { return CONVERSION; }

RunResult convert_file() noexcept { return run_records(CONVERSION); }

}  // namespace converter
