// The terminal's size, the signals that say the screen needs drawing again, and the full
// screen (alternate screen, hidden cursor) that has to be left on every way out.
#include "console/platform/screen_posix.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "console/platform/posix.h"
#include "console/platform/raw_mode.h"

namespace console::platform::posix {
namespace {

volatile std::sig_atomic_t changes = 0;          // moves on with each SIGWINCH and SIGCONT
volatile std::sig_atomic_t full_screen_on = 0;   // the program wants the full screen
volatile std::sig_atomic_t full_screen_shown = 0;  // the terminal shows it now

constexpr char enter_sequence[] = "\x1b[?1049h\x1b[?25l";
// The attributes are reset on the shell's screen: not every terminal brings back those it had
// (GNU screen keeps the program's colours for the shell).
constexpr char leave_sequence[] = "\x1b[?25h\x1b[?1049l\x1b[0m";

bool size_of(int fd, Size& size) noexcept {
    winsize window{};
    if (ioctl(fd, TIOCGWINSZ, &window) != 0) return false;
    size = {window.ws_row != 0 ? static_cast<int>(window.ws_row) : 25,
            window.ws_col != 0 ? static_cast<int>(window.ws_col) : 80};
    return true;
}

}  // namespace

Size terminal_size() noexcept {
    Size size{25, 80};
    for (const int fd : {STDOUT_FILENO, STDIN_FILENO, STDERR_FILENO}) {
        if (size_of(fd, size)) break;
    }
    return size;
}

unsigned screen_changes() noexcept {
    watch_ways_out();  // SIGWINCH is watched from the first question on
    return static_cast<unsigned>(changes);
}

void note_screen_change() noexcept { changes = static_cast<std::sig_atomic_t>(static_cast<unsigned>(changes) + 1u); }

const char* full_screen_sequence(bool enter) noexcept { return enter ? enter_sequence : leave_sequence; }

void set_full_screen(bool on) noexcept {
    watch_ways_out();
    full_screen_on = on ? 1 : 0;
    full_screen_shown = full_screen_on;
}

bool full_screen() noexcept { return full_screen_on != 0; }

void hide_full_screen() noexcept {
    if (full_screen_shown == 0) return;
    full_screen_shown = 0;
    write_all(STDOUT_FILENO, leave_sequence, sizeof leave_sequence - 1);
}

void show_full_screen_again() noexcept {
    if (full_screen_on == 0 || full_screen_shown != 0) return;
    full_screen_shown = 1;
    write_all(STDOUT_FILENO, enter_sequence, sizeof enter_sequence - 1);
}

}  // namespace console::platform::posix
