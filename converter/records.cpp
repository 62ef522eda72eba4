#include "converter/records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace converter {

Layout05Record new_record{};

namespace {

constexpr char ADDED_TEXT[9] = "??.??.??";

// Both text fields, back to back at the start of either layout: 64 bytes, four 16-byte vectors.
constexpr unsigned char TEXTS = offsetof(Layout04Record, first_value);
constexpr unsigned char SECOND_TEXT = offsetof(Layout04Record, second_text);
using Texts = unsigned char[TEXTS];

// Where the text in bytes [Begin, End) of the texts ends: the position of its terminator, or
// its field's last byte when it has none. Written as the least position of a zero byte, taken
// over all the texts' bytes with byte-wide positions and without stopping at the first zero,
// so that the compiler compares and takes minima 16 bytes at a time.
template <unsigned char Begin, unsigned char End>
unsigned char text_end(const Texts& texts) noexcept {
    unsigned char end = End - 1;
    for (unsigned char i = 0; i < TEXTS; ++i) {
        const bool terminator = i >= Begin && i < End && texts[i] == 0;
        end = std::min(end, terminator ? i : static_cast<unsigned char>(End - 1));
    }
    return end;
}

// Takes each text of `from` into `texts` up to its end (see text_end); the bytes behind it
// keep what they hold. Every byte is assigned, the kept ones their own value, so that the
// compiler blends whole vectors instead of copying a length. Inlined, so that the record
// loop keeps the texts in registers.
[[gnu::always_inline]] inline void take_texts(const Layout04Record& from, Texts& texts) noexcept {
    Texts source;
    std::memcpy(source, &from, TEXTS);
    const unsigned char first_end = text_end<0, SECOND_TEXT>(source);
    const unsigned char second_end = text_end<SECOND_TEXT, TEXTS>(source);
    for (unsigned char i = 0; i < TEXTS; ++i) {
        const unsigned char end = i < SECOND_TEXT ? first_end : second_end;
        texts[i] = i <= end ? source[i] : texts[i];
    }
}

}  // namespace

void build_record(const Layout04Record& from, Layout05Record& into) noexcept {
    Layout05Record carried = into;  // a copy: build_records reads it while it writes `into`
    build_records(&from, 1, &into, carried);
}

void build_records(const Layout04Record* from, std::size_t count, Layout05Record* into,
                   Layout05Record& carried) noexcept {
    if (count == 0) return;
    // The texts stay in registers from record to record; each record is only stored.
    Texts texts;
    std::memcpy(texts, &carried, TEXTS);
    char filler[sizeof carried.filler];
    std::memcpy(filler, carried.filler, sizeof filler);
    for (std::size_t i = 0; i < count; ++i) {
        take_texts(from[i], texts);
        std::memcpy(&into[i], texts, TEXTS);
        into[i].first_value = from[i].first_value;
        into[i].second_value = from[i].second_value;
        std::memcpy(into[i].added_text, ADDED_TEXT, sizeof ADDED_TEXT);
        std::memcpy(into[i].filler, filler, sizeof filler);
    }
    carried = into[count - 1];
}

Layout05Check check_layout05(const Layout05Record& record) noexcept {
    for (std::size_t i = 0; i < 8; ++i) {
        if (record.added_text[i] == 0) return {Layout05Fault::zero_in_added_text, offsetof(Layout05Record, added_text) + i};
    }
    if (record.added_text[8] != 0) return {Layout05Fault::added_text_unterminated, offsetof(Layout05Record, added_text) + 8};
    for (std::size_t i = 0; i < sizeof record.filler; ++i) {
        if (record.filler[i] != 0) return {Layout05Fault::filler_not_zero, offsetof(Layout05Record, filler) + i};
    }
    // A text that filled its whole field arrives without a terminator; the record still is
    // one of ours when it carries the added text the conversion writes.
    if (std::memcmp(record.added_text, ADDED_TEXT, sizeof ADDED_TEXT) == 0) return {};
    if (std::memchr(record.first_text, 0, sizeof record.first_text) == nullptr) {
        return {Layout05Fault::first_text_unterminated, offsetof(Layout05Record, first_text)};
    }
    if (std::memchr(record.second_text, 0, sizeof record.second_text) == nullptr) {
        return {Layout05Fault::second_text_unterminated, offsetof(Layout05Record, second_text)};
    }
    return {};
}

