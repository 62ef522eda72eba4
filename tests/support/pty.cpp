#include "tests/support/pty.h"

#include "tests/support/child.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <utility>

namespace pty {
namespace {

// forkpty on a terminal of 80 by 25 with the line discipline's usual settings.
pid_t fork_on_terminal(int& master) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    return forkpty(&master, nullptr, nullptr, &size);
}

// In the child: every signal as a program started from an interactive shell finds it,
// whatever the test runner inherited (a runner started in the background, or under nohup,
// ignores SIGINT, SIGQUIT or SIGHUP, and ignored signals stay ignored across exec).
void default_signals() {
    for (int s = 1; s < NSIG; ++s) {
        if (s != SIGKILL && s != SIGSTOP) signal(s, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

int remaining_ms(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

Child::Child(Child&& other) noexcept
    : master_(std::exchange(other.master_, -1)), pid_(std::exchange(other.pid_, -1)),
      output_pipe_(std::exchange(other.output_pipe_, -1)), reaped_(other.reaped_),
      output_(std::move(other.output_)) {}

Child::~Child() {
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    hang_up();
    close_output();
}

void Child::hang_up() {
    if (master_ >= 0) close(std::exchange(master_, -1));
}

bool Child::resize(int columns, int rows) const {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    return master_ >= 0 && ioctl(master_, TIOCSWINSZ, &size) == 0;
}

void Child::close_output() {
    if (output_pipe_ >= 0) close(std::exchange(output_pipe_, -1));
}

bool Child::send(std::string_view bytes) const {
    while (!bytes.empty()) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool Child::read_some(int timeout_ms) {
    const int from = output_pipe_ >= 0 ? output_pipe_ : master_;
    if (from < 0) return false;
    pollfd ready{from, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) <= 0) return false;
    char chunk[4096];
    const ssize_t n = ::read(from, chunk, sizeof chunk);
    if (n <= 0) return false;  // EIO once the child has closed the terminal
    output_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

std::string Child::read_until(std::string_view needle, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (output_.find(needle) == std::string::npos) {
        const int left = remaining_ms(deadline);
        if (left == 0 || !read_some(left)) break;
    }
    return output_;
}

std::string Child::read_to_end(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (read_some(remaining_ms(deadline))) {
    }
    return output_;
}

std::string Child::take() { return std::exchange(output_, {}); }

termios Child::settings() const {
    termios mode{};
    tcgetattr(master_, &mode);
    return mode;
}

int Child::wait(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            // What it wrote last may still wait in the terminal or the pipe: read up to the end
            // (the terminal closes, the pipe's last writer is gone), so that nothing written
            // before the end is missing from what the test judges.
            while (read_some(std::max(remaining_ms(deadline), 1000))) {
            }
            return status;
        }
        if (done < 0 || remaining_ms(deadline) == 0) return -1;
        // Keep the output drained so that a child writing output never blocks on it.
        if (!read_some(10)) usleep(1000);
    }
}

Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
            const std::string& directory) {
    int master = -1;
    const pid_t pid = fork_on_terminal(master);
    if (pid < 0) return {};
    if (pid == 0) {
        default_signals();
        child::exec(argv, extra_env, directory);
    }
    return {master, pid};
}

Child spawn_with_output_pipe(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                             bool ignore_hangup) {
    int output[2];
    if (pipe(output) != 0) return {};
    int master = -1;
    const pid_t pid = fork_on_terminal(master);
    if (pid == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        default_signals();
        if (ignore_hangup) signal(SIGHUP, SIG_IGN);  // stays ignored across exec
        child::exec(argv, extra_env, {});
    }
    close(output[1]);
    if (pid < 0) {
        close(output[0]);
        return {};
    }
    return {master, pid, output[0]};
}

}  // namespace pty
