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

// Why a record is not taken for one in the new layout, with the offset of the byte that
// shows it. The new layout is recognised by bytes 72..79 all non-zero, bytes 80..83 all
// zero, and a terminator inside each text field or else the added text "??.??.??" that
// build_record writes (so that a run never takes its own output, with a text that filled
// its field, for an old file).
enum class Layout05Fault {
    none,
    zero_in_added_text,        // a zero byte among bytes 72..79
    added_text_unterminated,   // byte 80 is not zero
    filler_not_zero,           // a byte among 81..83 is not zero
    first_text_unterminated,   // no zero byte in bytes 0..50, and the added text is not ours
    second_text_unterminated,  // no zero byte in bytes 51..63, and the added text is not ours
};

struct Layout05Check {
    Layout05Fault fault = Layout05Fault::none;
    std::size_t offset = 0;  // the byte at fault (the field's first byte for a text)
};

Layout05Check check_layout05(const Layout05Record& record) noexcept;

// A record that is already in the new layout: check_layout05 finds no fault.
bool looks_converted(const Layout05Record& record) noexcept;

// Why a record fails, in German (code page 850) as `vorka-records check` says it after
// "Satz <n> hat ", without a full stop: for instance "an Byte 77 ein Null-Byte (die Bytes 72
// bis 79 sind nie null)". Written into `text` as snprintf does; the length it needs.
int describe_layout05_fault(const Layout05Check& check, char* text, std::size_t size) noexcept;

// What a file's records say about its layout, in three verdicts:
//   converted      at least one record, its size a multiple of 84 and every 84-byte record
//                  passes check_layout05: the file is in the new layout;
//   damaged        not converted, but of its first LAYOUT05_SAMPLE whole 84-byte records (all
//                  of them in a smaller file) at least two and more than half pass: a file in
//                  the new layout with a torn last record (a writer that stopped while
//                  appending) or broken records; it must not be taken for the old layout;
//   not_converted  everything else: the old layout, or neither.
// A file in the old layout has 84-byte slices that pass now and then (when, say, record 2's
// first text has exactly 8 characters with zero bytes behind it, the first slice passes), but
// most fail: its records are 72 bytes long, so slices that pass do not stand in a row. The
// rule looks at the start of the file only, so that telling an old file takes at most that
// much reading; a file in the new layout whose first records are mostly broken is taken for
// the old layout, and so is one with fewer than two records that pass (a file of one record
// and a torn second cannot be told from two old records whose first slice passes).
inline constexpr std::int64_t LAYOUT05_SAMPLE = 4096;

enum class Layout05Verdict { not_converted, converted, damaged };

struct Layout05Scan {
    Layout05Verdict verdict = Layout05Verdict::not_converted;
    std::int64_t records = 0;        // whole 84-byte records in the file
    std::int64_t partial_bytes = 0;  // bytes after the last of them (a torn record)
    // The first whole record that fails, counted from 1, with why; 0 when none failed among
    // those looked at. A damaged file without one has a torn last record (record
    // records + 1, of partial_bytes bytes).
    std::int64_t failing_record = 0;
    Layout05Check failure;
};

// Settles the verdict of a file of `file_size` bytes from its whole 84-byte records, given in
// file order in pieces of any length (the chunks a program reads anyway). It asks for no more
// records than it needs: an old file is settled within the sample, a converted or damaged
// one at its first failing record or its end.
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
    std::int64_t sample_ = 0;         // records in the sample
    std::int64_t sample_passed_ = 0;  // of them, those that pass
    std::int64_t taken_ = 0;
    bool settled_ = false;
    Layout05Scan scan_;
};

// The verdict on a whole file in memory (`size` bytes from `bytes`, any alignment).
Layout05Scan scan_layout05(const void* bytes, std::size_t size) noexcept;

}  // namespace converter
