// select_from_list and edit_line driven by arbitrary keys and arguments through the terminal
// seam, against a model of their key tables; every byte they write is parsed: only the
// toolkit's sequences (cursor position, colour, clear screen) and the bell, and no character
// outside the rows and columns the element owns.
//
// Input: the element (bit 0 of the first byte), its arguments, then the keys: 0 and a byte is
// an extended key with that scan code, 0xE0-0xEF one of the keys the elements know, 0xF0-0xF3
// a pause in typing, anything else a character.
//
// The list's rows go up to INT_MAX (max_first_row), where its row arithmetic once overflowed.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/output.h"
#include "console/platform/terminal.h"
#include "fuzz/fuzz_check.h"

namespace {

using console::platform::KeyPress;

constexpr int max_count = 40;
constexpr int max_first_row = INT_MAX;

// The scripted terminal: keys in order, a pause in typing that only time spent in pauses
// gets over, then the end of input.
struct Entry {
    bool gap;
    KeyPress key;
};
std::vector<Entry> script;
std::size_t next = 0;
int waited_ms = 0;
std::string written;

constexpr int gap_ms = 50;

bool at_gap() noexcept { return next < script.size() && script[next].gap && waited_ms < gap_ms; }
void pass_gaps() noexcept {
    while (next < script.size() && script[next].gap && waited_ms >= gap_ms) {
        ++next;
        waited_ms = 0;
    }
}
bool key_ready() noexcept {
    pass_gaps();
    return !at_gap();
}
KeyPress next_key() noexcept {
    while (next < script.size() && script[next].gap) ++next;  // a blocking read waits a pause out
    waited_ms = 0;
    if (next >= script.size()) return console::platform::failed_read;
    return script[next++].key;
}
void write(const char* bytes, std::size_t count) noexcept { written.append(bytes, count); }
void pause_ms(int ms) noexcept { waited_ms += ms; }
bool input_ended() noexcept {
    pass_gaps();
    return next >= script.size();
}
void restore() noexcept {}

constexpr console::platform::Terminal scripted{key_ready, next_key, write, pause_ms, input_ended, restore};

constexpr int extended[16] = {72, 80, 75, 77, 71, 79, 73, 81, 82, 83, 68, 59, 28, 1, 14, 15};

// The key codes as the elements see them, in batches between pauses.
std::vector<std::vector<int>> read_script(fuzz::Reader& in) {
    std::vector<std::vector<int>> batches(1);
    while (!in.empty()) {
        const std::uint8_t b = in.byte();
        if (b == 0) {
            const std::uint8_t scan = in.byte();
            script.push_back({false, {0, scan}});
            batches.back().push_back(console::EXTENDED_KEY_BASE + scan);
        } else if (b >= 0xE0 && b <= 0xEF) {
            script.push_back({false, {224, extended[b - 0xE0]}});
            batches.back().push_back(console::EXTENDED_KEY_BASE + extended[b - 0xE0]);
        } else if (b >= 0xF0 && b <= 0xF3) {
            script.push_back({true, {}});
            batches.emplace_back();
        } else {
            script.push_back({false, {-1, b}});
            batches.back().push_back(b);
        }
    }
    return batches;
}

// The colours the elements write in.
enum Colour { no_colour, rows_colour, bar_colour, open_colour, closed_colour, other_colour };

Colour colour_of(std::string_view params) {
    if (params == "0;37;44") return rows_colour;    // light grey on blue
    if (params == "0;37;41") return bar_colour;     // light grey on red
    if (params == "0;30;46") return open_colour;    // black on cyan
    if (params == "0;37;40") return closed_colour;  // light grey on black
    return other_colour;
}

// The screen as far as an element may write it: the cells of its rows and columns, each with
// the byte last written there and its colour.
struct Cell {
    char byte = '\0';
    Colour colour = no_colour;
};

struct Screen {
    Screen(long top_row, long left_column, long rows, long columns)
        : top(top_row), left(left_column), width(columns),
          cells(static_cast<std::size_t>(std::max(0L, rows) * std::max(0L, columns))) {}
    Cell* at(long row, long column) {
        if (row < top || column < left || column >= left + width) return nullptr;
        const auto index = static_cast<std::size_t>((row - top) * width + (column - left));
        return index < cells.size() ? &cells[index] : nullptr;
    }
    long top;
    long left;
    long width;
    std::vector<Cell> cells;
    int bells = 0;
    std::vector<long> cursor_columns;  // every cursor position's column, in order
};

// Parses everything written into `screen`; `allowed(row, column, colour)` says whether a
// character may go there.
template <typename Allowed>
void parse(std::string_view out, Screen& screen, Allowed allowed) {
    long row = -1;
    long column = -1;
    Colour colour = no_colour;
    while (!out.empty()) {
        const auto c = static_cast<unsigned char>(out[0]);
        if (c == 0x1b) {
            FUZZ_CHECK(out.size() >= 3 && out[1] == '[', "an escape that begins no control sequence");
            std::size_t end = 2;
            while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
            FUZZ_CHECK(end < out.size(), "a control sequence without its final byte");
            const std::string_view params = out.substr(2, end - 2);
            const char final_byte = out[end];
            long numbers[3] = {0, 0, 0};
            std::size_t count = 1;
            for (const char p : params) {
                if (p == ';') {
                    FUZZ_CHECK(++count <= 3, "a control sequence with too many parameters");
                } else {
                    FUZZ_CHECK(numbers[count - 1] < 100000000000L, "a parameter out of range");
                    numbers[count - 1] = numbers[count - 1] * 10 + (p - '0');
                }
            }
            if (final_byte == 'H') {
                FUZZ_CHECK(count == 2 && numbers[0] >= 1 && numbers[1] >= 1, "a cursor position of another form");
                row = numbers[0];
                column = numbers[1];
                screen.cursor_columns.push_back(column);
            } else if (final_byte == 'm') {
                FUZZ_CHECK(count == 3, "a colour of another form");
                colour = colour_of(params);
            } else {
                FUZZ_CHECK(final_byte == 'J' && params == "2", "a control sequence the toolkit never sends");
            }
            out.remove_prefix(end + 1);
            continue;
        }
        if (c == '\a') {
            ++screen.bells;
        } else {
            // 127 is a character of the code page (a house), which a key can type.
            FUZZ_CHECK(c >= 0x20, "a control character in the output");
            FUZZ_CHECK(row >= 1 && column >= 1, "a character before any cursor position");
            FUZZ_CHECK(allowed(row, column, colour), "a character outside the element's rows and columns");
            Cell* cell = screen.at(row, column);
            FUZZ_CHECK(cell != nullptr, "a character outside the element's rows and columns");
            *cell = {static_cast<char>(c), colour};
            ++column;
        }
        out.remove_prefix(1);
    }
}

// A character an entry or a text may hold: the caller's texts, no control characters.
char printable(std::uint8_t b) { return static_cast<char>(b < 0x20 ? b + 0x20 : b == 0x7F ? '~' : b); }

bool starts_search(int key) {
    return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || (key >= '0' && key <= '9');
}

void fuzz_list(fuzz::Reader& in) {
    const int count = in.byte() % (max_count + 1);
    const bool no_table = in.byte() == 0xFF;
    // Rows near 1 as often as anywhere else up to max_first_row.
    const std::uint32_t row_choice = in.u32();
    const int first_row = (row_choice & 1) != 0 ? static_cast<int>(1 + (row_choice >> 1) % 100)
                                                : static_cast<int>(1 + (row_choice >> 1) % static_cast<std::uint32_t>(max_first_row));
    const int last_row = static_cast<int>(std::min<long long>(INT_MAX, first_row - 2LL + in.byte() % 72));
    const auto column_argument = static_cast<int>(in.u32());
    const auto width_argument = static_cast<int>(in.u32());
    std::vector<std::string> entries(static_cast<std::size_t>(count) + 1);
    std::size_t longest = 0;
    for (int i = 1; i <= count; ++i) {
        const std::size_t length = in.byte() % 20 == 19 ? 250 + in.byte() % 20 : in.byte() % 24;
        for (std::size_t k = 0; k < length && !in.empty(); ++k) entries[static_cast<std::size_t>(i)] += printable(in.byte());
        longest = std::max(longest, entries[static_cast<std::size_t>(i)].size());
    }
    std::vector<const char*> table(static_cast<std::size_t>(count) + 1, nullptr);
    for (int i = 1; i <= count; ++i) table[static_cast<std::size_t>(i)] = entries[static_cast<std::size_t>(i)].c_str();
    const std::vector<std::vector<int>> batches = read_script(in);
    static const char fallback[] = "fallback";

    console::list_items = no_table ? nullptr : table.data();
    console::exit_key = 12345;
    const char* result = console::select_from_list(fallback, count, first_row, last_row, column_argument, width_argument);
    console::detail::flush();

    if (count < 1 || no_table || first_row > last_row) {
        FUZZ_CHECK(result == nullptr && console::exit_key == -2 && written.empty(), "an empty list does not return at once");
        return;
    }

    // The model: which entry is current, and which is on top of the window.
    const int visible = std::min(last_row - first_row + 1, count);
    int top = 1;
    int current = 1;
    const char* want = fallback;
    int want_exit = 12345;
    bool ending = false;
    bool done = false;
    const auto bottom = [&] { return top + visible - 1; };
    const auto go_to = [&](int index) {
        if (index < top || index > bottom()) top = std::min(index, count - visible + 1);
        current = index;
    };
    for (const std::vector<int>& batch : batches) {
        for (const int key : batch) {
            // A letter or digit finds the next entry whose first byte is its code or 32 away
            // from it, whatever byte that is (so '0' finds 'P', 'a' finds 0x81 u-umlaut).
            if (starts_search(key)) {
                for (int step = 1; step <= count; ++step) {
                    const int index = (current - 1 + step) % count + 1;
                    const int first = static_cast<unsigned char>(entries[static_cast<std::size_t>(index)][0]);
                    if (first == key || first == key - 32 || first == key + 32) {
                        go_to(index);
                        break;
                    }
                }
            }
            switch (key) {
            case console::KEY_UP:
                if (current > top) {
                    --current;
                } else if (current > 1) {
                    --top;
                    --current;
                } else {
                    current = count;
                    top = count - visible + 1;
                }
                break;
            case console::KEY_DOWN:
                if (current < bottom()) {
                    ++current;
                } else if (current < count) {
                    ++top;
                    ++current;
                } else {
                    current = 1;
                    top = 1;
                }
                break;
            case console::KEY_HOME: current = top = 1; break;
            case console::KEY_END:
                current = count;
                top = count - visible + 1;
                break;
            case console::KEY_PGUP:
                if (top > visible) {
                    top -= visible;
                    current -= visible;
                } else if (top > 1) {
                    current -= top - 1;
                    top = 1;
                } else {
                    current = 1;
                }
                break;
            case console::KEY_PGDN:
                if (bottom() <= count - visible) {
                    top += visible;
                    current += visible;
                } else if (bottom() < count) {
                    current += count - visible + 1 - top;
                    top = count - visible + 1;
                } else {
                    current = count;
                }
                break;
            case console::KEY_ENTER:
                want = table[static_cast<std::size_t>(current)];
                want_exit = current;
                ending = true;
                break;
            case console::KEY_ESC:
                want = nullptr;
                want_exit = -2;
                ending = true;
                break;
            case console::KEY_LEFT:
            case console::KEY_RIGHT:
                // The result stays as it is: `fallback`, or the entry an Enter before it chose.
                want_exit = -key;
                ending = true;
                break;
            default: break;
            }
        }
        if (ending) {
            done = true;
            break;
        }
    }
    if (!done) {  // the input ended first
        want = nullptr;
        want_exit = -2;
    }
    FUZZ_CHECK(result == want, "select_from_list returns another entry than its key table says");
    FUZZ_CHECK(console::exit_key == want_exit, "select_from_list sets another exit_key than its key table says");

    const long left = std::clamp(column_argument, 1, 255);
    const long width = std::clamp(width_argument, 0, 255);
    // The bar shows its entry uncut; the other rows are width + 2 cells wide.
    const long bar_right = left + std::max<long>(width + 1, static_cast<long>(longest) + 1);
    Screen screen(first_row, left, visible, bar_right - left + 1);
    parse(written, screen, [&](long row, long column, Colour colour) {
        if (row < first_row || row >= static_cast<long>(first_row) + visible || column < left) return false;
        const long right = colour == bar_colour ? bar_right : left + width + 1;
        return column <= right && (colour == bar_colour || colour == rows_colour);
    });
    // The bar, where the model has it, shows the current entry.
    const long bar = static_cast<long>(first_row) + current - top;
    const std::string& entry = entries[static_cast<std::size_t>(current)];
    for (std::size_t i = 0; i <= entry.size(); ++i) {
        const Cell* cell = screen.at(bar, left + static_cast<long>(i));
        FUZZ_CHECK(cell != nullptr && cell->colour == bar_colour, "the bar is not where the model has it");
        if (i > 0) FUZZ_CHECK(cell->byte == entry[i - 1], "the bar shows another entry than the current one");
    }
}

void fuzz_edit(fuzz::Reader& in) {
    const int row = 1 + static_cast<int>(in.u32() % static_cast<std::uint32_t>(INT_MAX));
    const int column = 1 + static_cast<int>(in.u32() % static_cast<std::uint32_t>(INT_MAX));
    std::size_t length = in.byte();
    if (length >= 250) length += in.byte();  // up to 505: longer than the field
    std::string text;
    for (std::size_t k = 0; k < length && !in.empty(); ++k) text += printable(in.byte());
    const std::vector<std::vector<int>> batches = read_script(in);

    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    console::exit_key = 12345;
    const char* result = console::edit_line(buffer.data(), column, row);
    console::detail::flush();

    if (text.empty()) {
        FUZZ_CHECK(result == buffer.data() && console::exit_key == 13 && written.empty(), "an empty text does not return at once");
        return;
    }
    // The model.
    const int field = static_cast<int>(std::min<std::size_t>(text.size(), 255));
    std::string model = text.substr(0, static_cast<std::size_t>(field));
    int cursor = 1;
    bool insert = false;
    bool ending = false;
    int want_exit = 12345;
    bool escaped = false;
    int bells = 0;
    std::vector<int> cursors;  // where each key the field acts on leaves the cursor
    // Characters p+1..L move one place left and position L becomes a blank (also for the
    // cursor past the last character, p = L + 1).
    const auto delete_at_cursor = [&] {
        if (cursor <= field) model.erase(static_cast<std::size_t>(cursor - 1), 1);
        model.resize(static_cast<std::size_t>(field - 1));
        model += ' ';
    };
    bool done = false;
    for (const std::vector<int>& batch : batches) {
        for (const int key : batch) {
            const auto end_with = [&](int code) {
                want_exit = code;
                ending = true;
            };
            if (key == console::KEY_ESC) {
                want_exit = -2;
                escaped = done = true;
                break;
            }
            if (key >= 32 && key <= 255) {
                if (cursor <= field) {
                    if (insert) {
                        model.insert(static_cast<std::size_t>(cursor - 1), 1, static_cast<char>(key));
                        model.pop_back();
                    } else {
                        model[static_cast<std::size_t>(cursor - 1)] = static_cast<char>(key);
                    }
                    ++cursor;
                }
                cursors.push_back(cursor);
                continue;
            }
            switch (key) {
            case console::KEY_ENTER: end_with(13); break;
            case console::KEY_INS: insert = !insert; break;
            case console::KEY_HOME: cursor = 1; break;
            case console::KEY_UP: end_with(72); break;
            case console::KEY_DOWN: end_with(80); break;
            case console::KEY_F10: end_with(-3); break;
            case console::KEY_PGUP: end_with(73); break;
            case console::KEY_PGDN: end_with(81); break;
            case console::KEY_END: {
                // Onto the place after the last non-blank; a line blank after its first
                // character leaves the cursor on the first.
                const std::size_t last = model.find_last_not_of(' ');
                cursor = last == std::string::npos || last == 0 ? 1 : static_cast<int>(last) + 2;
                break;
            }
            case console::KEY_LEFT: cursor = std::max(1, cursor - 1); break;
            case console::KEY_RIGHT:  // stops on the last character
                if (cursor < field) ++cursor;
                break;
            case console::KEY_DEL: delete_at_cursor(); break;
            case 12: cursors.push_back(cursor); break;  // Ctrl+L draws the field once more, without the bell
            case console::KEY_BACKSPACE:
                if (cursor > 1) {
                    --cursor;
                    delete_at_cursor();
                }
                break;
            default: ++bells;
            }
            cursors.push_back(cursor);
        }
        if (escaped || ending) {
            done = true;
            break;
        }
    }
    if (!done) {  // the input ended first: as Esc
        want_exit = -2;
        escaped = true;
    }
    FUZZ_CHECK(console::exit_key == want_exit, "edit_line sets another exit_key than its key table says");
    FUZZ_CHECK(std::string_view(buffer.data(), static_cast<std::size_t>(field)) == model, "edit_line edits otherwise than its key table says");
    FUZZ_CHECK(std::string_view(buffer.data() + field, buffer.size() - 1 - static_cast<std::size_t>(field)) == std::string_view(text).substr(static_cast<std::size_t>(field)) &&
                   buffer.back() == '\0',
               "edit_line changes the text behind its field");
    if (escaped) {
        FUZZ_CHECK(result != buffer.data() && std::string_view(result) == std::string_view(text).substr(0, static_cast<std::size_t>(field)),
                   "Esc does not return the text at entry");
    } else {
        FUZZ_CHECK(result == buffer.data(), "an ending key does not return the text");
    }
    Screen screen(row, column, 1, field);
    parse(written, screen, [&](long r, long c, Colour) {
        return r == row && c >= column && c < static_cast<long>(column) + field;
    });
    FUZZ_CHECK(screen.bells == bells, "edit_line rings the bell for other keys than its table's unknown ones");
    // The field at its start, text and cursor after every key it acts on, and at its close.
    std::vector<long> want_columns = {column, column};
    for (const int c : cursors) {
        want_columns.push_back(column);
        want_columns.push_back(static_cast<long>(column) + c - 1);
    }
    want_columns.push_back(column);
    FUZZ_CHECK(screen.cursor_columns == want_columns, "edit_line leaves the cursor elsewhere than its key table says");
    for (int i = 0; i < field; ++i) {
        const Cell* cell = screen.at(row, static_cast<long>(column) + i);
        FUZZ_CHECK(cell != nullptr && cell->byte == buffer[static_cast<std::size_t>(i)] && cell->colour == closed_colour,
                   "the closed field does not show the edited text");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool installed = [] {
        console::platform::install_terminal(&scripted);
        return true;
    }();
    (void)installed;
    script.clear();
    next = 0;
    waited_ms = 0;
    written.clear();
    fuzz::Reader in(data, size);
    if ((in.byte() & 1) == 0) {
        fuzz_list(in);
    } else {
        fuzz_edit(in);
    }
    return 0;
}
