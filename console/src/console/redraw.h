// What the selection list and the line input field share for drawing themselves again.
#pragma once

namespace console::detail {

// Ctrl+L, the key that asks for the screen to be drawn again.
inline constexpr int redraw_key = 12;

// Notices a screen change since it was made, or since the last time it said so.
class ScreenWatch {
public:
    ScreenWatch() noexcept;
    bool changed() noexcept;

private:
    unsigned seen_;
};

// Calls the program's redraw handler, when it has one.
void call_redraw_handler();

// The full screen is on: the field shows the cursor while it waits.
bool full_screen_on() noexcept;

}  // namespace console::detail
