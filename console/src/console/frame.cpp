// Framed boxes and centred text on the 80-column screen. Each call is one update: its bytes
// are collected in the output buffer and leave in one write at the end.
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "console/output.h"

namespace console {
namespace {

// The box characters as code page 850 bytes.
struct FrameSet {
    char horizontal;
    char top_left;
    char top_right;
    char bottom_left;
    char bottom_right;
    char vertical;
};
constexpr FrameSet single_line{'\xC4', '\xDA', '\xBF', '\xC0', '\xD9', '\xB3'};  // ─ ┌ ┐ └ ┘ │
constexpr FrameSet double_line{'\xCD', '\xC9', '\xBB', '\xC8', '\xBC', '\xBA'};  // ═ ╔ ╗ ╚ ╝ ║

// Corners and edges: black on light grey. Interior: light grey on blue.
constexpr int frame_foreground = 0;
constexpr int frame_background = 7;
constexpr int interior_foreground = 7;
constexpr int interior_background = 1;

constexpr int screen_width = 80;

// Positions are written as the caller gave them, also when they lie off the screen; a
// negative one reads as its unsigned value, as "%u" would print it.
void put_position(long long row, long long column) noexcept {
    detail::put_cursor(static_cast<unsigned>(row), static_cast<unsigned>(column));
}

}  // namespace

// The right edge stands in column right + 1: the horizontal lines and the interior fill
// the columns left + 1 to right, so the interior is right - left columns wide.
void draw_frame(int top, int bottom, int left, int right, int style) {
    const FrameSet& set = style == 2 ? double_line : single_line;
    const long long inner = static_cast<long long>(right) - left;

    put_position(top, left);
    detail::put_colour(frame_foreground, frame_background);
    detail::put(set.top_left);
    detail::put_repeated(set.horizontal, inner);
    detail::put(set.top_right);

    for (long long row = static_cast<long long>(top) + 1; row < bottom; ++row) {
        put_position(row, left);
        detail::put_colour(frame_foreground, frame_background);
        detail::put(set.vertical);
        detail::put_colour(interior_foreground, interior_background);
        detail::put_repeated(' ', inner);
        detail::put_colour(frame_foreground, frame_background);
        detail::put(set.vertical);
    }

    // The frame colour is already in force (top edge or last side row) and stays so.
    put_position(bottom, left);
    detail::put(set.bottom_left);
    detail::put_repeated(set.horizontal, inner);
    detail::put(set.bottom_right);

    detail::flush();
}

// Shown in the colour in force. When 80 minus the length is odd, the spare column falls to
// the right of the text; a text wider than the screen starts in column 1.
void print_centred(const char* text, int row) {
    const std::size_t length = std::strlen(text);
    const long long column =
        length > screen_width ? 1 : (screen_width - static_cast<long long>(length)) / 2 + 1;
    put_position(row, column);
    detail::put(std::string_view(text, length));
    detail::flush();
}

}  // namespace console
