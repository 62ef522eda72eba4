// Ctrl+C while the toolkit waits for a key on a pseudo-terminal: the toolkit's handler puts
// the terminal's settings back and the program ends by SIGINT. A program's own functions of
// the same names as the toolkit's handlers neither clash with them nor replace them; they
// stay the program's own (main calls them and sees their effect).
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "console/console.h"

int own_calls = 0;
int own_pipe = -1;  // in the child: where the program's own functions report a call

extern "C" void on_ending_signal(int) {
    ++own_calls;
    if (own_pipe >= 0 && write(own_pipe, "E", 1) < 0) _exit(90);
}
extern "C" void on_stop_signal(int) {
    ++own_calls;
    if (own_pipe >= 0 && write(own_pipe, "S", 1) < 0) _exit(90);
}
extern "C" void on_continue_signal(int) {
    ++own_calls;
    if (own_pipe >= 0 && write(own_pipe, "C", 1) < 0) _exit(90);
}

namespace {

int failures = 0;
void expect(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "own_handler: %s\n", what);
        ++failures;
    }
}

bool echo_on(int terminal) {
    termios mode{};
    return tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & ECHO) != 0 && (mode.c_lflag & ICANON) != 0;
}

}  // namespace

int main() {
    on_ending_signal(0);
    on_stop_signal(0);
    on_continue_signal(0);
    expect(own_calls == 3, "the program's own functions were not called");

    int reports[2];
    if (pipe(reports) != 0) return 2;
    // The test keeps the terminal's side of the program open, so its settings can be read
    // after the program has ended.
    int terminal = -1, program_side = -1;
    if (openpty(&terminal, &program_side, nullptr, nullptr, nullptr) != 0) return 2;
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        close(reports[0]);
        close(terminal);
        own_pipe = reports[1];
        if (setsid() < 0 || ioctl(program_side, TIOCSCTTY, 0) != 0) _exit(4);
        for (int fd = 0; fd <= 2; ++fd) dup2(program_side, fd);
        close(program_side);
        console::put_text("waiting");
        console::read_key();  // raw mode, then the wait that Ctrl+C interrupts
        _exit(3);             // a key arrived instead: the test fails below
    }
    close(reports[1]);

    // Raw mode is in force once echo is off; Ctrl+C goes in from the terminal's side.
    bool raw = false;
    for (int i = 0; i < 500 && !raw; ++i) {
        termios mode{};
        raw = tcgetattr(program_side, &mode) == 0 && (mode.c_lflag & ECHO) == 0;
        if (!raw) usleep(10000);
    }
    expect(raw, "the toolkit never switched the terminal to raw mode");
    if (write(terminal, "\x03", 1) != 1) return 2;

    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 500 && ended == 0; ++i) {
        ended = waitpid(child, &status, WNOHANG);
        if (ended == 0) usleep(10000);
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        expect(false, "the program did not end within 5 s of Ctrl+C");
    } else {
        expect(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT, "the program did not end by SIGINT");
    }
    expect(echo_on(program_side), "the terminal was left without echo or line editing");
    char report = 0;
    expect(read(reports[0], &report, 1) == 0, "a handler of the program ran instead of the toolkit's");
    if (failures == 0) std::printf("own_handler: Ctrl+C restored the terminal; the program's functions stayed its own\n");
    return failures == 0 ? 0 : 1;
}
