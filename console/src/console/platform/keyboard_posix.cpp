// The keyboard on standard input: bytes are gathered in a small buffer of our own and
// turned into keys by the decoder. A terminal is put into raw mode on first use, and again
// on the first use after it was handed back; any other standard input (a pipe, a file) is
// read as it comes. Once the input has ended and its last key is read, reads fail at once.

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/platform/key_decoder.h"
#include "console/platform/posix.h"
#include "console/platform/raw_mode.h"

namespace console::platform::posix {
namespace {

// How long the start of an escape sequence may wait for its rest before it counts as Esc.
// A terminal sends a whole sequence in one write, so its rest is normally there at once.
constexpr long long fragment_wait_ms = 35;

constexpr std::size_t buffer_size = 256;
static_assert(buffer_size > longest_sequence);

struct Keyboard {
    bool started = false;              // the keyboard has been used, and the terminal not handed back
    bool charset_known = false;
    KeyboardFacts facts;
    unsigned char bytes[buffer_size];  // read from standard input, not yet decoded
    std::size_t length = 0;
    bool input_ended = false;          // end of input or a failed read: nothing more comes
    Within within = Within::nothing;   // the front of `bytes` goes on inside an over-long sequence
    bool fragment_waits = false;       // the front of `bytes` waits for its rest until...
    long long fragment_deadline_ms = 0;
    bool key_decided = false;          // a key is decoded and waits for next_key
    KeyPress decided{};
};

Keyboard keyboard;

long long now_ms() noexcept {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void start() noexcept {
    if (keyboard.started) return;
    keyboard.started = true;
    const KeyboardMode mode = start_raw_mode();
    keyboard.facts.erase_byte = mode.erase_byte;
    // A terminal sends Alt with a key as ESC and the key; a pipe's ESC is always Esc.
    keyboard.facts.escape_is_alt = mode.terminal;
    keyboard.facts.line_feed_is_enter = mode.terminal;
    const char* term = std::getenv("TERM");
    keyboard.facts.st_sequences = mode.terminal && term != nullptr && std::strncmp(term, "st", 2) == 0;
    if (!keyboard.charset_known) {
        keyboard.charset_known = true;
        switch (user_charset()) {
        case detail::Charset::utf8: keyboard.facts.charset = InputCharset::utf8; break;
        case detail::Charset::latin1: keyboard.facts.charset = InputCharset::latin1; break;
        case detail::Charset::latin9: keyboard.facts.charset = InputCharset::latin9; break;
        case detail::Charset::cp850:
        case detail::Charset::ascii: keyboard.facts.charset = InputCharset::bytes; break;
        }
    }
}

// Reads whatever standard input holds now, as far as the buffer has room; never waits.
void read_available() noexcept {
    while (!keyboard.input_ended && keyboard.length < buffer_size) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        const ssize_t count = read(STDIN_FILENO, keyboard.bytes + keyboard.length, buffer_size - keyboard.length);
        if (count > 0) {
            keyboard.length += static_cast<std::size_t>(count);
        } else if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else {
            keyboard.input_ended = true;  // end of input, or the terminal is gone
        }
    }
}

void drop_front(std::size_t count) noexcept {
    keyboard.length -= count;
    std::memmove(keyboard.bytes, keyboard.bytes + count, keyboard.length);
    keyboard.fragment_waits = false;
}

// Decodes keys from what has arrived until one is found; true when there is one.
// Whatever is no key is dropped on the way.
bool decide_key() noexcept {
    if (keyboard.key_decided) return true;
    for (;;) {
        read_available();  // all that is there before deciding: a lone ESC needs it
        const bool final = keyboard.input_ended ||
                           (keyboard.fragment_waits && now_ms() >= keyboard.fragment_deadline_ms);
        const DecodedKey front =
            decode_key({keyboard.bytes, keyboard.length}, final, keyboard.facts, keyboard.within);
        if (front.status == DecodeStatus::need_more) {
            const bool waiting_for_rest = keyboard.length > 0 || keyboard.within != Within::nothing;
            if (waiting_for_rest && !keyboard.fragment_waits) {
                keyboard.fragment_waits = true;
                keyboard.fragment_deadline_ms = now_ms() + fragment_wait_ms;
            }
            return false;
        }
        drop_front(front.used);
        keyboard.within = front.within;
        if (front.status == DecodeStatus::key) {
            keyboard.decided = front.key;
            keyboard.key_decided = true;
            return true;
        }
    }
}

// An ESC that ends what has arrived on a terminal: the Esc key, or Alt with a key whose rest
// is on its way. Either way a key, which next_key tells within the fragment's time.
bool lone_escape_waits() noexcept {
    return keyboard.facts.escape_is_alt && keyboard.within == Within::nothing && keyboard.length == 1 &&
           keyboard.bytes[0] == 0x1b;
}

}  // namespace

// At the end of input there is always something to read: the failed read that says so.
bool key_ready() noexcept {
    start();
    return decide_key() || keyboard.input_ended || lone_escape_waits();
}

KeyPress next_key() noexcept {
    start();
    for (;;) {
        if (decide_key()) {
            keyboard.key_decided = false;
            return keyboard.decided;
        }
        if (keyboard.input_ended) return failed_read;
        // Wait for more input, or for the deadline of a fragment at the front.
        int timeout = -1;
        if (keyboard.fragment_waits) {
            const long long left = keyboard.fragment_deadline_ms - now_ms();
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, timeout) < 0 && errno != EINTR) return failed_read;
    }
}

bool input_ended() noexcept { return keyboard.input_ended && !decide_key(); }

void restore_terminal() noexcept {
    if (!keyboard.started) return;
    keyboard.started = false;
    leave_raw_mode();
}

}  // namespace console::platform::posix
