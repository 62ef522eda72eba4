// A deterministic sample of the Vorka data file in layout 04: customer records with German
// names, streets and towns in code page 850. Record i is always the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "converter/records.h"

namespace sample {

// Record number `index` (counted from 0). Like a file written by an application that reuses
// its record buffer, the bytes behind a text's terminator hold the end of another text.
converter::Layout04Record record(std::uint64_t index) noexcept;

// Writes `count` records starting at record `first` to `out`.
void records(std::uint64_t first, std::size_t count, converter::Layout04Record* out) noexcept;

}  // namespace sample
