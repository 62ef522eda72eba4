// The selection list: a window over the entries of list_items with a highlight bar that
// moves with the cursor and paging keys or jumps to an entry by its first character.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "console/key_code.h"
#include "console/output.h"
#include "console/platform/terminal.h"
#include "console/redraw.h"

namespace console {

const char* const* list_items = nullptr;

namespace {

// A row shows at most this many characters of its entry and padding together (and never
// more than width + 1).
constexpr std::size_t longest_row_text = 255;

// The screen has at most 255 columns. The window's column and width are kept within them,
// so that no arithmetic on them can overflow.
constexpr int max_columns = 255;

struct Window {
    int count;
    int visible;  // rows shown, fixed for the whole call
    int first_row;
    int column;
    int width;
    int top = 1;
    int bottom = visible;
    int current = 1;

    // `wanted_current` highlighted and `wanted_top` on the first row, where both fit;
    // otherwise, from the first page, the window goes to `wanted_current` as a key would take
    // it there. For a window just made.
    void place(int wanted_current, int wanted_top) noexcept {
        const int wanted = std::clamp(wanted_current, 1, count);
        if (wanted_top >= 1 && wanted_top <= count - visible + 1 && wanted >= wanted_top && wanted - wanted_top < visible) {
            top = wanted_top;
            bottom = top + (visible - 1);
            current = wanted;
        } else {
            go_to(wanted);
        }
    }

    void show_first_page() noexcept {
        top = 1;
        bottom = visible;
    }
    void show_last_page() noexcept {
        top = count - visible + 1;
        bottom = count;
    }
    void go_to_first() noexcept {
        show_first_page();
        current = 1;
    }
    void go_to_last() noexcept {
        show_last_page();
        current = count;
    }
    void shift(int rows) noexcept {
        top += rows;
        bottom += rows;
        current += rows;
    }

    void up() noexcept {
        if (current > top) {
            --current;
        } else if (current > 1) {
            shift(-1);
        } else {
            go_to_last();  // from the first entry round to the last
        }
    }

    void down() noexcept {
        if (current < bottom) {
            ++current;
        } else if (current < count) {
            shift(1);
        } else {
            go_to_first();  // from the last entry round to the first
        }
    }

    // Paging keeps the bar on its screen row; at the first or last page it goes to the end.
    void page_up() noexcept {
        if (top > visible) {
            shift(-visible);
        } else if (top > 1) {
            current = current - top + 1;
            show_first_page();
        } else {
            current = 1;
        }
    }

    void page_down() noexcept {
        if (bottom <= count - visible) {
            shift(visible);
        } else if (bottom < count) {
            current = count - visible + 1 + (current - top);
            show_last_page();
        } else {
            current = count;
        }
    }

    // The first entry after the current one, wrapping round, whose first byte is the key's
    // code or 32 away from it (the other case of a letter); the current entry comes last.
    // 0 when there is none.
    int find(int key) const noexcept {
        const auto matches = [key](int index) {
            const int first = static_cast<unsigned char>(list_items[index][0]);
            return first == key || first == key - 32 || first == key + 32;
        };
        // Counted in long long: count and current may be INT_MAX.
        for (long long i = current + 1LL; i <= count; ++i) {
            if (matches(static_cast<int>(i))) return static_cast<int>(i);
        }
        for (long long i = 1; i <= current; ++i) {
            if (matches(static_cast<int>(i))) return static_cast<int>(i);
        }
        return 0;
    }

    void go_to(int index) noexcept {
        if (index < top || index > bottom) {
            if (index > count - visible + 1) {
                show_last_page();
            } else {
                top = index;
                bottom = index + visible - 1;
            }
        }
        current = index;
    }

    // index - top is within the window, so the sum stays within first_row..last_row.
    unsigned screen_row(int index) const noexcept { return static_cast<unsigned>(first_row + (index - top)); }

    // A blank, then the entry padded with `width` blanks and cut to width + 1 characters.
    void put_row_text(const char* entry) const noexcept {
        const std::size_t entry_length = strnlen(entry, longest_row_text);
        const std::size_t padding = std::min(static_cast<std::size_t>(width), longest_row_text - entry_length);
        const std::size_t shown = std::min(entry_length + padding, static_cast<std::size_t>(width) + 1);
        const std::size_t shown_of_entry = std::min(entry_length, shown);
        detail::put(' ');
        detail::put(std::string_view(entry, shown_of_entry));
        detail::put_repeated(' ', static_cast<long long>(shown - shown_of_entry));
    }

