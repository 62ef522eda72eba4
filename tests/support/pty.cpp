#include "tests/support/pty.h"

#include "tests/support/child.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <utility>

namespace pty {
namespace {

int remaining_ms(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

Child::Child(Child&& other) noexcept
    : master_(std::exchange(other.master_, -1)), pid_(std::exchange(other.pid_, -1)),
      reaped_(other.reaped_), output_(std::move(other.output_)) {}

Child::~Child() {
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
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
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) <= 0) return false;
    char chunk[4096];
    const ssize_t n = ::read(master_, chunk, sizeof chunk);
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
            return status;
        }
        if (done < 0 || remaining_ms(deadline) == 0) return -1;
        // Keep the terminal drained so that a child writing output never blocks on it.
        if (!read_some(10)) usleep(1000);
    }
}

Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
            const std::string& directory) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return {};
    if (pid == 0) child::exec(argv, extra_env, directory);
    return {master, pid};
}

}  // namespace pty
