// `browse`: a full-screen viewer of a file's records, built with the console toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "records/layout.h"
#include "records/output.h"
#include "records/record_file.h"

namespace records {

// The selection list's entries, one per record: the first text, the second text and both
// values in fixed columns, code page 850, control characters marked. All entries share one
// block of memory, so a file of a million records takes little more than its own size.
class Entries {
public:
    static constexpr std::size_t WIDTH = 76;

    // Reads the whole records of `file` in `layout`. False with `problem` set on a read
    // error, or when the file has more records than the list can count.
    bool load(const RecordFile& file, const FileLayout& layout, Problem& problem);

    // The table for console::list_items: entries at indices 1 to count().
    const char* const* table() const noexcept { return table_.data(); }
    int count() const noexcept { return static_cast<int>(table_.size()) - 1; }

private:
    std::unique_ptr<char[]> texts_;  // every byte written by format_entry: left uninitialised
    std::vector<const char*> table_;
};

// browse's search: the first record after record `after` (0 for the start), wrapping round
// to `after` itself last, whose first or second text contains `text` (code page 850), upper
// and lower case alike by the toolkit's rule (to_upper_de: a-z and the umlauts), and the
// sharp s alike with ss (in either case) both ways. Reads the
// records from the file. Its number from 1; 0 when no record has it or `text` is empty; -1
// with `problem` set when the file cannot be read.
int find_record(const RecordFile& file, const FileLayout& layout, const std::string& text, int after,
                Problem& problem);

// One record's entry (WIDTH characters and a zero byte) into `entry`.
void format_entry(char* entry, const char* record);

// Exit statuses of browse.
inline constexpr int BROWSED = 0;
inline constexpr int BROWSE_FAILED = 2;

// Shows the file until the user ends with Esc (or F10 in a record's panel). Reads the file
// and changes nothing.
int browse_file(const std::string& path, Output& errors);

}  // namespace records
