// to_utf8 / from_utf8 and the text utilities against small reference versions written here,
// with destinations exactly as large as the header says, in place and overlapping.
//
// Input: an operation byte, two 32-bit numbers, a placement byte, then the text (for the
// searches: the text, a zero byte, the searched text).
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "console/console.h"
#include "fuzz/fuzz_check.h"

namespace {

// Turns one fuzzer input into one call of a console text function and compares the result with an
// answer worked out independently here. The entry point reads the operation, two numbers and a
// placement, and splits the remaining bytes at the first zero into a text and a searched text.
// Functions that work on C strings get heap copies without a spare byte, so a read or write past
// the end leaves the allocation, where a memory checker can notice it. The piece operations
// instead run inside one shared block whose other bytes must stay as they were.
std::string reference_from_utf8(std::string_view utf8) {
    std::string out;
    while (!utf8.empty()) {
        const fuzz::Utf8Front c = fuzz::utf8_front(utf8);
        if (c.value >= 0) {
            const int byte = fuzz::cp850_byte(static_cast<char32_t>(c.value));
            // A character without a code page byte is dropped without a substitute, just like a
            // sequence whose value is negative; both are still skipped by their length below.
            if (byte >= 0) out += static_cast<char>(byte);
        }
        utf8.remove_prefix(c.length);
    }
    return out;
}

// A NUL-terminated copy of `text` up to its first zero byte, in storage exactly its size.
std::unique_ptr<char[]> c_text(std::string_view text) {
    // Without a zero byte find gives npos, which the minimum turns into the full size.
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::copy(text.begin(), text.end(), copy.get());
    copy[text.size()] = '\0';
    return copy;
}

// A piece operation (mid_text, right_text, left_text) with its source at `source_at` and its
// destination at `destination_at` of one allocation exactly large enough for both, so that
// they overlap however the placement says; only the piece and its terminator may change.
template <typename Operation>
void check_piece(std::string_view source, std::string_view expected, std::size_t source_at, std::size_t destination_at,
                 Operation operation) {
    // The block ends at the later of the two terminators: "hello" at 0 and the piece "llo" at 3
    // need max(6, 7) = 7 bytes.
    const std::size_t size = std::max(source_at + source.size() + 1, destination_at + expected.size() + 1);
    auto storage = std::make_unique<char[]>(size);
    std::memset(storage.get(), '#', size);
    std::copy(source.begin(), source.end(), storage.get() + source_at);
    storage[source_at + source.size()] = '\0';
    // Taken once the source and its terminator are in place, so the final loop also catches
    // changes to source bytes that lie outside the destination.
    const std::string before(storage.get(), size);
    char* destination = storage.get() + destination_at;
    char* result = operation(destination, storage.get() + source_at);
    FUZZ_CHECK(result == destination, "a piece operation returns another pointer than its destination");
    // The expected piece must not view this storage, since an overlapping copy overwrites the
    // source; the callers pass views into the fuzzer input.
    FUZZ_CHECK(std::string_view(destination, expected.size()) == expected, "a piece differs from the reference");
    FUZZ_CHECK(destination[expected.size()] == '\0', "a piece is not terminated");
    for (std::size_t i = 0; i < size; ++i) {
        // The upper bound is inclusive because the terminator belongs to the destination.
        if (i >= destination_at && i <= destination_at + expected.size()) continue;
        FUZZ_CHECK(storage[i] == before[i], "a piece operation writes outside its destination");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader in(data, size);
    const std::uint8_t operation = in.byte();
    // The cast lets the upper half of the 32-bit range arrive as negative arguments.
    const auto a = static_cast<std::int32_t>(in.u32());
    const auto b = static_cast<std::int32_t>(in.u32());
    const std::uint8_t placement = in.byte();
    const std::string_view rest = fuzz::chars(in.rest());
    const std::string_view text = rest.substr(0, std::min(rest.find('\0'), rest.size()));
    // A shorter text means a zero byte was found, and the + 1 steps over it: "ab", zero, "b" gives
    // the text "ab" and the searched text "b". With no zero byte the searched text is empty.
    const std::string_view searched =
        text.size() < rest.size() ? rest.substr(text.size() + 1) : std::string_view();

    switch (operation % 12) {
    case 0: {
        // Takes all remaining bytes, zero bytes included, so the length must survive the round
        // trip too.
        const std::string utf8 = console::to_utf8(rest);
        FUZZ_CHECK(utf8 == fuzz::reference_to_utf8(rest), "to_utf8 differs from the reference");
        FUZZ_CHECK(console::from_utf8(utf8) == rest, "from_utf8 does not give back what to_utf8 made");
        break;
    }
    case 1:
        FUZZ_CHECK(console::from_utf8(rest) == reference_from_utf8(rest), "from_utf8 differs from the reference");
        break;
    case 2: {
        // The low bit of a picks the function and the other bits are the fill character: a = 130,
        // b = 3 expects "AAA".
        const std::string filled = a % 2 == 0 ? console::fill_string(b, a >> 1) : console::spaces(b);
        // A negative count expects an empty string, and a count above 1024 expects exactly 1024
        // characters.
        const auto want = static_cast<std::size_t>(std::clamp(b, 0, 1024));
        const char byte = a % 2 == 0 ? static_cast<char>((a >> 1) & 0xFF) : ' ';
        FUZZ_CHECK(filled == std::string(want, byte), "fill_string or spaces differs from the reference");
        break;
    }
    case 3: {  // the trims, in place in storage exactly the text's size
        const auto left_blank = [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; };
        // Tab is missing here on purpose of the comparison: a leading tab goes, a trailing one
        // stays, so trimming both ends of " \tab\t " leaves "ab\t".
        const auto right_blank = [](char c) { return c == ' ' || c == '\r' || c == '\n'; };
        std::string want(text);
        // 0 trims left, 1 trims right, 2 and 3 trim both ends.
        const int which = a & 3;
        if (which != 1) want.erase(0, std::min(want.size(), static_cast<std::size_t>(std::find_if_not(want.begin(), want.end(), left_blank) - want.begin())));
        if (which != 0) {
            while (!want.empty() && right_blank(want.back())) want.pop_back();
        }
        auto buffer = c_text(text);
        if (which == 0) console::trim_left(buffer.get());
        if (which == 1) console::trim_right(buffer.get());
        if (which >= 2) console::trim_both(buffer.get());
        FUZZ_CHECK(want == buffer.get(), "a trim differs from the reference");
        break;
    }
    case 4: {
        auto hay = c_text(text);
        auto needle = c_text(searched);
        const std::size_t at = std::string_view(hay.get()).find(needle.get());
        // Positions count from 1 and 0 means not found. An empty needle is found at 1, even in an
        // empty text.
        const int want = at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
        FUZZ_CHECK(console::find_text(hay.get(), needle.get()) == want, "find_text differs from the reference");
        break;
    }
    case 5: {
        auto hay = c_text(text);
        const char c = static_cast<char>(a & 0xFF);
        const std::string_view t(hay.get());
        // Searching for the zero character finds the terminator, so "abc" expects 4.
        const std::size_t at = c == '\0' ? t.size() : t.rfind(c);
        const int want = at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
        FUZZ_CHECK(console::find_last_char(hay.get(), c) == want, "find_last_char differs from the reference");
        break;
    }
    case 6: case 7: case 8: {  // mid_text, right_text, left_text
        const long long length = static_cast<long long>(text.size());
        std::string_view want;
        if (operation % 12 == 6) {
            // A start below 1 counts as 1. For "hello" with a = 3 there are 3 characters
            // available: b = 2 expects "ll", while b = 0, a negative b or one above 3 expects
            // "llo".
            const long long first = std::max(a, 1);
            const long long available = first > length ? 0 : length - first + 1;
            const long long taken = (b <= 0 || b > available) ? available : b;
            // A start behind the end has to be handled apart, because substr throws when its
            // position exceeds the size.
            want = first > length ? std::string_view() : text.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(taken));
        } else if (operation % 12 == 7) {
            // A negative a becomes a huge unsigned count and so takes the whole text; a = 2 on
            // "hello" takes "lo".
            want = text.substr(text.size() - std::min<std::size_t>(static_cast<std::uint32_t>(a), text.size()));
        } else {
            want = text.substr(0, std::min<std::size_t>(static_cast<std::uint32_t>(a), text.size()));
        }
        // The destination before, on or after the source, overlapping it or not.
        const std::size_t shift = static_cast<std::size_t>(placement & 0x7F) % (text.size() + 2);
        const bool destination_first = (placement & 0x80) != 0;
        const std::size_t source_at = destination_first ? shift : 0;
        const std::size_t destination_at = destination_first ? 0 : shift;
        if (operation % 12 == 6) {
            check_piece(text, want, source_at, destination_at,
                        [&](char* d, const char* s) { return console::mid_text(d, s, a, b); });
        } else if (operation % 12 == 7) {
            check_piece(text, want, source_at, destination_at,
                        [&](char* d, const char* s) { return console::right_text(d, s, static_cast<unsigned>(a)); });
        } else {
            check_piece(text, want, source_at, destination_at,
                        [&](char* d, const char* s) { return console::left_text(d, s, static_cast<unsigned>(a)); });
        }
        break;
    }
    default: {  // upper and lower case
        // Remainder 9 tests lower case, 10 and 11 upper case.
        const bool upper = operation % 12 >= 10;
        std::string want(text);
        for (char& ch : want) {
            // Plain char may be signed, and then a byte such as 0x84 would be negative and match
            // none of the comparisons below.
            const auto c = static_cast<unsigned char>(ch);
            unsigned char to = c;
            if (upper) {
                if (c >= 'a' && c <= 'z') to = static_cast<unsigned char>(c - 32);
                // The tests look at c, not at the converted value, so a byte is mapped at most
                // once. Apart from A to Z only these three pairs change; other bytes from 0x80 up
                // stay as they are.
                if (c == 0x84) to = 0x8E;
                if (c == 0x94) to = 0x99;
                if (c == 0x81) to = 0x9A;
            } else {
                if (c >= 'A' && c <= 'Z') to = static_cast<unsigned char>(c + 32);
                if (c == 0x8E) to = 0x84;
                if (c == 0x99) to = 0x94;
                if (c == 0x9A) to = 0x81;
            }
            ch = static_cast<char>(to);
        }
        auto buffer = c_text(text);
        if (upper) {
            console::to_upper_de(buffer.get());
        } else {
            console::to_lower_de(buffer.get());
        }
        FUZZ_CHECK(want == buffer.get(), "to_upper_de or to_lower_de differs from the reference");
        break;
    }
    }
    return 0;
}
