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

}  // namespace converter
