// Reading a data file: opened read-only, streamed in chunks of whole records, never changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace records {

// What went wrong, as a sentence in code page 850 for the user ("VORKA.DAT konnte nicht
// gelesen werden: ..."), and whether the file simply does not exist.
struct Problem {
    std::string message;
    bool missing = false;
};

// A regular file opened for reading only. The open never blocks: a FIFO, a directory or a
// device by the name is refused at once, without being opened.
class RecordFile {
public:
    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile();

    // False with `problem` set when the file cannot be opened or is no regular file.
    bool open(const std::string& path, Problem& problem);

    // The path as messages show it (see shown_name).
    const std::string& name() const noexcept { return name_; }
    std::int64_t size() const noexcept { return size_; }

    // Reads `size` bytes at `offset`, carrying on after short reads and interruptions. False
    // with `problem` set when a read fails or the file ends early (it shrank meanwhile).
    bool read(void* data, std::size_t size, std::int64_t offset, Problem& problem) const;

private:
    std::string name_;
    int fd_ = -1;
    std::int64_t size_ = 0;
};

// Whole records of one size, chunk after chunk, from a given record on. Memory stays the
// same for any file size.
class RecordStream {
public:
    static constexpr std::size_t CHUNK_RECORDS = 16384;

    RecordStream(const RecordFile& file, std::size_t record_size, std::int64_t first_record = 0);

    // The next chunk's records (at most CHUNK_RECORDS), 0 at the end of the whole records, or
    // -1 with `problem` set.
    std::int64_t next(Problem& problem);

    // The chunk last read and the number (from 0) of its first record.
    const char* data() const noexcept { return buffer_.data(); }
    std::int64_t first() const noexcept { return first_; }

private:
    const RecordFile& file_;
    std::size_t record_size_;
    std::int64_t records_;  // whole records in the file
    std::int64_t next_;     // the record the next chunk starts with
    std::int64_t first_ = 0;
    std::vector<char> buffer_;
};

}  // namespace records
