#include "console/platform/posix.h"

namespace console::platform::posix {

// Placeholder until the terminal's keyboard is read: no key is ever waiting.
bool key_ready() noexcept { return false; }
KeyPress next_key() noexcept { return failed_read; }

}  // namespace console::platform::posix
