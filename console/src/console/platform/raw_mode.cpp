#include "console/platform/raw_mode.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/platform/key_modes.h"
#include "console/platform/posix.h"
#include "console/platform/screen_posix.h"

namespace console::platform::posix {
namespace {

termios found_mode{};  // the terminal's settings as the program found them
termios raw_mode{};    // the same with echo and line editing off

// Raw mode belongs on: the keyboard is in use and the program has not ended.
volatile std::sig_atomic_t raw_wanted = 0;
// Raw mode may be in force: the found settings have to be put back.
volatile std::sig_atomic_t raw_in_force = 0;
// Standard output is a terminal that takes control sequences: its attributes are reset with
// the settings.
volatile std::sig_atomic_t reset_attributes = 0;

// Every signal whose default action ends the process, the real-time signals aside.
constexpr int ending_signals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,
    SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// Everything below is called from signal handlers too: only async-signal-safe calls.

void set_mode(const termios& mode) noexcept {
    while (tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0 && errno == EINTR) {
    }
}

// A process in the background that sets the terminal gets SIGTTOU and stops, which would
// keep it from ending; with SIGTTOU blocked the call goes through instead.
void put_back_found_mode() noexcept {
    if (raw_in_force == 0) return;
    sigset_t stop_on_output, before;
    sigemptyset(&stop_on_output);
    sigaddset(&stop_on_output, SIGTTOU);
    sigprocmask(SIG_BLOCK, &stop_on_output, &before);
    reset_key_modes();
    // The shell gets the terminal's own colours, not the last the program set.
    if (reset_attributes != 0) write_all(STDOUT_FILENO, "\x1b[0m", 4);
    set_mode(found_mode);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    raw_in_force = 0;
}

// Only in the foreground: a background process that sets the terminal is stopped.
void reenter_raw_mode() noexcept {
    if (raw_wanted == 0 || tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
    raw_in_force = 1;
    set_mode(raw_mode);
    set_key_modes();
}

// Our handlers run with every other signal blocked: no stop, continue or second ending in
// the middle of one.
void set_handler(int signal_number, void (*handler)(int), int flags) noexcept {
    struct sigaction action {};
    action.sa_handler = handler;
    if (handler == SIG_DFL) {
        sigemptyset(&action.sa_mask);
    } else {
        sigfillset(&action.sa_mask);
    }
    action.sa_flags = flags;
    sigaction(signal_number, &action, nullptr);
}

// Continued in the foreground: the full screen again, and a screen change, since the shell
// may have written over what the program drew.
void back_in_foreground() noexcept {
    if (tcgetpgrp(STDOUT_FILENO) != getpgrp()) return;
    show_full_screen_again();
    note_screen_change();
}

void on_ending_signal(int signal_number) {
    const int saved_errno = errno;
    hide_full_screen();
    raw_wanted = 0;
    put_back_found_mode();
    // Ends the program by the same signal, as its parent expects (exit status, core dump):
    // the signal is blocked while this handler runs and takes its default effect as soon as
    // the handler returns. A fault (SIGSEGV and the like) happens again on return, now with
    // its default effect.
    set_handler(signal_number, SIG_DFL, 0);
    raise(signal_number);
    errno = saved_errno;
}

void on_stop_signal(int);

void on_continue_signal(int) {
    const int saved_errno = errno;
    reenter_raw_mode();
    back_in_foreground();
    errno = saved_errno;
}

// The terminal's size changed: counted, for the program to draw again.
void on_size_signal(int) {
    const int saved_errno = errno;
    note_screen_change();
    errno = saved_errno;
}

// Ctrl+Z: leave the shell a terminal in its own settings, then stop for real.
void on_stop_signal(int) {
    const int saved_errno = errno;
    hide_full_screen();
    put_back_found_mode();
    set_handler(SIGTSTP, SIG_DFL, 0);
    raise(SIGTSTP);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the process stops here until continued
    // Continued, or never stopped (an orphaned process group ignores stops from the terminal).
    set_handler(SIGTSTP, on_stop_signal, SA_RESTART);
    reenter_raw_mode();
    back_in_foreground();
    errno = saved_errno;
}

bool has_default_handling(int signal_number) noexcept {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0) return false;
    return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
}

void restore_at_exit() noexcept {
    raw_wanted = 0;
    put_back_found_mode();
}

void watch_ending_signal(int signal_number) noexcept {
    if (has_default_handling(signal_number)) set_handler(signal_number, on_ending_signal, 0);
}

}  // namespace

void watch_ways_out() noexcept {
    static bool watching = false;
    if (watching) return;
    watching = true;
    std::atexit(restore_at_exit);
    for (const int s : ending_signals) watch_ending_signal(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) watch_ending_signal(s);
    if (has_default_handling(SIGTSTP)) set_handler(SIGTSTP, on_stop_signal, SA_RESTART);
    if (has_default_handling(SIGCONT)) set_handler(SIGCONT, on_continue_signal, SA_RESTART);
    if (has_default_handling(SIGWINCH)) set_handler(SIGWINCH, on_size_signal, SA_RESTART);
}

KeyboardMode start_raw_mode() noexcept {
    // Raw mode is not wanted here, so no handler reads the two settings while they change.
    if (isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &found_mode) != 0) return {false, -1};

    raw_mode = found_mode;
    // Enter arrives as 13 and Ctrl+S, Ctrl+Q as keys; bytes keep all 8 bits.
    raw_mode.c_iflag &= ~tcflag_t{ICRNL | INLCR | IGNCR | IXON | ISTRIP};
    // No echo, no line editing. ISIG stays, so Ctrl+C and Ctrl+Z still signal.
    raw_mode.c_lflag &= ~tcflag_t{ECHO | ICANON | IEXTEN};
    raw_mode.c_cc[VMIN] = 1;
    raw_mode.c_cc[VTIME] = 0;

    watch_ways_out();
    const char* term = std::getenv("TERM");
    const bool dumb = term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
    reset_attributes = isatty(STDOUT_FILENO) == 1 && !dumb ? 1 : 0;
    raw_wanted = 1;
    raw_in_force = 1;
    set_mode(raw_mode);
    prepare_key_modes();
    set_key_modes();

    const cc_t erase = found_mode.c_cc[VERASE];
    return {true, erase == _POSIX_VDISABLE ? -1 : static_cast<int>(erase)};
}

void leave_raw_mode() noexcept {
    raw_wanted = 0;
    put_back_found_mode();
}

}  // namespace console::platform::posix
