#include "console/console.h"
#include "console/platform/terminal.h"

namespace console {

int exit_key = 0;

namespace {

// The scan code of an extended key whose prefix read_key has already returned.
int held_scan_code = 0;
bool scan_code_held = false;

}  // namespace

int key_available() { return scan_code_held || platform::terminal().key_ready() ? 1 : 0; }

int read_key() {
    if (scan_code_held) {
        scan_code_held = false;
        return held_scan_code;
    }
    const platform::KeyPress key = platform::terminal().next_key();
    if (key.code < 0) return -1;
    if (key.prefix >= 0) {
        held_scan_code = key.code;
        scan_code_held = true;
        return key.prefix;
    }
    return key.code;
}

}  // namespace console
