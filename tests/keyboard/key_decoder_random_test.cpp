// The decoder against random bytes, from fixed seeds so that a failure repeats: it never
// reads outside its input, always makes progress, gives only values the toolkit can take,
// and a key sent after any garbage still arrives whole.

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/platform/key_decoder.h"
#include "tests/keyboard/decode_support.h"

namespace {

using namespace decode_support;
using console::platform::decode_key;
using console::platform::KeyPress;
using console::platform::longest_sequence;

// Mostly the bytes the decoder looks at, now and then any byte.
std::vector<unsigned char> random_bytes(std::mt19937& random, std::size_t longest) {
    static constexpr unsigned char telling[] = {
        0x1b, '[', 'O', ']', '0', '1', '2', '3', '5', ';', '~', '^', '$', '@', 'A', 'E', 'M', 'P', 'R', 'Z', 'a',
        '?', ' ', '\\', 0x07, '\r', 0x7f, 0x00, 0xc3, 0xa4, 0xe2, 0x82, 0x96, 0xf0, 0x9f, 0xe0, 0xed, 0x80, 0xbf,
        0xf4, 0xff,
    };
    std::uniform_int_distribution<std::size_t> length(0, longest);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(telling) - 1);
    std::uniform_int_distribution<int> any_byte(0, 255);
    std::bernoulli_distribution from_telling(0.75);
    std::vector<unsigned char> bytes(length(random));
    for (unsigned char& b : bytes) b = from_telling(random) ? telling[pick(random)] : static_cast<unsigned char>(any_byte(random));
    return bytes;
}

bool is_valid(KeyPress key) {
    if (key.prefix == 0 || key.prefix == 224) return key.code >= 1 && key.code <= 255;
    return key.prefix == -1 && key.code >= 1 && key.code <= 255 && key.code != 224;
}

// Decodes all of `input` like the terminal layer does, checking every answer. The input
// lives in its own heap block of exactly its size, so AddressSanitizer sees any read past it.
std::vector<int> checked_decode(const std::vector<unsigned char>& input, const KeyboardFacts& facts) {
    std::vector<int> values;
    std::span<const unsigned char> rest(input);
    Within within = Within::nothing;
    while (!rest.empty()) {
        auto front = decode_key(rest, false, facts, within);
        if (front.status == DecodeStatus::need_more) {
            EXPECT_EQ(front.used, 0U);
            EXPECT_LT(rest.size(), longest_sequence) << "waits for more than a buffer of the terminal layer holds";
            front = decode_key(rest, true, facts, within);
            EXPECT_NE(front.status, DecodeStatus::need_more) << "waits for input that cannot come";
            if (front.status == DecodeStatus::need_more) break;
        }
        // Progress: bytes used, or a sequence whose beginning was dropped brought to its end.
        const bool progress = front.used >= 1 || (within != Within::nothing && front.within == Within::nothing);
        EXPECT_TRUE(progress);
        EXPECT_LE(front.used, rest.size());
        if (!progress || front.used > rest.size()) break;
        if (front.status == DecodeStatus::key) {
            EXPECT_TRUE(is_valid(front.key)) << front.key.prefix << ", " << front.key.code;
            append_key(values, front.key);
        }
        rest = rest.subspan(front.used);
        within = front.within;
    }
    return values;
}

std::string shown(const std::vector<unsigned char>& bytes) {
    std::string text;
    for (const unsigned char b : bytes) text += std::to_string(b) + " ";
    return text;
}

TEST(KeyDecoderRandomInput, NeverReadsOutsideTheInputAndAlwaysMakesProgress) {
    for (const KeyboardFacts facts : {utf8_terminal, byte_terminal, alt_terminal, st_terminal}) {
        std::mt19937 random(20240601);
        for (int round = 0; round < 20000; ++round) {
            const std::vector<unsigned char> input = random_bytes(random, 48);
            SCOPED_TRACE(shown(input));
            checked_decode(input, facts);
            if (testing::Test::HasFailure()) return;
        }
    }
}

TEST(KeyDecoderRandomInput, AKeyAfterAnyGarbageArrivesWhole) {
    struct Key {
        std::string bytes;
        std::vector<int> values;
    };
    const Key keys[] = {
        {"\x1b[A", {224, 72}}, {"\x1bOP", {0, 59}},     {"\x1b[[C", {0, 61}},
        {"\x1b[3;5~", {224, 147}}, {"\x1b[7^", {224, 119}}, {"\x1b[24~", {0, 134}},
    };
    std::mt19937 random(77);
    for (int round = 0; round < 20000; ++round) {
        const std::vector<unsigned char> garbage = random_bytes(random, 40);
        const Key& key = keys[static_cast<std::size_t>(round) % std::size(keys)];
        std::vector<unsigned char> input = garbage;
        input.insert(input.end(), key.bytes.begin(), key.bytes.end());
        SCOPED_TRACE(shown(input));
        const std::vector<int> values = checked_decode(input, utf8_terminal);
        ASSERT_GE(values.size(), key.values.size());
        EXPECT_TRUE(std::equal(key.values.begin(), key.values.end(), values.end() - static_cast<std::ptrdiff_t>(key.values.size())));
        if (testing::Test::HasFailure()) return;
    }
}

}  // namespace
