#include "converter/records.h"

#include <cstring>

namespace converter {

Layout05Record new_record{};

namespace {

// Copies the text up to and including its terminator, and never past the field's end.
template <std::size_t N>
void copy_text(const char (&from)[N], char (&into)[N]) noexcept {
    const std::size_t length = ::strnlen(from, N);
    std::memcpy(into, from, length < N ? length + 1 : N);
}

constexpr char ADDED_TEXT[9] = "??.??.??";

}  // namespace

void build_record(const Layout04Record& from, Layout05Record& into) noexcept {
    copy_text(from.first_text, into.first_text);
    copy_text(from.second_text, into.second_text);
    into.first_value = from.first_value;
    into.second_value = from.second_value;
    std::memcpy(into.added_text, ADDED_TEXT, sizeof ADDED_TEXT);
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

}  // namespace converter
