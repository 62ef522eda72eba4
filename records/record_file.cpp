#include "records/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "converter/file_io.h"
#include "converter/reasons.h"
#include "records/show.h"

namespace records {

namespace {

// The sentences are code page 850, like everything the program says.
constexpr const char* OPEN_FAILED = " konnte nicht ge\x94" "ffnet werden";
constexpr const char* NOT_REGULAR = " ist keine gew\x94hnliche Datei";
constexpr const char* READ_FAILED = " konnte nicht gelesen werden";
constexpr const char* SHRANK = " wurde beim Lesen k\x81rzer";

std::string with_reason(const std::string& name, const char* what, int error) {
    return name + what + ": " + converter::reason(error);
}

// A name that could not be looked at or opened, after errno.
bool not_opened(const std::string& name, Problem& problem) {
    problem.missing = errno == ENOENT;
    problem.message = problem.missing ? name + " gibt es nicht" : with_reason(name, OPEN_FAILED, errno);
    return false;
}

}  // namespace

RecordFile::~RecordFile() {
    if (fd_ >= 0) ::close(fd_);  // only read: nothing to lose when closing fails
}

bool RecordFile::open(const std::string& path, Problem& problem) {
    problem = {};
    name_ = shown_name(path);
    // Anything but a regular file is refused before it is opened: opening a device can act
    // on it (a tape rewinds, a watchdog starts, a terminal becomes the controlling one).
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) return not_opened(name_, problem);
    if (!S_ISREG(named.st_mode)) {
        problem.message = name_ + NOT_REGULAR;
        return false;
    }
    // The name may lead elsewhere by the time of the open: O_NONBLOCK and O_NOCTTY keep a FIFO
    // or a terminal put there meanwhile from blocking or taking over, and the file opened must
    // be the one looked at. The flag is cleared again for the regular file.
    fd_ = converter::sys::open_retry(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return not_opened(name_, problem);
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        problem.message = with_reason(name_, OPEN_FAILED, errno);
        return false;
    }
    if (!S_ISREG(status.st_mode) || status.st_dev != named.st_dev || status.st_ino != named.st_ino) {
        problem.message = name_ + NOT_REGULAR;
        return false;
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        problem.message = with_reason(name_, OPEN_FAILED, errno);
        return false;
    }
    size_ = static_cast<std::int64_t>(status.st_size);
    return true;
}

bool RecordFile::read(void* data, std::size_t size, std::int64_t offset, Problem& problem) const {
    const std::int64_t got = converter::sys::read_full(fd_, data, size, offset);
    if (got < 0) {
        problem.message = with_reason(name_, READ_FAILED, errno);
        return false;
    }
    if (got < static_cast<std::int64_t>(size)) {
        problem.message = name_ + SHRANK;
        return false;
    }
    return true;
}

RecordStream::RecordStream(const RecordFile& file, std::size_t record_size, std::int64_t first_record)
    : file_(file), record_size_(record_size),
      records_(file.size() / static_cast<std::int64_t>(record_size)),
      next_(std::clamp<std::int64_t>(first_record, 0, records_)),
      // A chunk at most, and no more than the records from the first one on need.
      buffer_(static_cast<std::size_t>(std::min<std::int64_t>(CHUNK_RECORDS, records_ - next_)) * record_size) {}

std::int64_t RecordStream::next(Problem& problem) {
    const std::int64_t count = std::min<std::int64_t>(records_ - next_, CHUNK_RECORDS);
    if (count == 0) return 0;
    const std::int64_t record_size = static_cast<std::int64_t>(record_size_);
    if (!file_.read(buffer_.data(), static_cast<std::size_t>(count * record_size), next_ * record_size, problem)) {
        return -1;
    }
    first_ = next_;
    next_ += count;
    return count;
}

}  // namespace records
