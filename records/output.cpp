#include "records/output.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "console/platform/posix.h"

namespace records {
namespace {

constexpr std::size_t BUFFER_SIZE = std::size_t{256} * 1024;

}  // namespace

Charset locale_charset() noexcept { return console::platform::posix::user_charset(); }

int terminal_columns(int fd) noexcept {
    winsize size{};
    if (::isatty(fd) != 1 || ::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

Output::Output(int fd, Charset charset)
    : fd_(fd), charset_(charset), terminal_(::isatty(fd) == 1), buffer_(BUFFER_SIZE) {}

Output::~Output() { flush(); }

void Output::reserve(std::size_t bytes) {
    if (buffer_.size() - used_ < bytes) flush();
    if (buffer_.size() < bytes) buffer_.resize(bytes);
}

void Output::text(std::string_view cp850) {
    // At most three bytes of UTF-8 for each byte of the code page.
    const std::size_t most = charset_ == Charset::utf8 ? 3 * cp850.size() : cp850.size();
    reserve(most);
    used_ += console::detail::cp850_to(charset_, cp850, buffer_.data() + used_);
}

bool Output::flush() {
    const std::size_t used = std::exchange(used_, 0);
    // After a failure nothing more is written: the output would have a hole.
    if (error_ == 0 && used > 0) {
        errno = 0;  // a write of no bytes fails without one
        if (!console::platform::posix::write_all(fd_, buffer_.data(), used)) error_ = errno != 0 ? errno : EIO;
    }
    return error_ == 0;
}

}  // namespace records