    // Every visible row in light grey on blue, then the bar in light grey on red with the
    // current entry over it, uncut. The first drawing puts the entry one cell in; a redraw
    // writes it with a blank on either side from the bar's left edge. One flush at the end.
    void draw(bool first_drawing) const noexcept {
        const unsigned left = static_cast<unsigned>(column);
        detail::put_colour(7, 1);
        for (long long i = top; i <= bottom; ++i) {
            detail::put_cursor(screen_row(static_cast<int>(i)), left);
            put_row_text(list_items[i]);
        }
        detail::put_colour(7, 4);
        detail::put_cursor(screen_row(current), left);
        detail::put_repeated(' ', width + 2);
        if (first_drawing) {
            detail::put_cursor(screen_row(current), left + 1);
            detail::put(list_items[current]);
        } else {
            detail::put_cursor(screen_row(current), left);
            detail::put(' ');
            detail::put(list_items[current]);
            detail::put(' ');
        }
        detail::flush();
    }
};

bool starts_search(int key) noexcept {
    return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || (key >= '0' && key <= '9');
}

bool is_one_of(const int* keys, int key) noexcept {
    if (keys == nullptr) return false;
    for (; *keys != 0; ++keys) {
        if (*keys == key) return true;
    }
    return false;
}

}  // namespace

const char* select_from_list(const char* fallback, int count, int first_row, int last_row, int column,
                             int width) {
    ListOptions options;
    return select_from_list(fallback, count, first_row, last_row, column, width, options);
}

const char* select_from_list(const char* fallback, int count, int first_row, int last_row, int column, int width,
                             ListOptions& options) {
    if (count < 1 || list_items == nullptr || first_row > last_row) {
        exit_key = -2;
        return nullptr;
    }
    const long long rows = static_cast<long long>(last_row) - first_row + 1;
    const int visible = rows < count ? static_cast<int>(rows) : count;
    Window window{count, visible, first_row, std::clamp(column, 1, max_columns), std::clamp(width, 0, max_columns)};
    window.place(options.current, options.top);
    const auto ended = [&](const char* value) {
        options.current = window.current;
        options.top = window.top;
        return value;
    };
    detail::ScreenWatch screen;
    window.draw(true);

    const char* result = fallback;
    bool ending = false;
    for (;;) {
        while (key_available() != 0) {
            bool redraw = false;
            const int key = detail::read_key_code();
            if (key == detail::input_ended_code) {
                // Nothing more can come: the list ends as it was ending, or as Esc ends it.
                if (!ending) {
                    result = nullptr;
                    exit_key = -2;
                }
                return ended(result);
            }
            if (is_one_of(options.ending_keys, key)) {
                result = fallback;
                exit_key = -key;
                ending = true;
                platform::terminal().pause_ms(5);
                continue;
            }
            if (key == detail::redraw_key) {
                if (options.end_on_redraw) {
                    result = fallback;
                    exit_key = EXIT_REDRAW;
                    ending = true;
                } else {
                    detail::call_redraw_handler();
                    window.draw(true);
                }
                platform::terminal().pause_ms(5);
                continue;
            }
            if (starts_search(key)) {
                if (const int found = window.find(key); found != 0) {
                    window.go_to(found);
                    redraw = true;
                }
            }
            switch (key) {
            case KEY_UP: window.up(); redraw = true; break;
            case KEY_DOWN: window.down(); redraw = true; break;
            case KEY_HOME: window.go_to_first(); redraw = true; break;
            case KEY_END: window.go_to_last(); redraw = true; break;
            case KEY_PGUP: window.page_up(); redraw = true; break;
            case KEY_PGDN: window.page_down(); redraw = true; break;
            case KEY_ENTER:
                result = list_items[window.current];
                exit_key = window.current;
                ending = true;
                break;
            case KEY_ESC:
                result = nullptr;
                exit_key = -2;
                ending = true;
                break;
            case KEY_LEFT:
                exit_key = -KEY_LEFT;
                ending = true;
                break;
            case KEY_RIGHT:
                exit_key = -KEY_RIGHT;
                ending = true;
                break;
            default: break;
            }
            if (redraw) window.draw(false);
            platform::terminal().pause_ms(5);
        }
        platform::terminal().pause_ms(10);
        if (ending) return ended(result);
        if (screen.changed()) {
            if (options.end_on_redraw) {
                exit_key = EXIT_REDRAW;
                return ended(fallback);
            }
            detail::call_redraw_handler();
            window.draw(true);
        }
    }
}

}  // namespace console
