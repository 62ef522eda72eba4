// The two record layouts of the data file and the run's working buffers.
//
// The files are plain sequences of fixed-size records with no header and no layout mark.
// Values are little-endian 32-bit integers; texts are code page 850 bytes ended by a zero
// byte inside their field.
#pragma once

#include <cstddef>
#include <cstdint>

namespace converter {

struct Layout04Record {
    char first_text[51];   // at most 50 characters and the terminator
    char second_text[13];  // at most 12 characters and the terminator
    std::int32_t first_value;
    std::int32_t second_value;
};

struct Layout05Record {
    char first_text[51];
    char second_text[13];
    std::int32_t first_value;
    std::int32_t second_value;
    char added_text[9];  // "??.??.??" after a conversion
    char filler[3];      // always zero
};

static_assert(sizeof(Layout04Record) == 72);
static_assert(offsetof(Layout04Record, second_text) == 51);
static_assert(offsetof(Layout04Record, first_value) == 64);
static_assert(offsetof(Layout04Record, second_value) == 68);
static_assert(sizeof(Layout05Record) == 84);
static_assert(offsetof(Layout05Record, second_text) == 51);
static_assert(offsetof(Layout05Record, first_value) == 64);
static_assert(offsetof(Layout05Record, second_value) == 68);
static_assert(offsetof(Layout05Record, added_text) == 72);
static_assert(offsetof(Layout05Record, filler) == 81);

inline constexpr std::size_t OLD_RECORD_SIZE = sizeof(Layout04Record);
inline constexpr std::size_t NEW_RECORD_SIZE = sizeof(Layout05Record);

// The record under conversion in the new layout. It lives for the whole program, starts as
// zero bytes and is never cleared: the bytes of a text field behind a copied terminator keep
// what an earlier record left there.
extern Layout05Record new_record;

// Builds the new layout of `from` in `into`, writing only these bytes: each text up to and
// including its terminator (a text without one up to the end of its field), both values,
// and the added text. Every other byte of `into` keeps its content.
void build_record(const Layout04Record& from, Layout05Record& into) noexcept;

// Builds `count` records of `from` into `into` as build_record does through `carried`: each
// record on the bytes the one before left, the first on `carried`, which ends as the last.
void build_records(const Layout04Record* from, std::size_t count, Layout05Record* into,
                   Layout05Record& carried) noexcept;

// Why a record is not taken for one of its layout, with the offset of the byte that shows it.
// A record of the new layout holds: in each of its three text fields (bytes 0..50, 51..63 and
// the added text 72..80) only characters and zero bytes, no control character (1..31), since
// texts and what earlier texts left behind them are characters; a terminator inside the added
// text (a text of 0 to 8 characters: "??.??.??" after a conversion, a date, a short text or
// none); zero bytes 81..83; and a terminator inside each of the other two text fields. A record
// that carries the added text build_record writes is ours whatever its texts hold (so that a run
// never takes its own output of a text that filled its field, or of any bytes, for an old file).
// A record of the old layout holds the same in its two text fields (see check_layout04).
enum class Layout05Fault {
    none,
    added_text_unterminated,   // no zero byte among bytes 72..80 (offset 72)
    filler_not_zero,           // a byte among 81..83 is not zero
    control_character,         // a control character in a text field (offset: the byte)
    first_text_unterminated,   // no zero byte in bytes 0..50
    second_text_unterminated,  // no zero byte in bytes 51..63
};

struct Layout05Check {
    Layout05Fault fault = Layout05Fault::none;
    std::size_t offset = 0;  // the byte at fault (the field's first byte for a text)
};

Layout05Check check_layout05(const Layout05Record& record) noexcept;

// The same for a record of the old layout: only control_character and the two unterminated
// texts can be found.
Layout05Check check_layout04(const Layout04Record& record) noexcept;

// A record that is already in the new layout: check_layout05 finds no fault.
bool looks_converted(const Layout05Record& record) noexcept;

// Why a record fails, in German (code page 850) as `vorka-records check` says it after
// "Satz <n> hat ", without a full stop: for instance "an Byte 82 kein Null-Byte (die Bytes 81
// bis 83 sind immer null)". Written into `text` as snprintf does; the length it needs.
int describe_layout05_fault(const Layout05Check& check, char* text, std::size_t size) noexcept;

// What a file's bytes say about its layout. The files carry no layout mark, and a file of
// short texts and small values can be read both ways: its 84-byte slices pass as new records
// and its 72-byte records as old ones. So the file is read both ways and weighed:
//   - the new reading: every whole 84-byte record of the file, and a torn last one (a size
//     that is not a multiple of 84);
//   - the old reading: the whole 72-byte records inside the first LAYOUT05_SAMPLE 84-byte
//     records, and a torn last one (a size that is not a multiple of 72);
//   - the mark: a record among the sample with the added text "??.??.??" that build_record
//     writes.
// A reading "fails clearly" when, in the sample, more of its records fail (a torn last one
// counted as one) than a damaged file has: more than layout_few(n), where n counts the records
// that are not zero bytes only (those pass both ways and tell nothing): one, or a tenth.
// Then:
//   not_converted  the new reading fails clearly and the mark is not there, or the file holds
//                  no whole 84-byte record: the old layout, or neither (the values and long
//                  texts of a file in the old layout fall into the slices' text fields);
//   converted      every record of the new reading passes and nothing is torn, and the old
//                  reading is not whole (a record fails, or the size is not a multiple of 72)
//                  or the mark is there;
//   damaged        the new reading has a failing record or a torn end without failing
//                  clearly, and the mark is there or the old reading fails clearly: a file in
//                  the new layout that a writer broke or tore;
//   undecided      the rest: both readings fit whole (the size a multiple of 504 = 7 x 72 =
//                  6 x 84, every record passing both ways, no mark), or the new reading has
//                  failing records or a torn end without failing clearly and the old one does
//                  not fail clearly (one new record and a torn one are the bytes of two old
//                  records). Such a file is neither converted nor taken as converted: the run
//                  refuses it, and `vorka-records check` tells it by the backup.
// A file of the old layout with a torn end whose size is a multiple of 84 and whose slices all
// pass is taken as converted: the run then leaves it as it is.
inline constexpr std::int64_t LAYOUT05_SAMPLE = 4096;

// The failures that a reading of `records` records may have without failing clearly.
constexpr std::int64_t layout_few(std::int64_t records) noexcept { return records / 10 > 1 ? records / 10 : 1; }

enum class Layout05Verdict { not_converted, converted, damaged, undecided };

struct Layout05Scan {
    Layout05Verdict verdict = Layout05Verdict::not_converted;
    std::int64_t records = 0;        // whole 84-byte records in the file
    std::int64_t partial_bytes = 0;  // bytes after the last of them (a torn record)
    // The first whole record that fails, counted from 1, with why; 0 when none failed among
    // those looked at. A damaged file without one has a torn last record (record
    // records + 1, of partial_bytes bytes).
    std::int64_t failing_record = 0;
    Layout05Check failure;
    // The old reading: the 72-byte records looked at, the first of them that fails (counted
    // from 1, 0 for none) with why, and the bytes after the file's last whole 72-byte record.
    std::int64_t old_records = 0;
    std::int64_t old_failing_record = 0;
    Layout05Check old_failure;
    std::int64_t old_partial_bytes = 0;
    bool marked = false;  // a record of the sample carries "??.??.??"
};

// Whether a run must leave a file of this verdict alone and say why: damaged or undecided.
constexpr bool refused(Layout05Verdict verdict) noexcept {
    return verdict == Layout05Verdict::damaged || verdict == Layout05Verdict::undecided;
}

// Why the layout of an undecided file cannot be told, in German (code page 850), sentences
// with their full stops: what the new and the old reading found. Written as snprintf does.
int describe_undecided(const Layout05Scan& scan, char* text, std::size_t size) noexcept;

// Settles the verdict of a file of `file_size` bytes from its whole 84-byte records, given in
// file order in pieces of any length (the chunks a program reads anyway). It asks for no more
// records than it needs: a file with a failing record in the sample (an old one among them) is
// settled at the end of the sample, any other at its first failing record or its end.
class Layout05Scanner {
public:
    explicit Layout05Scanner(std::int64_t file_size) noexcept;

