#include "records/output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console/console.h"
#include "console/platform/posix.h"

namespace records {
namespace {

constexpr std::size_t BUFFER_SIZE = 256 * 1024;

}  // namespace

bool is_utf8_terminal(int fd) noexcept {
    return ::isatty(fd) == 1 && console::platform::posix::user_locale_is_utf8();
}

Output::Output(int fd, bool utf8) : fd_(fd), utf8_(utf8), buffer_(BUFFER_SIZE) {}

Output::~Output() { flush(); }

void Output::reserve(std::size_t bytes) {
    if (buffer_.size() - used_ < bytes) flush();
    if (buffer_.size() < bytes) buffer_.resize(bytes);
}

void Output::text(std::string_view cp850) {
    if (utf8_) {
        append(console::to_utf8(cp850));
    } else {
        append(cp850);
    }
}

void Output::append(std::string_view bytes) {
    reserve(bytes.size());
    used_ += bytes.copy(buffer_.data() + used_, bytes.size());
}

bool Output::flush() {
    const char* data = buffer_.data();
    std::size_t left = used_;
    used_ = 0;
    // After a failure nothing more is written: the output would have a hole.
    while (left > 0 && error_ == 0) {
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{fd_, POLLOUT, 0};  // an output left non-blocking by someone else
            ::poll(&ready, 1, -1);
            continue;
        }
        if (written <= 0) {
            error_ = written < 0 ? errno : EIO;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return error_ == 0;
}

}  // namespace records
