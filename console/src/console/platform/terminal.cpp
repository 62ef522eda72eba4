/*
 * Keeps the pointer through which callers reach the terminal table, and implements the real
 * table's pause.
 */
#include "console/platform/terminal.h"

#include <cerrno>
#include <ctime>

#include "console/platform/posix.h"
#include "console/platform/screen_posix.h"

namespace console::platform {
namespace {

// Filled by position: swapping entries of the same signature, such as key_ready and input_ended,
// would still compile.
constexpr Terminal real_terminal{
    posix::key_ready,
    posix::next_key,
    posix::write,
    posix::pause_ms,
    posix::input_ended,
    posix::restore_terminal,
    posix::terminal_size,
    posix::screen_changes,
    posix::back_colour_erase,
};

const Terminal* in_force = &real_terminal;

}  // namespace

const Terminal& terminal() noexcept { return *in_force; }

// Only the address is kept, so the replacement must outlive its time in force.
void install_terminal(const Terminal* replacement) noexcept {
    in_force = replacement != nullptr ? replacement : &real_terminal;
}

void posix::pause_ms(int milliseconds) noexcept {
    if (milliseconds <= 0) return;
    // 1500 ms becomes 1 s and 500,000,000 ns, as tv_nsec must stay below one second.
    timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1'000'000L};
    // An interrupted nanosleep stores the remaining time in `left`, so the next round sleeps only
    // the rest.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace console::platform
