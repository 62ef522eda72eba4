// Reads keys with the toolkit from its standard input and prints what it gets, for the
// terminal tests. Every line it prints ends with "\n"; each key value is a line "v=<value>".
//
//   key_driver [--hold] read       every read_key value, until q (returns from main), ! (ends
//                                  by exit(3)), @ (ends by abort()) or a failed read
//   key_driver [--hold] poll       the same, but polls key_available every 10 ms as the
//                                  toolkit's interactive elements do
//   key_driver [--hold] wait       one wait_key result
//   key_driver [--hold] ask        one ask_yes_no result
//   key_driver [--hold] line       one read_key value, then restore_terminal() and "restored",
//                                  a line read with fgets ("line=<text>"), one more key value
//   key_driver [--hold] handled    as read, in a program with a SIGTERM handler of its own,
//                                  which prints "handled" for each SIGTERM
//   key_driver [--hold] job MODE   runs "key_driver MODE" as a job under a minimal job-control
//                                  shell: when the job stops it takes the terminal back and
//                                  prints "stopped", continues the job in the foreground after
//                                  a line of input, and prints "job ended <status>" at its end.
//                                  On SIGUSR2 it takes the terminal back from the running job,
//                                  which goes on in the background, and prints "background <pid>".
//
// --hold prints "hold" and waits for SIGUSR1 before anything touches the terminal, so that a
// test can read the terminal's settings as they were found. "ready" follows once the
// keyboard is in use.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/console.h"

namespace {

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

void say(const char* format, ...) {
    char line[128];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (length > 0) {
        const std::size_t size = static_cast<std::size_t>(length) < sizeof line ? static_cast<std::size_t>(length) : sizeof line - 1;
        if (write(STDOUT_FILENO, line, size) < 0) std::_Exit(125);
    }
}

volatile sig_atomic_t released = 0;
extern "C" void on_release(int) { released = 1; }

void hold() {
    sigset_t release, before;
    sigemptyset(&release);
    sigaddset(&release, SIGUSR1);
    sigprocmask(SIG_BLOCK, &release, &before);
    struct sigaction action {};
    action.sa_handler = on_release;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, nullptr);
    say("hold\n");
    while (released == 0) sigsuspend(&before);
    signal(SIGUSR1, SIG_DFL);  // as the toolkit finds it in a program of its own
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Prints every value read; the exit status is 0 after q and 1 after a failed read.
int read_keys(bool polling) {
    console::key_available();  // the first use of the keyboard
    say("ready\n");
    bool scan_code_next = false;  // a scan code may equal the code of q or !
    for (;;) {
        while (polling && console::key_available() == 0) usleep(10'000);
        const int value = console::read_key();
        say("v=%d\n", value);
        if (value < 0) return 1;
        if (!scan_code_next && value == 'q') return 0;
        if (!scan_code_next && value == '!') std::exit(3);
        if (!scan_code_next && value == '@') std::abort();
        scan_code_next = !scan_code_next && (value == 0 || value == 224);
    }
}

// A key, a line read with stdio on the terminal handed back, and a key in raw mode again.
int read_line_between_keys() {
    console::key_available();
    say("ready\n");
    say("v=%d\n", console::read_key());
    console::restore_terminal();
    say("restored\n");
    char line[64] = {};
    if (std::fgets(line, sizeof line, stdin) == nullptr) return 1;
    line[std::strcspn(line, "\n")] = '\0';
    say("line=%s\n", line);
    say("v=%d\n", console::read_key());
    return 0;
}

volatile sig_atomic_t terminated = 0;
extern "C" void on_terminate(int) { terminated = 1; }

// The program's own SIGTERM handler, set before the toolkit's first use of the keyboard.
int read_keys_handling_sigterm() {
    struct sigaction action {};
    action.sa_handler = on_terminate;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    console::key_available();
    say("ready\n");
    for (;;) {
        while (console::key_available() == 0) {
            if (terminated != 0) {
                terminated = 0;
                say("handled\n");
            }
            usleep(10'000);
        }
        const int value = console::read_key();
        say("v=%d\n", value);
        if (value < 0 || value == 'q') return value < 0 ? 1 : 0;
    }
}

int run_mode(std::string_view mode) {
    if (mode == "read") return read_keys(false);
    if (mode == "handled") return read_keys_handling_sigterm();
    if (mode == "poll") return read_keys(true);
    if (mode == "line") return read_line_between_keys();
    if (mode == "wait" || mode == "ask") {
        console::key_available();
        say("ready\n");
        say("v=%d\n", mode == "wait" ? console::wait_key() : console::ask_yes_no());
        return 0;
    }
    say("unknown mode\n");
    return 2;
}

volatile sig_atomic_t to_background = 0;
extern "C" void on_to_background(int) { to_background = 1; }

// A shell's job control, reduced to what the tests need.
int run_job(const char* self, const char* mode) {
    signal(SIGTTOU, SIG_IGN);  // lets the shell hand the terminal over while in the background
    struct sigaction action {};
    action.sa_handler = on_to_background;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR2, &action, nullptr);  // no SA_RESTART: it interrupts the wait
    const pid_t job = fork();
    if (job < 0) return 2;
    if (job == 0) {
        setpgid(0, 0);
        while (tcgetpgrp(STDIN_FILENO) != getpgrp()) usleep(1000);
        signal(SIGTTOU, SIG_DFL);
        execl(self, self, mode, static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(job, job);
    tcsetpgrp(STDIN_FILENO, job);
    for (;;) {
        int status = 0;
        if (waitpid(job, &status, WUNTRACED) < 0) {
            if (errno != EINTR || to_background == 0) return 2;
            to_background = 0;
            tcsetpgrp(STDIN_FILENO, getpgrp());
            say("background %d\n", static_cast<int>(job));
            continue;
        }
        tcsetpgrp(STDIN_FILENO, getpgrp());
        if (WIFSTOPPED(status)) {
            say("stopped\n");
            char c = 0;
            while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
            }
            tcsetpgrp(STDIN_FILENO, job);
            kill(-job, SIGCONT);
            continue;
        }
        say("job ended %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        return 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT is among the tests
    int next = 1;
    if (next < argc && std::strcmp(argv[next], "--hold") == 0) {
        hold();
        ++next;
    }
    if (next + 1 < argc && std::strcmp(argv[next], "job") == 0) return run_job(argv[0], argv[next + 1]);
    if (next < argc) return run_mode(argv[next]);
    say("usage: key_driver [--hold] read|poll|wait|ask|line|handled|job MODE\n");
    return 2;
}
