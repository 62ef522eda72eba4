// build_records against a byte-by-byte reference conversion, with the record buffer carried
// from record to record and from call to call and the records split into chunks anywhere;
// and the recognition of both layouts (check_layout05, looks_converted, check_layout04, and
// the layout vorka-records takes) against a reference reading of the layouts' rules, and the
// verdict on a whole file (converted, damaged, undecided, not converted) against the rule read
// afresh: both readings of the sample weighed.
//
// Input: a flags byte (bit 0: the carried record comes from the input, else zero bytes as
// at the start of a run), the carried record's 84 bytes when so, a count of chunk sizes and
// the sizes (records per call, taken in turn), then the records: 72-byte old records for the
// conversion, and the same bytes as 84-byte records for the recognition.
#include <algorithm>
#include <cstring>
#include <vector>

#include "converter/records.h"
#include "fuzz/fuzz_check.h"
#include "records/layout.h"

namespace {

using converter::Layout04Record;
using converter::Layout05Check;
using converter::Layout05Fault;
using converter::Layout05Record;

constexpr std::size_t OLD = converter::OLD_RECORD_SIZE;
constexpr std::size_t NEW = converter::NEW_RECORD_SIZE;

// The conversion of one record onto the bytes of `carried`, one byte at a time: each text
// up to and including its zero byte (the whole field without one), both values, the added
// text "??.??.??" and its zero byte; every other byte stays.
void reference_record(const unsigned char* old_record, unsigned char* carried) {
    const auto text = [&](std::size_t from, std::size_t width) {
        for (std::size_t i = from; i < from + width; ++i) {
            carried[i] = old_record[i];
            if (old_record[i] == 0) break;
        }
    };
    text(0, 51);
    text(51, 13);
    for (std::size_t i = 64; i < 72; ++i) carried[i] = old_record[i];
    const char added[9] = {'?', '?', '.', '?', '?', '.', '?', '?', '\0'};
    for (std::size_t i = 0; i < 9; ++i) carried[72 + i] = static_cast<unsigned char>(added[i]);
}

constexpr bool control(unsigned char byte) { return byte >= 1 && byte <= 31; }

// The rules of both text fields of either layout, in the order the check takes them.
Layout05Check reference_texts(const unsigned char* r) {
    for (std::size_t i = 0; i < 64; ++i) {
        if (control(r[i])) return {Layout05Fault::control_character, i};
    }
    if (std::memchr(r, 0, 51) == nullptr) return {Layout05Fault::first_text_unterminated, 0};
    if (std::memchr(r + 51, 0, 13) == nullptr) return {Layout05Fault::second_text_unterminated, 51};
    return {};
}

// The rules of the new layout, in the order the check takes them.
Layout05Check reference_check(const unsigned char* r) {
    for (std::size_t i = 81; i < 84; ++i) {
        if (r[i] != 0) return {Layout05Fault::filler_not_zero, i};
    }
    if (std::memcmp(r + 72, "??.??.??", 9) == 0) return {};
    if (std::memchr(r + 72, 0, 9) == nullptr) return {Layout05Fault::added_text_unterminated, 72};
    const Layout05Check texts = reference_texts(r);
    if (texts.fault != Layout05Fault::none) return texts;
    for (std::size_t i = 72; i < 81; ++i) {
        if (control(r[i])) return {Layout05Fault::control_character, i};
    }
    return {};
}

bool zero_bytes_only(const unsigned char* r, std::size_t size) {
    return std::all_of(r, r + size, [](unsigned char byte) { return byte == 0; });
}

// The verdict on a file, read afresh from the rule: both readings of the sample weighed,
// the new one over the whole file.
converter::Layout05Verdict reference_verdict(const unsigned char* bytes, std::size_t size, std::int64_t first_fault) {
    using converter::Layout05Verdict;
    const std::size_t records = size / NEW;
    if (records == 0) return Layout05Verdict::not_converted;
    const std::size_t sample = std::min<std::size_t>(records, converter::LAYOUT05_SAMPLE);
    std::int64_t failed = 0;
    std::int64_t informative = 0;
    bool marked = false;
    for (std::size_t i = 0; i < sample; ++i) {
        const unsigned char* r = bytes + i * NEW;
        if (reference_check(r).fault != Layout05Fault::none) ++failed;
        if (!zero_bytes_only(r, NEW)) ++informative;
        if (std::memcmp(r + 72, "??.??.??", 9) == 0) marked = true;
    }
    std::int64_t old_failed = 0;
    std::int64_t old_informative = 0;
    for (std::size_t i = 0; i < sample * NEW / OLD; ++i) {
        const unsigned char* r = bytes + i * OLD;
        if (reference_texts(r).fault != Layout05Fault::none) ++old_failed;
        if (!zero_bytes_only(r, OLD)) ++old_informative;
    }
    const std::int64_t torn = size % NEW != 0 ? 1 : 0;
    const std::int64_t old_torn = size % OLD != 0 ? 1 : 0;
    const auto few = [](std::int64_t n) { return std::max<std::int64_t>(1, n / 10); };
    if (!marked && failed + torn > few(informative)) return Layout05Verdict::not_converted;
    if (first_fault < 0 && torn == 0) {
        return marked || old_failed > 0 || old_torn > 0 ? Layout05Verdict::converted : Layout05Verdict::undecided;
    }
    return marked || old_failed + old_torn > few(old_informative) ? Layout05Verdict::damaged
                                                                    : Layout05Verdict::undecided;
}

void check_recognition(const Layout05Record& record) {
    const Layout05Check want = reference_check(reinterpret_cast<const unsigned char*>(&record));
    const Layout05Check got = converter::check_layout05(record);
    FUZZ_CHECK(got.fault == want.fault && got.offset == want.offset, "check_layout05 differs from the reference");
    FUZZ_CHECK(converter::looks_converted(record) == (want.fault == Layout05Fault::none),
               "looks_converted disagrees with check_layout05");
    Layout04Record old;
    std::memcpy(&old, &record, OLD);
    const Layout05Check want_old = reference_texts(reinterpret_cast<const unsigned char*>(&record));
    const Layout05Check got_old = converter::check_layout04(old);
    FUZZ_CHECK(got_old.fault == want_old.fault && got_old.offset == want_old.offset,
               "check_layout04 differs from the reference");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader in(data, size);
    const std::uint8_t flags = in.byte();
    unsigned char carried_start[NEW] = {};
    if ((flags & 1) != 0) {
        const auto bytes = in.bytes(NEW);
        std::memcpy(carried_start, bytes.data(), bytes.size());
    }
    std::vector<std::size_t> chunk_sizes;
    for (std::uint8_t n = in.byte() % 8; n > 0; --n) chunk_sizes.push_back(in.byte() % 16);
    // Calls with no records come between the others; with no size above 0, all in one call.
    if (std::all_of(chunk_sizes.begin(), chunk_sizes.end(), [](std::size_t n) { return n == 0; })) {
        chunk_sizes.push_back(SIZE_MAX);
    }
    const auto records = in.rest();

    // The conversion, chunk after chunk, through one carried record.
    const std::size_t count = records.size() / OLD;
    std::vector<Layout04Record> old_records(count);
    if (count > 0) std::memcpy(old_records.data(), records.data(), count * OLD);
    std::vector<Layout05Record> built(count);
    Layout05Record carried;
    std::memcpy(&carried, carried_start, NEW);
    std::size_t done = 0;
    for (std::size_t call = 0; done < count || call == 0; ++call) {
        const std::size_t n = std::min(chunk_sizes[call % chunk_sizes.size()], count - done);
        // Exactly as many records as the call gets, so that a stray write is caught.
        std::vector<Layout04Record> from(old_records.begin() + static_cast<std::ptrdiff_t>(done),
                                         old_records.begin() + static_cast<std::ptrdiff_t>(done + n));
        std::vector<Layout05Record> into(n);
        if (n > 0) std::memset(static_cast<void*>(into.data()), 0xA5, n * NEW);
        const Layout05Record carried_before = carried;
        converter::build_records(from.data(), n, into.data(), carried);
        if (n == 0) {
            FUZZ_CHECK(std::memcmp(&carried, &carried_before, NEW) == 0, "no records, yet the carried record changed");
        }
        std::copy(into.begin(), into.end(), built.begin() + static_cast<std::ptrdiff_t>(done));
        done += n;
    }

    unsigned char reference[NEW];
    std::memcpy(reference, carried_start, NEW);
    for (std::size_t i = 0; i < count; ++i) {
        reference_record(records.data() + i * OLD, reference);
        FUZZ_CHECK(std::memcmp(&built[i], reference, NEW) == 0, "build_records differs from the byte-wise conversion");
        check_recognition(built[i]);
        // A run never takes its own output for an old file, whatever the texts hold.
        if (std::memcmp(carried_start + 81, "\0\0\0", 3) == 0) {
            FUZZ_CHECK(converter::looks_converted(built[i]), "a converted record is not taken for the new layout");
        }
    }
    if (count > 0) FUZZ_CHECK(std::memcmp(&carried, reference, NEW) == 0, "the carried record is not the last one built");

    // build_record is build_records for one record on its own destination.
    if (count > 0) {
        Layout05Record one;
        std::memcpy(&one, carried_start, NEW);
        converter::build_record(old_records[0], one);
        unsigned char want[NEW];
        std::memcpy(want, carried_start, NEW);
        reference_record(records.data(), want);
        FUZZ_CHECK(std::memcmp(&one, want, NEW) == 0, "build_record differs from the byte-wise conversion");
    }

    // The same bytes as records of the new layout, and as a file of that many bytes.
    const std::size_t new_count = records.size() / NEW;
    std::vector<Layout05Record> as_new(new_count);
    if (new_count > 0) std::memcpy(static_cast<void*>(as_new.data()), records.data(), new_count * NEW);
    std::int64_t first_fault = -1;
    for (std::size_t i = 0; i < new_count; ++i) {
        check_recognition(as_new[i]);
        if (first_fault < 0 && converter::check_layout05(as_new[i]).fault != Layout05Fault::none) {
            first_fault = static_cast<std::int64_t>(i);
        }
    }
    const auto file_size = static_cast<std::int64_t>(records.size());
    // The layout vorka-records takes from the converter's verdict on the same bytes.
    const converter::Layout05Scan whole_file = converter::scan_layout05(records.data(), records.size());
    const records::FileLayout layout = records::layout_of(whole_file, file_size);
    const auto new_size = static_cast<std::int64_t>(NEW);
    const auto old_size = static_cast<std::int64_t>(OLD);
    if (whole_file.verdict == converter::Layout05Verdict::undecided) {
        const bool read_new = whole_file.failing_record == 0 && whole_file.partial_bytes == 0;
        const std::int64_t record_size = read_new ? new_size : old_size;
        FUZZ_CHECK(layout.undecided && !layout.undecided_why.empty() && !layout.damaged &&
                       layout.layout == (read_new ? records::Layout::new05 : records::Layout::old04) &&
                       layout.records == file_size / record_size && layout.partial_bytes == file_size % record_size,
                   "a file that cannot be told is not read in the layout whose reading has no fault");
    } else if (whole_file.verdict != converter::Layout05Verdict::not_converted) {
        const bool damaged = whole_file.verdict == converter::Layout05Verdict::damaged;
        FUZZ_CHECK(layout.layout == records::Layout::new05 && layout.records == file_size / new_size &&
                       layout.partial_bytes == file_size % new_size && layout.damaged == damaged && !layout.undecided,
                   "a file the converter takes for converted is not read in the new layout");
        FUZZ_CHECK(!damaged || layout.failing_record == whole_file.failing_record, "a damaged file names another record");
    } else {
        const records::NotNew why = file_size == 0                  ? records::NotNew::empty
                                    : file_size % new_size != 0 ? records::NotNew::size
                                                                : records::NotNew::record;
        const std::int64_t old_whole = file_size / old_size;
        FUZZ_CHECK(layout.layout == (old_whole > 0 ? records::Layout::old04 : records::Layout::neither) &&
                       layout.records == old_whole && layout.partial_bytes == file_size % old_size &&
                       layout.not_new == why && !layout.damaged && !layout.undecided,
                   "a file the converter takes for unconverted is not read in the old layout");
        FUZZ_CHECK(why != records::NotNew::record ||
                       (layout.failing_record == whole_file.failing_record && whole_file.failing_record == first_fault + 1),
                   "an unconverted file names another failing record");
    }

    // The verdict on the bytes as a whole file, in one piece and fed in chunks of any size.
    const converter::Layout05Verdict verdict = reference_verdict(records.data(), records.size(), first_fault);
    const converter::Layout05Scan scan = converter::scan_layout05(records.data(), records.size());
    FUZZ_CHECK(scan.verdict == verdict, "scan_layout05 gives another verdict than the rule");
    FUZZ_CHECK(scan.records == static_cast<std::int64_t>(new_count) &&
                   scan.partial_bytes == static_cast<std::int64_t>(records.size() % NEW) &&
                   scan.old_partial_bytes == static_cast<std::int64_t>(records.size() % OLD),
               "scan_layout05 counts other records");
    FUZZ_CHECK(scan.failing_record == first_fault + 1, "scan_layout05 names another failing record");
    if (scan.failing_record > 0) {
        const Layout05Check want = reference_check(records.data() + static_cast<std::size_t>(first_fault) * NEW);
        FUZZ_CHECK(scan.failure.fault == want.fault && scan.failure.offset == want.offset,
                   "scan_layout05 gives another fault");
    }
    // A file that cannot be told is said in words, cut as snprintf cuts.
    if (scan.verdict == converter::Layout05Verdict::undecided) {
        char why[640];
        const int why_length = converter::describe_undecided(scan, why, sizeof why);
        FUZZ_CHECK(why_length > 0 && static_cast<std::size_t>(why_length) == std::strlen(why),
                   "a reason of another length");
    }
    converter::Layout05Scanner scanner(file_size);
    std::size_t fed = 0;
    for (std::size_t call = 0; fed < new_count; ++call) {
        const std::size_t n = std::min(chunk_sizes[call % chunk_sizes.size()], new_count - fed);
        const bool more = scanner.take(as_new.data() + fed, n);
        FUZZ_CHECK(more == !scanner.settled(), "take says otherwise than settled");
        FUZZ_CHECK(scanner.taken() <= static_cast<std::int64_t>(fed + n), "the scanner took more records than it got");
        fed += n;
        if (!more) break;
    }
    const converter::Layout05Scan chunked = scanner.result();
    FUZZ_CHECK(chunked.verdict == scan.verdict && chunked.failing_record == scan.failing_record &&
                   chunked.old_failing_record == scan.old_failing_record && chunked.marked == scan.marked,
               "the scanner's verdict depends on the chunks");
    // The reason in words, cut as snprintf cuts.
    char full[200];
    const int length = converter::describe_layout05_fault(scan.failure, full, sizeof full);
    FUZZ_CHECK(length > 0 && static_cast<std::size_t>(length) == std::strlen(full), "a reason of another length");
    const std::size_t cut = flags % (static_cast<std::size_t>(length) + 2);
    std::vector<char> small(cut + 1, '#');
    converter::describe_layout05_fault(scan.failure, small.data(), cut);
    if (cut > 0) FUZZ_CHECK(std::strlen(small.data()) == cut - 1 && std::memcmp(small.data(), full, cut - 1) == 0, "a cut reason differs");
    FUZZ_CHECK(small[cut] == '#', "a cut reason runs past its buffer");
    return 0;
}