bool looks_converted(const Layout05Record& record) noexcept {
    return check_layout05(record).fault == Layout05Fault::none;
}

int describe_layout05_fault(const Layout05Check& check, char* text, std::size_t size) noexcept {
    const unsigned long at = static_cast<unsigned long>(check.offset);
    switch (check.fault) {
    case Layout05Fault::zero_in_added_text:
        return std::snprintf(text, size, "an Byte %lu ein Null-Byte (die Bytes 72 bis 79 sind nie null)", at);
    case Layout05Fault::added_text_unterminated: return std::snprintf(text, size, "an Byte %lu kein Null-Byte", at);
    case Layout05Fault::filler_not_zero:
        return std::snprintf(text, size, "an Byte %lu kein Null-Byte (die Bytes 81 bis 83 sind immer null)", at);
    case Layout05Fault::first_text_unterminated:
        return std::snprintf(text, size, "im ersten Text (Bytes 0 bis 50) kein Null-Byte");
    case Layout05Fault::second_text_unterminated:
        return std::snprintf(text, size, "im zweiten Text (Bytes 51 bis 63) kein Null-Byte");
    case Layout05Fault::none: break;
    }
    return std::snprintf(text, size, "keinen Fehler");
}

Layout05Scanner::Layout05Scanner(std::int64_t file_size) noexcept {
    const std::int64_t size = file_size < 0 ? 0 : file_size;
    const auto record_size = static_cast<std::int64_t>(NEW_RECORD_SIZE);
    scan_.records = size / record_size;
    scan_.partial_bytes = size % record_size;
    sample_ = std::min(scan_.records, LAYOUT05_SAMPLE);
    settled_ = scan_.records == 0;  // nothing to look at: not converted
}

bool Layout05Scanner::take(const Layout05Record* records, std::size_t count) noexcept {
    // More than half of the sample, and at least two records.
    const std::int64_t needed = std::max<std::int64_t>(2, sample_ / 2 + 1);
    for (std::size_t i = 0; i < count && !settled_; ++i) {
        const Layout05Check check = check_layout05(records[i]);
        const bool passes = check.fault == Layout05Fault::none;
        if (!passes && scan_.failing_record == 0) {
            scan_.failing_record = taken_ + 1;
            scan_.failure = check;
        }
        if (passes && taken_ < sample_) ++sample_passed_;
        ++taken_;

        const bool majority = sample_passed_ >= needed;
        const bool majority_possible = sample_passed_ + (sample_ - std::min(taken_, sample_)) >= needed;
        const bool failed = scan_.failing_record != 0;
        if (failed && (majority || !majority_possible)) {
            scan_.verdict = majority ? Layout05Verdict::damaged : Layout05Verdict::not_converted;
            settled_ = true;
        } else if (taken_ == scan_.records) {
            const bool whole = !failed && scan_.partial_bytes == 0;
            scan_.verdict = whole      ? Layout05Verdict::converted
                            : majority ? Layout05Verdict::damaged
                                       : Layout05Verdict::not_converted;
            settled_ = true;
        }
    }
    return !settled_;
}

Layout05Scan Layout05Scanner::result() const noexcept { return scan_; }

Layout05Scan scan_layout05(const void* bytes, std::size_t size) noexcept {
    Layout05Scanner scanner(static_cast<std::int64_t>(size));
    const auto* from = static_cast<const unsigned char*>(bytes);
    Layout05Record record;
    for (std::size_t offset = 0; offset + NEW_RECORD_SIZE <= size; offset += NEW_RECORD_SIZE) {
        std::memcpy(&record, from + offset, sizeof record);
        if (!scanner.take(&record, 1)) break;
    }
    return scanner.result();
}

}  // namespace converter
