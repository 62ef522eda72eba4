// Key codes as the interactive elements compare them.
#pragma once

namespace console::detail {

// What read_key_code gives once the input has ended: no key can come any more.
inline constexpr int input_ended_code = -1000;

// Reads one key: its character code, or EXTENDED_KEY_BASE plus the scan code of an
// extended key (both prefixes, 0 and 224, alike); -1 for a failed read.
int read_key_code() noexcept;

}  // namespace console::detail