    // The next records, from record taken() on. False once the verdict is settled: the rest
    // of the file need not be read (what more it is given is ignored).
    bool take(const Layout05Record* records, std::size_t count) noexcept;

    bool settled() const noexcept { return settled_; }
    std::int64_t taken() const noexcept { return taken_; }  // records looked at so far

    // The verdict once settled, or once every whole record was taken.
    Layout05Scan result() const noexcept;

private:
    void take_old(const unsigned char* bytes, std::size_t size) noexcept;
    void settle() noexcept;

    std::int64_t sample_ = 0;         // records in the sample
    std::int64_t sample_failed_ = 0;  // of them, those that fail
    std::int64_t sample_informative_ = 0;  // and those that are not zero bytes only
    std::int64_t old_failed_ = 0;          // old records of the sample that fail
    std::int64_t old_informative_ = 0;     // and that are not zero bytes only
    unsigned char old_carry_[OLD_RECORD_SIZE] = {};  // an old record begun in the last piece
    std::size_t old_carried_ = 0;
    std::int64_t taken_ = 0;
    bool settled_ = false;
    Layout05Scan scan_;
};

// The verdict on a whole file in memory (`size` bytes from `bytes`, any alignment).
Layout05Scan scan_layout05(const void* bytes, std::size_t size) noexcept;

}  // namespace converter
