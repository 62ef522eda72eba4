/*
 * Builds the colour and cursor escape sequences that the output buffer collects, and offers a
 * colour change that goes out at once.
 */
#include "console/colour.h"

#include <cstdio>

#include "console/console.h"
#include "console/output.h"

namespace console {
namespace detail {
namespace {

// snprintf returns the untruncated length, so the longest result must stay below 40 bytes; a
// cursor sequence with two ten-digit numbers takes 24.
EscapeText format(const char* pattern, auto... values) noexcept {
    EscapeText text;
    const int length = std::snprintf(text.bytes, sizeof text.bytes, pattern, values...);
    text.length = length > 0 ? static_cast<std::size_t>(length) : 0;
    return text;
}

}  // namespace

EscapeText colour_sequence(int foreground, int background) noexcept {
    const SgrParams p = sgr_params(foreground, background);
    return format("\x1b[%i;%i;%im", p.intensity, p.foreground, p.background);
}

EscapeText cursor_sequence(unsigned row, unsigned column) noexcept {
    return format("\x1b[%u;%uH", row, column);
}

}  // namespace detail

// The flush also sends everything buffered earlier, ahead of the colour.
void set_colour(int foreground, int background) {
    detail::put_colour(foreground, background);
    detail::flush();
}

}  // namespace console
