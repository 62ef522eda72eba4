// Colour numbers of the PC text palette and the colour sequence written for them.
#pragma once

#include <cstddef>
#include <string_view>

namespace console::detail {

struct SgrParams {
    int intensity;
    int foreground;
    int background;
    friend constexpr bool operator==(const SgrParams&, const SgrParams&) = default;
};

// The PC palette counts blue as bit 0 and red as bit 2; the ANSI colours count them the
// other way round, so the two outer bits trade places (1<->4, 3<->6).
constexpr int ansi_digit(int palette) noexcept {
    return (palette & 2) | ((palette & 1) << 2) | ((palette & 4) >> 2);
}

// Foreground 0-7: intensity 0; 8-15: intensity 1 and the colour of the number minus 8;
// anything else: light grey. Background 0-7: its attribute 40-47; anything else is sent
// as the number itself.
constexpr SgrParams sgr_params(int foreground, int background) noexcept {
    const bool bright = foreground >= 8 && foreground <= 15;
    const int base = bright ? foreground - 8 : foreground;
    const int fg = (base >= 0 && base <= 7) ? 30 + ansi_digit(base) : 37;
    const int bg = (background >= 0 && background <= 7) ? 40 + ansi_digit(background) : background;
    return {bright ? 1 : 0, fg, bg};
}
static_assert(sgr_params(14, 1) == SgrParams{1, 33, 44});
static_assert(sgr_params(16, 0) == SgrParams{0, 37, 40});

// An escape sequence in fixed storage: building one never allocates.
struct EscapeText {
    char bytes[40] = {};
    std::size_t length = 0;
    std::string_view view() const noexcept { return {bytes, length}; }
};

EscapeText colour_sequence(int foreground, int background) noexcept;  // ESC [ %i;%i;%i m
EscapeText cursor_sequence(unsigned row, unsigned column) noexcept;   // ESC [ %u;%u H

}  // namespace console::detail
