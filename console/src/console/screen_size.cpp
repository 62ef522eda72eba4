// The terminal's size, screen changes, the program's redraw handler and the full screen.
#include <cstdlib>

#include "console/console.h"
#include "console/output.h"
#include "console/platform/screen_posix.h"
#include "console/platform/terminal.h"
#include "console/redraw.h"

namespace console {
namespace {

RedrawHandler redraw_handler = nullptr;

// The full screen is left at the end of the program, after everything buffered is written
// onto it.
void leave_at_exit() { leave_full_screen(); }

}  // namespace

TerminalSize terminal_size() {
    const platform::Size size = platform::terminal().size();
    return {size.rows, size.columns};
}

unsigned screen_changes() { return platform::terminal().screen_changes(); }

RedrawHandler set_redraw_handler(RedrawHandler handler) {
    const RedrawHandler before = redraw_handler;
    redraw_handler = handler;
    return before;
}

void enter_full_screen() {
    static bool leave_registered = false;
    if (!leave_registered) leave_registered = std::atexit(leave_at_exit) == 0;
    if (platform::posix::full_screen()) return;
    // On before it is written: a signal from here on leaves it (at worst once too often).
    platform::posix::set_full_screen(true);
    detail::put(platform::posix::full_screen_sequence(true));
    detail::flush();
}

void leave_full_screen() {
    detail::flush();  // what was drawn belongs to the full screen
    if (!platform::posix::full_screen()) return;
    // Off only once it is written, so that a signal before then still leaves it.
    detail::put(platform::posix::full_screen_sequence(false));
    detail::flush();
    platform::posix::set_full_screen(false);
}

detail::ScreenWatch::ScreenWatch() noexcept : seen_(platform::terminal().screen_changes()) {}

bool detail::ScreenWatch::changed() noexcept {
    const unsigned now = platform::terminal().screen_changes();
    if (now == seen_) return false;
    seen_ = now;
    return true;
}

void detail::call_redraw_handler() {
    if (redraw_handler != nullptr) redraw_handler();
}

bool detail::full_screen_on() noexcept { return platform::posix::full_screen(); }

}  // namespace console
