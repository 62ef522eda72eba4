// The line input field: one line of fixed length edited in place, in overwrite or insert
// mode, until Enter, Esc, cursor up or down, page up or down, or F10.
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "console/key_code.h"
#include "console/output.h"
#include "console/platform/terminal.h"
#include "console/redraw.h"

namespace console {
namespace {

// The longest text the field edits; a longer one is edited in its first 255 characters.
constexpr int max_length = 255;

// The text as it was at entry: the result after Esc. It stays readable after the field
// has returned, until the next call.
char entry_copy[max_length + 1];

struct Field {
    char* text;
    int length;  // L: the field's width, fixed for the whole call
    unsigned column;
    unsigned row;
    int cursor = 1;  // p, from 1 to L + 1
    bool insert_mode = false;
    bool ending = false;

    std::string_view shown() const noexcept { return {text, static_cast<std::size_t>(length)}; }

    // Characters p+1..L move one place left and position L becomes a blank.
    void delete_at_cursor() noexcept {
        for (int i = cursor; i < length; ++i) text[i - 1] = text[i];
        text[length - 1] = ' ';
    }

    void type(char character) noexcept {
        if (cursor > length) return;  // after the last character: ignored, without a bell
        if (insert_mode) {
            for (int i = length - 1; i >= cursor; --i) text[i] = text[i - 1];  // the last one is lost
        }
        text[cursor - 1] = character;
        ++cursor;
    }

    // Past the trailing blanks, onto the place after the last non-blank; a line that is
    // blank after its first character leaves the cursor on the first.
    void go_to_end() noexcept {
        cursor = length;
        while (cursor > 1 && text[cursor - 1] == ' ') --cursor;
        if (cursor > 1) ++cursor;
    }

    void end_with(int key) noexcept {
        exit_key = key;
        ending = true;
    }

    // Acts on one key code; false for a key code the field does not know.
    bool act_on(int key) noexcept {
        if (key >= 32 && key <= 255) {
            type(static_cast<char>(key));
            return true;
        }
        switch (key) {
        case KEY_ENTER: end_with(13); return true;
        case KEY_INS: insert_mode = !insert_mode; return true;
        case KEY_HOME: cursor = 1; return true;
        case KEY_UP: end_with(72); return true;
        case KEY_DOWN: end_with(80); return true;
        case KEY_F10: end_with(-3); return true;
        case KEY_PGUP: end_with(73); return true;
        case KEY_PGDN: end_with(81); return true;
        case KEY_END: go_to_end(); return true;
        case KEY_LEFT:
            if (cursor > 1) --cursor;
            return true;
        case KEY_RIGHT:
            if (cursor < length) ++cursor;  // stops on the last character
            return true;
        case KEY_DEL: delete_at_cursor(); return true;
        case KEY_BACKSPACE:
            if (cursor > 1) {
                --cursor;
                delete_at_cursor();
            }
            return true;
        default: return false;
        }
    }

    // The open field whole, black on cyan, the cursor where the next character goes; in the
    // full screen with the cursor shown.
    void draw_open() const noexcept {
        detail::put_colour(0, 3);
        if (detail::full_screen_on()) detail::put("\x1b[?25h");
        redraw();
    }

    // The field's text at its place, the cursor left where the next character goes.
    void redraw() const noexcept {
        detail::put_cursor(row, column);
        detail::put(shown());
        detail::put_cursor(row, column + static_cast<unsigned>(cursor - 1));
        detail::flush();
    }

    // The text in light grey on black, which stays the colour in force; on the screen before
    // the field returns, so that nothing the caller writes next lands in the open field.
    void draw_closed() const noexcept {
        if (detail::full_screen_on()) detail::put("\x1b[?25l");
        detail::put_cursor(row, column);
        detail::put_colour(7, 0);
        detail::put(shown());
        detail::flush();
    }
};

}  // namespace

char* edit_line(char* text, int column, int row) {
    FieldOptions options;
    return edit_line(text, column, row, options);
}

char* edit_line(char* text, int column, int row, FieldOptions& options) {
    const std::size_t full_length = std::strlen(text);
    if (full_length == 0) {
        exit_key = KEY_ENTER;
        return text;
    }
    Field field{text, full_length > max_length ? max_length : static_cast<int>(full_length),
                static_cast<unsigned>(column), static_cast<unsigned>(row)};
    field.cursor = options.cursor < 1 ? 1 : options.cursor > field.length ? field.length + 1 : options.cursor;
    field.insert_mode = options.insert;
    std::memcpy(entry_copy, text, static_cast<std::size_t>(field.length));
    entry_copy[field.length] = '\0';
    const auto ended = [&](char* result) {
        options.cursor = field.cursor;
        options.insert = field.insert_mode;
        field.draw_closed();
        return result;
    };
    detail::ScreenWatch screen;
    field.draw_open();

    for (;;) {
        while (key_available() != 0) {
            const int key = detail::read_key_code();
            if (key == detail::input_ended_code && field.ending) break;  // ends with its ending key
            if (key == KEY_ESC || key == detail::input_ended_code) {
                exit_key = -2;
                return ended(entry_copy);  // the caller's buffer keeps the edits
            }
            if (key == detail::redraw_key) {
                if (options.end_on_redraw) {
                    field.end_with(EXIT_REDRAW);
                } else {
                    detail::call_redraw_handler();
                    field.draw_open();
                }
            } else if (!field.act_on(key)) {
                detail::put('\a');
                detail::flush();
            }
            field.redraw();
            platform::terminal().pause_ms(5);
        }
        platform::terminal().pause_ms(10);
        if (field.ending) return ended(text);
        if (screen.changed()) {
            if (options.end_on_redraw) {
                exit_key = EXIT_REDRAW;
                return ended(text);
            }
            detail::call_redraw_handler();
            field.draw_open();
        }
    }
}

}  // namespace console
