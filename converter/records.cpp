#include "converter/records.h"

#include <algorithm>
#include <cinttypes>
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

namespace {

// A control character: 1..31. Texts are code page 850 characters (32..255) and zero bytes.
constexpr bool control(unsigned char byte) noexcept { return static_cast<unsigned char>(byte - 1) < 31; }

// The least byte in [Begin, End), and the least byte less one (a zero byte wrapping to 255):
// below 31 for a control character. Taken over the whole range without stopping, so that the
// compiler takes minima 16 bytes at a time.
template <std::size_t Begin, std::size_t End>
unsigned char least(const unsigned char* bytes) noexcept {
    unsigned char low = 255;
    for (std::size_t i = Begin; i < End; ++i) low = std::min(low, bytes[i]);
    return low;
}
template <std::size_t Begin, std::size_t End>
unsigned char least_less_one(const unsigned char* bytes) noexcept {
    unsigned char low = 255;
    for (std::size_t i = Begin; i < End; ++i) low = std::min(low, static_cast<unsigned char>(bytes[i] - 1));
    return low;
}
constexpr unsigned char NO_CONTROL = 31;  // least_less_one at or above it: no control character

// The first control character in bytes [begin, end) as a fault.
Layout05Check first_control(const unsigned char* bytes, std::size_t begin, std::size_t end) noexcept {
    for (std::size_t i = begin; i < end; ++i) {
        if (control(bytes[i])) return {Layout05Fault::control_character, i};
    }
    return {};
}

// Faults of both text fields of either layout (bytes 0..63), the control characters first.
Layout05Check check_texts(const unsigned char* bytes) noexcept {
    if (least_less_one<0, TEXTS>(bytes) < NO_CONTROL) return first_control(bytes, 0, TEXTS);
    if (least<0, SECOND_TEXT>(bytes) != 0) return {Layout05Fault::first_text_unterminated, 0};
    if (least<SECOND_TEXT, TEXTS>(bytes) != 0) return {Layout05Fault::second_text_unterminated, SECOND_TEXT};
    return {};
}

// Whether a record is zero bytes only: such a record passes in both layouts and tells nothing.
bool all_zero(const unsigned char* bytes, std::size_t size) noexcept {
    unsigned char any = 0;
    for (std::size_t i = 0; i < size; ++i) any |= bytes[i];
    return any == 0;
}

constexpr std::size_t ADDED = offsetof(Layout05Record, added_text);
constexpr std::size_t FILLER = offsetof(Layout05Record, filler);

}  // namespace

Layout05Check check_layout05(const Layout05Record& record) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    for (std::size_t i = FILLER; i < NEW_RECORD_SIZE; ++i) {
        if (bytes[i] != 0) return {Layout05Fault::filler_not_zero, i};
    }
    // The added text the conversion writes: ours, whatever the texts hold.
    if (std::memcmp(record.added_text, ADDED_TEXT, sizeof ADDED_TEXT) == 0) return {};
    if (least<ADDED, FILLER>(bytes) != 0) return {Layout05Fault::added_text_unterminated, ADDED};
    const Layout05Check texts = check_texts(bytes);
    if (texts.fault != Layout05Fault::none) return texts;
    if (least_less_one<ADDED, FILLER>(bytes) < NO_CONTROL) return first_control(bytes, ADDED, FILLER);
    return {};
}

Layout05Check check_layout04(const Layout04Record& record) noexcept {
    return check_texts(reinterpret_cast<const unsigned char*>(&record));
}

bool looks_converted(const Layout05Record& record) noexcept {
    return check_layout05(record).fault == Layout05Fault::none;
}

int describe_layout05_fault(const Layout05Check& check, char* text, std::size_t size) noexcept {
    const unsigned long at = static_cast<unsigned long>(check.offset);
    switch (check.fault) {
    case Layout05Fault::added_text_unterminated:
        return std::snprintf(text, size, "im Zusatztext (Bytes 72 bis 80) kein Null-Byte");
    case Layout05Fault::filler_not_zero:
        return std::snprintf(text, size, "an Byte %lu kein Null-Byte (die Bytes 81 bis 83 sind immer null)", at);
    case Layout05Fault::control_character:
        return std::snprintf(text, size, "an Byte %lu ein Steuerzeichen (in Textfeldern stehen nur Zeichen und Null-Bytes)",
                             at);
    case Layout05Fault::first_text_unterminated:
        return std::snprintf(text, size, "im ersten Text (Bytes 0 bis 50) kein Null-Byte");
    case Layout05Fault::second_text_unterminated:
        return std::snprintf(text, size, "im zweiten Text (Bytes 51 bis 63) kein Null-Byte");
    case Layout05Fault::none: break;
    }
    return std::snprintf(text, size, "keinen Fehler");
}

namespace {

// What one reading found, as the end of a sentence after "als Satzaufbau NN gelesen, ": its
// first failing record, else its torn end, else that the `checked` records all pass.
int describe_reading(std::int64_t failing, const Layout05Check& failure, std::int64_t partial, std::int64_t checked,
                     char* text, std::size_t length) noexcept {
    if (failing > 0) {
        char fault[160];
        describe_layout05_fault(failure, fault, sizeof fault);
        return std::snprintf(text, length, "hat Satz %" PRId64 " %s", failing, fault);
    }
    if (partial > 0) {
        return std::snprintf(text, length, "endet sie mit %" PRId64 " %s eines unvollst\x84ndigen Satzes", partial,
                             partial == 1 ? "Byte" : "Bytes");
    }
    if (checked == 1) return std::snprintf(text, length, "passt ihr einziger Satz");
    return std::snprintf(text, length, "passen alle %" PRId64 " gepr\x81" "ften S\x84tze", checked);
}

}  // namespace

