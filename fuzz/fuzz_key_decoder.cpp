// The key decoder fed arbitrary bytes in arbitrary chunks, with the time-out for a fragment
// passing or not, the way the keyboard layer drives it (a buffer of 256 bytes, a time-out
// that makes one answer final, everything final once the input has ended).
//
// Input: a flags byte (bit 0: UTF-8 terminal; bits 1-2: erase character none, 127, 8 or
// the next byte), the erase byte, then chunks: a control byte (bits 0-5: the chunk's length;
// bit 6: the time-out passes after it) and the chunk's bytes.
//
// Checked: every answer stays within its input and makes progress (bytes used, or an
// over-long sequence brought to its end); need_more uses nothing and never comes when the
// front is final; every key is a character 1-255 other than 0 and 224, or a prefix 0 or 224
// with a PC scan code of the keys the decoder knows; nothing is left at the end of input;
// input without ESC decodes as the tables say (each byte a character, UTF-8 as its code
// page 850 byte, the erase character as 8) however it is chunked.
#include <cstring>
#include <string>
#include <vector>

#include "console/platform/key_decoder.h"
#include "fuzz/fuzz_check.h"

namespace {

using console::platform::DecodedKey;
using console::platform::DecodeStatus;
using console::platform::InputCharset;
using console::platform::KeyboardFacts;
using console::platform::KeyPress;
using console::platform::Within;

constexpr std::size_t buffer_size = 256;  // the keyboard layer's

// The PC scan codes of the keys terminals send as sequences: the cursor and editing block
// after 224 (plain, with Ctrl, with Alt), the function keys, Shift+Tab and the Alt keys after 0.
bool documented(const KeyPress& key) {
    static constexpr int block[] = {72,  80,  75,  77,  71,  79,  82,  83,  73,  81,  141, 145, 115, 116, 119,
                                    117, 146, 147, 132, 118, 152, 160, 155, 157, 151, 159, 162, 163, 153, 161};
    if (key.prefix == -1) return key.code >= 1 && key.code <= 255 && key.code != 224;
    if (key.prefix == 224) {
        for (const int code : block) {
            if (code == key.code) return true;
        }
        return false;
    }
    if (key.prefix == 0) {
        // Shift+Tab, the function keys in their four forms, and Alt with Backspace, Enter, a
        // letter, a digit, '-' or '='.
        return key.code == 15 || (key.code >= 59 && key.code <= 68) || (key.code >= 84 && key.code <= 113) ||
               (key.code >= 133 && key.code <= 140) || key.code == 14 || key.code == 28 ||
               (key.code >= 16 && key.code <= 25) || (key.code >= 30 && key.code <= 38) ||
               (key.code >= 44 && key.code <= 50) || (key.code >= 120 && key.code <= 131);
    }
    return false;
}

struct Driver {
    KeyboardFacts facts;
    std::vector<unsigned char> pending;  // arrived, not yet in the buffer
    std::vector<unsigned char> buffer;
    Within within = Within::nothing;
    std::vector<KeyPress> keys;

    void fill() {
        const std::size_t room = buffer_size - buffer.size();
        const std::size_t n = std::min(room, pending.size());
        buffer.insert(buffer.end(), pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
    }

    // One answer; false when the decoder waits for more.
    bool step(bool final) {
        fill();
        const DecodedKey d = console::platform::decode_key({buffer.data(), buffer.size()}, final, facts, within);
        if (d.status == DecodeStatus::need_more) {
            FUZZ_CHECK(d.used == 0, "need_more uses no bytes");
            FUZZ_CHECK(!final || (buffer.empty() && within == Within::nothing),
                       "need_more although nothing more comes for the front");
            return false;
        }
        FUZZ_CHECK(d.used <= buffer.size(), "an answer uses more bytes than there are");
        FUZZ_CHECK(d.used >= 1 || (within != Within::nothing && d.within == Within::nothing),
                   "an answer makes no progress");
        if (d.status == DecodeStatus::key) {
            FUZZ_CHECK(documented(d.key), "a key value the header does not document");
            keys.push_back(d.key);
        }
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(d.used));
        within = d.within;
        return true;
    }

    void decode_while_possible() {
        while (step(false)) {
        }
    }
};

// What the tables say for input without ESC: one key for each byte, or in a UTF-8 locale
// for each character, 0 and 224 and characters the code page lacks dropped.
std::vector<KeyPress> expected_keys(std::string_view text, const KeyboardFacts& facts) {
    std::vector<KeyPress> keys;
    const auto add = [&](int code) {
        if (code < 0x80 || facts.charset == InputCharset::bytes) {
            if (code == facts.erase_byte) {
                keys.push_back({-1, 8});
                return;
            }
        }
        if (code != 0 && code != 224) keys.push_back({-1, code});
    };
    while (!text.empty()) {
        if (facts.charset == InputCharset::bytes || static_cast<unsigned char>(text[0]) < 0x80) {
            add(static_cast<unsigned char>(text[0]));
            text.remove_prefix(1);
            continue;
        }
        const fuzz::Utf8Front c = fuzz::utf8_front(text);
        if (c.value >= 0) {
            const int byte = fuzz::cp850_byte(static_cast<char32_t>(c.value));
            if (byte >= 0) add(byte);
        }
        text.remove_prefix(c.length);
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader in(data, size);
    Driver driver;
    const std::uint8_t flags = in.byte();
    const std::uint8_t erase = in.byte();
    driver.facts.charset = (flags & 1) != 0 ? InputCharset::utf8 : InputCharset::bytes;
    switch ((flags >> 1) & 3) {
    case 0: driver.facts.erase_byte = -1; break;
    case 1: driver.facts.erase_byte = 127; break;
    case 2: driver.facts.erase_byte = 8; break;
    default: driver.facts.erase_byte = erase; break;
    }
    driver.facts.escape_is_alt = (flags & 8) != 0;  // a terminal's keyboard
    driver.facts.st_sequences = (flags & 16) != 0;

    std::string stream;
    bool timeouts = false;
    while (!in.empty()) {
        const std::uint8_t control = in.byte();
        const auto chunk = in.bytes(control & 0x3F);
        stream.append(fuzz::chars(chunk));
        driver.pending.insert(driver.pending.end(), chunk.begin(), chunk.end());
        driver.decode_while_possible();
        if ((control & 0x40) != 0 && (!driver.buffer.empty() || driver.within != Within::nothing)) {
            // The fragment at the front has waited its time: one answer is final.
            timeouts = true;
            driver.step(true);
            driver.decode_while_possible();
        }
    }
    // The input ends: every answer is final until nothing is left.
    for (int guard = 0; driver.step(true); ++guard) {
        FUZZ_CHECK(guard <= static_cast<int>(size) + 2, "the end of input never drains");
    }
    FUZZ_CHECK(driver.buffer.empty() && driver.pending.empty(), "bytes are left at the end of input");
    FUZZ_CHECK(driver.within == Within::nothing, "a sequence is still open at the end of input");

    const bool plain = stream.find('\x1b') == std::string::npos;
    if (plain && (driver.facts.charset == InputCharset::bytes || !timeouts)) {
        const std::vector<KeyPress> want = expected_keys(stream, driver.facts);
        FUZZ_CHECK(want.size() == driver.keys.size(), "plain text gives another number of keys than the tables");
        for (std::size_t i = 0; i < want.size(); ++i) {
            FUZZ_CHECK(want[i].prefix == driver.keys[i].prefix && want[i].code == driver.keys[i].code,
                       "plain text gives another key than the tables");
        }
    }
    return 0;
}
