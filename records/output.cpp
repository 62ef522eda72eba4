#include "records/output.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "console/console.h"
#include "console/platform/posix.h"

namespace records {
namespace {

constexpr std::size_t BUFFER_SIZE = std::size_t{256} * 1024;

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
    const std::size_t used = std::exchange(used_, 0);
    // After a failure nothing more is written: the output would have a hole.
    if (error_ == 0 && used > 0) {
        errno = 0;  // a write of no bytes fails without one
        if (!console::platform::posix::write_all(fd_, buffer_.data(), used)) error_ = errno != 0 ? errno : EIO;
    }
    return error_ == 0;
}

}  // namespace records
