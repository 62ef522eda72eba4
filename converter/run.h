// The run of a program that rewrites the data file record by record into a new file under the
// same name and keeps the old file as the backup: the converter (layout 04 to 05, backup
// VORKA.SIK) is one such program. A program gives the run its names (data_file_name,
// backup_file_name, temp_file_name) and a RecordTransform; the run does the rest in this
// order:
//
//   lock the directory, find the data file (a trusted link followed), open it, start the
//   change guard; the program's verdict on the data file; remove leftovers of an earlier run;
//   the temporary file with the data file's rights; the backup under its staged name; every
//   record through the program's transform, chunk by chunk, into the temporary file; the
//   backup's bytes and the temporary file synced; the backup takes its name; the directory
//   synced; the temporary file renamed over the data file; the directory synced again.
//
// The data file is never changed: until the rename it is untouched, and every failure before
// it leaves it as it was, the earlier backup under its name, and nothing of the run's own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "converter/names.h"
#include "converter/run_result.h"
#include "converter/writeback.h"

namespace converter {

// What a program's check finds the data file to be.
enum class Verdict {
    rewrite,       // the run goes on and rewrites it
    done_already,  // nothing to do: Outcome::already_converted, the data file left alone
    damaged,       // refused: Outcome::damaged (result.damage says why), the data file left alone
    failed,        // the check could not read it: the result says where (see `fail`)
};

// The largest record a transform may read or write.
inline constexpr std::size_t MAX_RECORD_SIZE = 84;

// A program's part of the run: what it makes of the data file's records. Each function gets
// `context` first. A function that returns false has recorded the failure with `fail`.
struct RecordTransform {
    std::size_t from_size = 0;  // a record's size in the data file
    std::size_t to_size = 0;    // and in the new file
    // The verdict on the data file, open as `fd` and `size` bytes long, read as far as the
    // verdict needs; the run's chunk buffer (`buffer`, `room` bytes, aligned for any record
    // type) is free for it.
    Verdict (*judge)(void* context, int fd, std::int64_t size, unsigned char* buffer, std::size_t room,
                     RunResult& result) = nullptr;
    // Optional: called once, after the backup is made and before the first record, with the
    // data file's size (a program may open what it reads beside the data file here).
    bool (*begin)(void* context, std::int64_t size, RunResult& result) = nullptr;
    // `count` whole records, record `first` (counted from 0) the first of them, from `from`
    // into `to` (count * to_size bytes). Called in file order, a chunk at a time.
    bool (*transform)(void* context, const unsigned char* from, std::size_t count, std::int64_t first,
                      unsigned char* to, RunResult& result) = nullptr;
    // Optional: called once after the last record, also where the data file has no partial
    // record: the bytes the new file ends with behind its last whole record, given the data
    // file's partial record (`partial_size` bytes, fewer than from_size, none for 0). Writes
    // at most `room` bytes into `to` and returns how many. Without it the new file holds whole
    // records only.
    std::size_t (*tail)(void* context, const unsigned char* partial, std::size_t partial_size, unsigned char* to,
                        std::size_t room) = nullptr;
    void* context = nullptr;
};

// The size of the named file in bytes as the file system reports it (a symbolic link is
// followed), or -1 with errno when it cannot be had. Opens and changes nothing.
std::int64_t file_size(const char* name) noexcept;

// Runs the program's rewrite of the data file. Writes nothing to the screen; the caller tells
// the user from the result.
RunResult run_records(const RecordTransform& transform) noexcept;

}  // namespace converter
