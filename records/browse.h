// `browse`: a full-screen viewer of a file's records, built with the console toolkit.
#pragma once

#include <array>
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

    // The first record after record `after` (0 for the start), wrapping round to `after`
    // itself last, whose first or second text contains `text` (code page 850), upper and
    // lower case alike by the toolkit's rule (to_upper_de: a-z and the umlauts). Its
    // number from 1, or 0 when no record has it or `text` is empty.
    int find(const std::string& text, int after) const;

private:
    // Each byte as the search compares it: to_upper_de's upper case.
    static const std::array<char, 256>& search_fold();

    std::unique_ptr<char[]> texts_;  // every byte written by format_entry: left uninitialised
    std::vector<const char*> table_;
    // Both texts of every record whole, folded, each followed by a line feed; record i (from
    // 0) begins at search_starts_[i], and search_starts_[count] is the end.
    std::unique_ptr<char[]> search_texts_;
    std::vector<std::size_t> search_starts_;
};

// One record's entry (WIDTH characters and a zero byte) into `entry`.
void format_entry(char* entry, const char* record);

// Exit statuses of browse.
inline constexpr int BROWSED = 0;
inline constexpr int BROWSE_FAILED = 2;

// Shows the file until the user ends with Esc (or F10 in a record's panel). Reads the file
// and changes nothing.
int browse_file(const std::string& path, Output& errors);

}  // namespace records
