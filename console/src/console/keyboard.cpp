#include "console/console.h"
#include "console/key_code.h"
#include "console/output.h"
#include "console/platform/terminal.h"
#include "console/redraw.h"

namespace console {

int exit_key = 0;

namespace {

// The scan code of an extended key whose prefix read_key has already returned.
int held_scan_code = 0;
bool scan_code_held = false;

constexpr int refused_key_pause_ms = 20;

bool is_prefix(int value) { return value == 0 || value == 224; }

// A failed read because the input has ended: nothing more will come, so no wait goes on.
bool input_has_ended(int value) { return value < 0 && platform::terminal().input_ended(); }

}  // namespace

int key_available() { return scan_code_held || platform::terminal().key_ready() ? 1 : 0; }

int read_key() {
    if (scan_code_held) {
        scan_code_held = false;
        return held_scan_code;
    }
    detail::flush();  // a prompt drawn before the wait is on the screen during it
    const platform::KeyPress key = platform::terminal().next_key();
    if (key.code < 0) return -1;
    if (key.prefix >= 0) {
        held_scan_code = key.code;
        scan_code_held = true;
        return key.prefix;
    }
    return key.code;
}

int wait_key() {
    for (;;) {
        const int value = read_key();
        if (is_prefix(value)) return read_key();  // the bare scan code
        if (value > 0) return value;
        if (input_has_ended(value)) return KEY_ESC;
        platform::terminal().pause_ms(refused_key_pause_ms);  // the read failed: try again
    }
}

namespace {

// The answer a key value gives, 0 when the key is refused; an extended key's scan code is
// its answer whatever it is.
int answer_to(int value) {
    if (is_prefix(value)) return read_key();  // any extended key answers with its scan code
    if (value == 'J' || value == 'j') return 1;
    if (value == 'N' || value == 'n' || value == KEY_ESC || input_has_ended(value)) return -1;
    return 0;
}

void refuse() {
    detail::put('\a');
    detail::flush();
    platform::terminal().pause_ms(refused_key_pause_ms);
}

}  // namespace

int ask_yes_no() {
    for (;;) {
        const int value = read_key();
        if (const int answer = answer_to(value); answer != 0 || is_prefix(value)) return answer;
        refuse();
    }
}

int ask_yes_no(const QuestionOptions& options) {
    if (!options.end_on_redraw) return ask_yes_no();
    detail::ScreenWatch screen;
    detail::flush();  // the question is on the screen during the wait
    for (;;) {
        if (key_available() == 0) {
            if (screen.changed()) return EXIT_REDRAW;
            platform::terminal().pause_ms(refused_key_pause_ms);
            continue;
        }
        const int value = read_key();
        if (value == detail::redraw_key) return EXIT_REDRAW;
        if (const int answer = answer_to(value); answer != 0 || is_prefix(value)) return answer;
        refuse();
    }
}

void restore_terminal() {
    detail::flush();  // what the program drew is on the screen before anything else is
    leave_full_screen();
    platform::terminal().restore_settings();
}

int detail::read_key_code() noexcept {
    const int value = read_key();
    if (input_has_ended(value)) return input_ended_code;
    return is_prefix(value) ? EXTENDED_KEY_BASE + read_key() : value;
}

}  // namespace console
