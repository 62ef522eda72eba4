/*
 * Stands in for the real terminal through a table of plain functions that the fixture installs in
 * the console. A test fills the script with reset; next_key and pause_ms move `next` through it,
 * while write appends to `written`. This state is shared by the whole test program, so each test
 * starts with a reset. The console has to be flushed before output() is judged, since bytes it
 * still holds have not reached write.
 */
#include "tests/support/fake_terminal.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console/console.h"
#include "console/output.h"
#include "console/platform/terminal.h"

namespace fake_terminal {
namespace {

using console::platform::KeyPress;

std::vector<int> script;
std::size_t next = 0;
std::string written;
std::size_t last_write_at = 0;
int write_count = 0;
int restore_count = 0;
int sleep_total = 0;
int pause_count = 0;
int reads_past_end = 0;
unsigned changes = 0;
console::platform::Size size{25, 80};

bool waits(int entry) noexcept { return entry == later || entry == screen_change; }

bool key_ready() noexcept { return next < script.size() && !waits(script[next]); }

bool input_ended() noexcept { return next < script.size() && script[next] == ended; }

KeyPress next_key() noexcept {
    while (next < script.size() && waits(script[next])) {  // a blocking read waits it out
        if (script[next++] == screen_change) ++changes;
    }
    // `ended` is not stepped over, so each later read finds it again and fails, whereas `failed`
    // is consumed below and spoils one read only.
    if (input_ended()) return console::platform::failed_read;
    if (next >= script.size()) {
        // A real read would wait for ever here; a test that gets here has a script too short.
        if (++reads_past_end > 10000) {
            std::fputs("fake terminal: the key script ran out\n", stderr);
            std::abort();
        }
        return console::platform::failed_read;
    }
    const int value = script[next++];
    if (value == failed) return console::platform::failed_read;
    // A script of {0, 72} gives the KeyPress {0, 72} in one read, and 65 gives {-1, 65}. A prefix
    // with nothing after it comes back as a character.
    if ((value == 0 || value == 224) && next < script.size()) return {value, script[next++]};
    return {-1, value};
}

void restore_settings() noexcept { ++restore_count; }

void write(const char* bytes, std::size_t count) noexcept {
    last_write_at = written.size();
    written.append(bytes, count);
    ++write_count;
}

void pause_ms(int milliseconds) noexcept {
    sleep_total += milliseconds;
    ++pause_count;
    if (next < script.size() && waits(script[next])) {  // one marker lasts one pause
        if (script[next++] == screen_change) ++changes;
    }
}

console::platform::Size terminal_size() noexcept { return size; }
bool erases_in_colour = true;
bool back_colour_erase() noexcept { return erases_in_colour; }
unsigned screen_changes() noexcept { return changes; }

constexpr console::platform::Terminal scripted{key_ready,   next_key,         write,          pause_ms,
                                               input_ended, restore_settings, terminal_size, screen_changes,
                                               back_colour_erase};

}  // namespace

void reset(std::initializer_list<int> entries) { reset(std::vector<int>(entries)); }

void reset(const std::vector<int>& entries) {
    script = entries;
    next = 0;
    written.clear();
    // Goes back to 0 together with the cleared text, or last_write() would ask substr for a start
    // past the end, which throws.
    last_write_at = 0;
    write_count = 0;
    restore_count = 0;
    sleep_total = 0;
    pause_count = 0;
    reads_past_end = 0;
    size = {25, 80};
    erases_in_colour = true;
}

void reset(const std::string& characters) {
    reset(std::vector<int>{});
    // Through unsigned char, 0x81 becomes 129. Where char is signed it would be -127, and 0xFF
    // would be -1, the value of `failed`.
    for (const char c : characters) script.push_back(static_cast<unsigned char>(c));
}

std::string output() { return written; }
int writes() { return write_count; }
std::string last_write() { return written.substr(last_write_at); }
int restores() { return restore_count; }
int slept_ms() { return sleep_total; }
int pauses() { return pause_count; }
std::size_t keys_left() { return script.size() - next; }
void set_size(int rows, int columns) { size = {rows, columns}; }
void set_back_colour_erase(bool on) { erases_in_colour = on; }

const console::platform::Terminal& terminal() { return scripted; }

}  // namespace fake_terminal

void WithFakeTerminal::SetUp() {
    console::detail::flush();  // whatever an earlier test left goes to the real screen
    console::platform::install_terminal(&fake_terminal::terminal());
    // With an empty script the loop below can find only a key the console itself holds; the second
    // reset forgets what the draining left in the counters.
    fake_terminal::reset();
    while (console::key_available() != 0) console::read_key();  // no scan code held back
    fake_terminal::reset();
}

void WithFakeTerminal::TearDown() {
    // Flushed while the fake is still installed, so leftover bytes end in its capture and not on
    // the real screen.
    console::detail::flush();
    console::platform::install_terminal(nullptr);
}
