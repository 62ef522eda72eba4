#include "samples/sample_data.h"

#include <cstdio>
#include <cstring>

namespace sample {
namespace {

// Code page 850: \x84 ä, \x94 ö, \x81 ü, \x8E Ä, \x99 Ö, \x9A Ü, \xE1 ß. A hex escape followed by a
// letter that is a hex digit ends in a literal of its own ("Schr\x94" "der"): no comma is missing.
// NOLINTBEGIN(bugprone-suspicious-missing-comma)
constexpr const char* SURNAMES[] = {
    "M\x81ller",   "Schr\x94" "der", "Wei\xE1",     "Sch\x84" "fer", "Bauer",    "K\x94hler",
    "Hoffmann",    "Gro\xE1",        "Kr\x84mer",   "Fischer",       "J\x84ger", "Sch\x81tz",
    "Wagner",      "B\x94hm",        "Zimmermann",  "\x99zt\x81rk",  "Hartmann", "Kr\x81ger",
};
constexpr const char* FIRST_NAMES[] = {
    "J\x81rgen", "Anna",  "Bj\x94rn", "Sabine", "J\x94rg",   "Ute",     "Klaus",
    "Brigitte",  "Uwe",   "Claudia",  "G\x81nter", "Renate", "Hans-J\x81rgen", "Petra",
};
constexpr const char* STREETS[] = {
    "Hauptstra\xE1" "e",  "Bahnhofstra\xE1" "e", "Am M\x81hlbach", "Schlo\xE1" "allee",
    "Gartenweg",          "Br\x81" "ckenstra\xE1" "e", "Marktplatz", "K\x94nigsweg",
    "Lindenstra\xE1" "e", "\x8E" "u\xE1" "ere Ringstra\xE1" "e",
};
constexpr const char* TOWNS[] = {
    "M\x81nchen",   "K\x94ln",     "D\x81sseldorf", "L\x81" "beck", "N\x81rnberg", "G\x94ttingen",
    "W\x81rzburg",  "Osnabr\x81" "ck", "F\x81rth", "T\x81" "bingen", "Bremen",    "L\x94rrach",
};
// NOLINTEND(bugprone-suspicious-missing-comma)

template <std::size_t N>
const char* pick(const char* const (&list)[N], std::uint64_t value) noexcept {
    return list[value % N];
}

// A small, fast mixer: the same index always gives the same numbers.
std::uint64_t mix(std::uint64_t value) noexcept {
    value += 0x9E3779B97F4A7C15ULL;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
    return value ^ (value >> 31);
}

// The texts of record `index`, each with its terminator.
void texts(std::uint64_t index, char (&first)[51], char (&second)[13]) noexcept {
    const std::uint64_t r = mix(index);
    if (r % 5 == 0) {
        std::snprintf(first, sizeof first, "%s, %s", pick(SURNAMES, r >> 8), pick(FIRST_NAMES, r >> 16));
    } else {
        std::snprintf(first, sizeof first, "%s, %s, %s %u", pick(SURNAMES, r >> 8), pick(FIRST_NAMES, r >> 16),
                      pick(STREETS, r >> 24), static_cast<unsigned>((r >> 32) % 120 + 1));
    }
    std::snprintf(second, sizeof second, "%s", pick(TOWNS, r >> 40));
}

}  // namespace

converter::Layout04Record record(std::uint64_t index) noexcept {
    converter::Layout04Record out{};
    // What the application's buffer held before: the texts of an earlier record.
    if (index > 0) texts(index / 2, out.first_text, out.second_text);
    char first[51] = {};
    char second[13] = {};
    texts(index, first, second);
    std::memcpy(out.first_text, first, std::strlen(first) + 1);
    std::memcpy(out.second_text, second, std::strlen(second) + 1);
    const std::uint64_t r = mix(index ^ 0x5A5A5A5AULL);
    out.first_value = static_cast<std::int32_t>(10000 + index % 2000000000);       // customer number
    out.second_value = static_cast<std::int32_t>(static_cast<std::int64_t>(r % 2000001) - 1000000);  // balance in cents
    return out;
}

void records(std::uint64_t first, std::size_t count, converter::Layout04Record* out) noexcept {
    for (std::size_t i = 0; i < count; ++i) out[i] = record(first + i);
}

}  // namespace sample
