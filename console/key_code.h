// Key codes as the interactive elements compare them.
#pragma once

namespace console::detail {

// Reads one key: its character code, or EXTENDED_KEY_BASE plus the scan code of an
// extended key (both prefixes, 0 and 224, alike).
int read_key_code() noexcept;

}  // namespace console::detail
