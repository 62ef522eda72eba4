// Keypad-transmit (`ESC [ ? 1 h ESC =`: cursor keys and keypad in application mode, as curses
// asks, so that st and others send a sequence of their own for every key) for every named
// terminal but the Linux console and, where TERM says xterm-compatible (xterm*, and mlterm*, which otherwise sends
// Alt as an 8-bit character), Alt as an ESC prefix (`ESC [ ? 1036 h`).
//
// No terminal can be asked for these modes everywhere (a question nobody answers costs a
// wait, and an answer that comes late lands on the shell's command line), so the way out sets
// the modes terminals start in: numeric keypad, normal cursor keys, no ESC prefix. The
// xterm-compatible ones first save the cursor-key and Alt modes (XTSAVE, `ESC [ ? 1 ; 1036 s`)
// and get them back after the defaults (XTRESTORE, `ESC [ ? 1 ; 1036 r`), so that a user's
// own choice survives there; terminals that know no XTRESTORE are left with the defaults.
// xterm keeps no saved keypad mode, so the keypad is numeric afterwards everywhere.

#include "console/platform/key_modes.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/platform/posix.h"

namespace console::platform::posix {
namespace {

struct Bytes {
    char text[64];
    std::size_t length;

    void append(const char* more) noexcept {
        const std::size_t size = std::strlen(more);
        if (length + size > sizeof text) return;
        std::memcpy(text + length, more, size);
        length += size;
    }
};

Bytes modes_on{};
Bytes modes_off{};
volatile std::sig_atomic_t wanted = 0;    // standard output is a terminal
volatile std::sig_atomic_t in_force = 0;  // the modes may be set: the way out resets them

}  // namespace

void prepare_key_modes() noexcept {
    wanted = 0;
    modes_on = {};
    modes_off = {};
    const char* term = std::getenv("TERM");
    // A terminal without a name or a dumb one gets no sequences; nor does the Linux console,
    // whose keys need no mode and whose keypad in application mode would send its sequences
    // even with NumLock on, so that its digits would arrive as cursor keys.
    if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0 || std::strncmp(term, "linux", 5) == 0) {
        return;
    }
    const bool xterm_compatible = std::strncmp(term, "xterm", 5) == 0 || std::strncmp(term, "mlterm", 6) == 0;
    if (xterm_compatible) modes_on.append("\x1b[?1;1036s");
    modes_on.append("\x1b[?1h\x1b=");
    if (xterm_compatible) modes_on.append("\x1b[?1036h");
    modes_off.append("\x1b[?1l\x1b>");
    if (xterm_compatible) modes_off.append("\x1b[?1036l\x1b[?1;1036r");
    wanted = isatty(STDOUT_FILENO) == 1 ? 1 : 0;
}

// Once only: a second save would keep our own modes as the ones to give back.
void set_key_modes() noexcept {
    if (wanted == 0 || in_force != 0) return;
    in_force = 1;
    write_all(STDOUT_FILENO, modes_on.text, modes_on.length);
}

void reset_key_modes() noexcept {
    if (in_force == 0) return;
    in_force = 0;
    write_all(STDOUT_FILENO, modes_off.text, modes_off.length);
}

}  // namespace console::platform::posix
