// The rollback program's screen: its title bar and what it tells after a run. The rule and
// the farewell are the converter's. Texts are code page 850 bytes.
#pragma once

#include <array>
#include <string_view>

#include "converter/rollback_file.h"
#include "converter/screen.h"

namespace converter {

// " Vorka 05to04 Converter" filled with spaces to the width of the screen.
inline constexpr std::array<char, SCREEN_WIDTH> ROLLBACK_TITLE_BAR = [] {
    std::array<char, SCREEN_WIDTH> bar{};
    bar.fill(' ');
    constexpr std::string_view title = " Vorka 05to04 Converter";
    for (std::size_t i = 0; i < title.size(); ++i) bar[i] = title[i];
    return bar;
}();

// Tells the user what the rollback did: where the records came from and what of them could
// not be kept (in light grey, the notices in light red), or why it did nothing. Returns the
// exit status: 1 when the run failed or was refused, 0 otherwise.
int report_rollback(const RollbackResult& result) noexcept;

}  // namespace converter