int describe_undecided(const Layout05Scan& scan, char* text, std::size_t size) noexcept {
    char as_new[256];
    char as_old[256];
    describe_reading(scan.failing_record, scan.failure, scan.partial_bytes, scan.records, as_new, sizeof as_new);
    describe_reading(scan.old_failing_record, scan.old_failure, scan.old_partial_bytes, scan.old_records, as_old,
                     sizeof as_old);
    return std::snprintf(text, size,
                         "Als Satzaufbau 05 gelesen, %s; als Satzaufbau 04 gelesen, %s. "
                         "Kein Satz tr\x84gt den Zusatztext \"??.??.??\" der Umstellung.",
                         as_new, as_old);
}

Layout05Scanner::Layout05Scanner(std::int64_t file_size) noexcept {
    const std::int64_t size = file_size < 0 ? 0 : file_size;
    const auto record_size = static_cast<std::int64_t>(NEW_RECORD_SIZE);
    scan_.records = size / record_size;
    scan_.partial_bytes = size % record_size;
    scan_.old_partial_bytes = size % static_cast<std::int64_t>(OLD_RECORD_SIZE);
    sample_ = std::min(scan_.records, LAYOUT05_SAMPLE);
    settled_ = scan_.records == 0;  // nothing to look at: not converted
}

// The old reading of the sample's bytes, in file order: each whole 72-byte record checked,
// a record begun at the end of a piece carried into the next.
void Layout05Scanner::take_old(const unsigned char* bytes, std::size_t size) noexcept {
    const auto check = [this](const unsigned char* record) {
        Layout04Record old;
        std::memcpy(&old, record, sizeof old);
        const Layout05Check found = check_layout04(old);
        ++scan_.old_records;
        if (!all_zero(record, OLD_RECORD_SIZE)) ++old_informative_;
        if (found.fault == Layout05Fault::none) return;
        ++old_failed_;
        if (scan_.old_failing_record == 0) {
            scan_.old_failing_record = scan_.old_records;
            scan_.old_failure = found;
        }
    };
    if (old_carried_ > 0) {
        const std::size_t part = std::min(size, OLD_RECORD_SIZE - old_carried_);
        std::memcpy(old_carry_ + old_carried_, bytes, part);
        old_carried_ += part;
        bytes += part;
        size -= part;
        if (old_carried_ < OLD_RECORD_SIZE) return;
        check(old_carry_);
        old_carried_ = 0;
    }
    for (; size >= OLD_RECORD_SIZE; bytes += OLD_RECORD_SIZE, size -= OLD_RECORD_SIZE) check(bytes);
    std::memcpy(old_carry_, bytes, size);
    old_carried_ = size;
}

bool Layout05Scanner::take(const Layout05Record* records, std::size_t count) noexcept {
    if (settled_) return false;
    // The sample's part of this piece is read the old way too, and looked at for the mark.
    const std::size_t in_sample =
        taken_ < sample_ ? static_cast<std::size_t>(std::min<std::int64_t>(sample_ - taken_, static_cast<std::int64_t>(count)))
                         : 0;
    if (in_sample > 0) take_old(reinterpret_cast<const unsigned char*>(records), in_sample * NEW_RECORD_SIZE);
    for (std::size_t i = 0; i < count && !settled_; ++i) {
        const Layout05Check check = check_layout05(records[i]);
        const bool in = taken_ < sample_;
        if (in) {
            if (std::memcmp(records[i].added_text, ADDED_TEXT, sizeof ADDED_TEXT) == 0) scan_.marked = true;
            if (!all_zero(reinterpret_cast<const unsigned char*>(&records[i]), NEW_RECORD_SIZE)) ++sample_informative_;
        }
        ++taken_;
        if (check.fault != Layout05Fault::none) {
            if (scan_.failing_record == 0) {
                scan_.failing_record = taken_;
                scan_.failure = check;
            }
            if (in) ++sample_failed_;
        }
        // Settled at the end of the sample when a record failed there, else at the first
        // failure behind it or at the end of the file.
        if (taken_ >= sample_ && (scan_.failing_record != 0 || taken_ == scan_.records)) settle();
    }
    return !settled_;
}

void Layout05Scanner::settle() noexcept {
    settled_ = true;
    if (sample_failed_ + (scan_.partial_bytes > 0 ? 1 : 0) > layout_few(sample_informative_) && !scan_.marked) {
        scan_.verdict = Layout05Verdict::not_converted;
        return;
    }
    const std::int64_t old_torn = scan_.old_partial_bytes > 0 ? 1 : 0;
    if (scan_.failing_record == 0 && scan_.partial_bytes == 0) {
        const bool old_whole = old_failed_ == 0 && old_torn == 0;
        scan_.verdict = scan_.marked || !old_whole ? Layout05Verdict::converted : Layout05Verdict::undecided;
        return;
    }
    const bool old_fails_clearly = old_failed_ + old_torn > layout_few(old_informative_);
    scan_.verdict = scan_.marked || old_fails_clearly ? Layout05Verdict::damaged : Layout05Verdict::undecided;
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
