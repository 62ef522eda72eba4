#include "records/browse.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/platform/terminal.h"
#include "converter/records.h"
#include "records/show.h"

namespace records {
namespace {

using converter::Layout05Record;

// Columns of an entry: first text, second text, first value, second value.
constexpr std::size_t FIRST_COLUMN = 0;
constexpr std::size_t FIRST_WIDTH = 38;
constexpr std::size_t SECOND_COLUMN = 39;
constexpr std::size_t SECOND_WIDTH = 13;
constexpr std::size_t VALUE_WIDTH = 11;
constexpr std::size_t FIRST_VALUE_END = SECOND_COLUMN + SECOND_WIDTH + 1 + VALUE_WIDTH;
constexpr std::size_t SECOND_VALUE_END = Entries::WIDTH;

// The screen: title bar, rule, the list in a frame down to the row above the last, a line
// of help on the last row. It needs 80 columns and 20 rows (80x24 with the status line of
// tmux or GNU screen, or a title row, taken off); more rows show more records.
constexpr int MIN_ROWS = 20;
constexpr int MIN_COLUMNS = 80;
constexpr int LIST_TOP = 4;
constexpr int LIST_COLUMN = 2;
// A row is a blank, the entry and a blank (width + 2 cells), inside the frame's edges in
// columns 1 and 80; the bar writes the entry whole with a blank on either side, the same cells.
constexpr int LIST_WIDTH = static_cast<int>(Entries::WIDTH);
constexpr const char* HELP = "Enter: Satz zeigen   / oder F3: Text suchen   Buchstabe: springen   Esc: Ende";
constexpr const char* TOO_SMALL = "vorka-records braucht ein Fenster von mindestens 80x20 Zeichen.";
// What the notice comes down to where the whole one does not fit.
constexpr const char* TOO_SMALL_SHORT = "Mindestens 80x20 Zeichen.";
// The search field on the help row.
constexpr int SEARCH_COLUMN = 10;
constexpr std::size_t SEARCH_LENGTH = 50;

int list_bottom(int rows) { return rows - 2; }

// The text of a field as append_shown shows it, cut to the column.
void put_shown(char* into, const char* field, std::size_t field_width, std::size_t column_width) {
    const std::string_view text = text_of(field, field_width);
    const std::size_t length = std::min(text.size(), column_width);
    for (std::size_t i = 0; i < length; ++i) into[i] = shown_char(text[i]);
    if (text.size() == field_width && length < column_width) into[length] = UNTERMINATED_MARK;
}

void put_value(char* end, std::int32_t value) {
    char digits[12];
    const auto last = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const std::size_t length = static_cast<std::size_t>(last - digits);
    std::memcpy(end - length, digits, length);
}

// The key-code rule of the toolkit's elements: an extended key is EXTENDED_KEY_BASE plus
// its scan code. Negative when there are no more keys.
int next_key_code() {
    const int value = console::read_key();
    if (value == 0 || value == 224) return console::EXTENDED_KEY_BASE + console::read_key();
    return value;
}

// `text` in lines of at most `width` characters, broken at blanks (a word longer than that
// is cut).
std::vector<std::string> wrapped(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t from = 0; from < text.size();) {
        std::size_t end = text.find(' ', from);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(from, std::min(end - from, width));
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        from = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The notice for a window of `size`, from row 1, wrapped so that the size needed is shown
// down to 20 columns (and 2 rows): the whole notice where it fits, else its short form.
void put_too_small(const console::TerminalSize& size) {
    const std::size_t width = static_cast<std::size_t>(std::max(size.columns - 1, 1));
    std::vector<std::string> lines = wrapped(TOO_SMALL, width);
    if (static_cast<int>(lines.size()) > size.rows) lines = wrapped(TOO_SMALL_SHORT, width);
    for (std::size_t i = 0; i < lines.size() && static_cast<int>(i) < size.rows; ++i) {
        console::put_text_at(static_cast<int>(i) + 1, 1, lines[i].c_str());
    }
}

// Waits until the terminal has at least 80 columns and 20 rows, showing a notice while it
// is smaller. False when the user ends instead (Esc, F10, the end of input).
bool wait_for_room() {
    unsigned seen = console::screen_changes();
    for (;;) {
        const console::TerminalSize size = console::terminal_size();
        if (size.rows >= MIN_ROWS && size.columns >= MIN_COLUMNS) return true;
        console::set_colour(7, 0);
        console::clear_screen();
        put_too_small(size);
        console::flush();
        while (console::screen_changes() == seen) {
            if (console::key_available() != 0) {
                const int key = next_key_code();
                if (key < 0 || key == console::KEY_ESC || key == console::KEY_F10) return false;
                if (key == 12) break;  // Ctrl+L: the notice again
            } else {
                const timespec pause{0, 20'000'000};
                nanosleep(&pause, nullptr);
            }
        }
        seen = console::screen_changes();
    }
}

// "FFFFFFD6": the value's bits, the most significant byte first.
std::string hex_value(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    const char big_endian[] = {static_cast<char>(bits >> 24), static_cast<char>(bits >> 16),
                               static_cast<char>(bits >> 8), static_cast<char>(bits)};
    std::string hex = hex_bytes(big_endian, sizeof big_endian);
    std::erase(hex, ' ');
    return hex;
}

class Viewer {
public:
    Viewer(const RecordFile& file, const FileLayout& layout) : file_(file), layout_(layout) {}

    // Title bar and rule as the converter shows them, the frame around the list down to the
    // row above the last, and on the last row the help or a notice.
    void draw_screen(int rows, const std::string& notice) const {
        console::set_colour(7, 0);
        console::clear_screen();
        console::set_colour(11, 0);
        std::string title = " Vorka Records  ";
        title += file_.name();
        title.resize(80, ' ');
        console::put_text_at(1, 1, title.c_str());
        console::set_colour(12, 0);
        console::put_text_at(2, 1, console::fill_string(80, 0xC4).c_str());
        console::draw_frame(LIST_TOP - 1, list_bottom(rows) + 1, LIST_COLUMN - 1, LIST_COLUMN + LIST_WIDTH + 1, 1);
        console::set_colour(notice.empty() ? 7 : 14, 0);
        console::put_text_at(rows, 2, notice.empty() ? HELP : notice.c_str());
        console::flush();
    }

    // The list's rows as the list shows them at `place`, for a screen drawn while the list
    // does not run (the search field is open).
    void draw_rows(int rows, const console::ListOptions& place, const char* const* items, int count) const {
        const int visible = std::min(list_bottom(rows) - LIST_TOP + 1, count);
        int top = place.top;
        if (top < 1 || top > count - visible + 1 || place.current < top || place.current - top >= visible) {
            top = place.current <= visible ? 1 : std::min(place.current, count - visible + 1);
        }
        for (int i = top; i < top + visible; ++i) {
            std::string row = " ";
            row += items[i];
            row += ' ';
            console::set_colour(7, i == place.current ? 4 : 1);
            console::put_text_at(LIST_TOP + i - top, LIST_COLUMN, row.c_str());
        }
        console::flush();
    }

    // The search field on the help row, the list's rows above it as they were. Takes the
    // typed text (blanks at its end dropped) into `searched` after Enter; exit_key says how
    // the field ended. False when the user ends instead, while the window is too small.
    bool ask_search_text(std::string& searched, const console::ListOptions& place, const char* const* items,
                         int count) const {
        std::string text(SEARCH_LENGTH, ' ');
        console::FieldOptions field;
        field.end_on_redraw = true;
        for (bool first = true;; first = false) {
            if (!wait_for_room()) return false;
            const int rows = console::terminal_size().rows;
            if (!first) {
                draw_screen(rows, {});
                draw_rows(rows, place, items, count);
            }
            console::set_colour(7, 0);
            console::put_text_at(rows, 1, console::spaces(MIN_COLUMNS - 1).c_str());
            console::set_colour(14, 0);
            console::put_text_at(rows, 2, "Suchen:");
            console::edit_line(text.data(), SEARCH_COLUMN, rows, field);
            if (console::exit_key != console::EXIT_REDRAW) break;
        }
        if (console::exit_key == console::KEY_ENTER) {
            const std::size_t end = text.find_last_not_of(' ');
            if (end != std::string::npos) searched = text.substr(0, end + 1);
        }
        return true;
    }

    enum class After { back, end, failed };

    // All fields of record `number` (from 1) in a panel over the list, until a key; a resize
    // on the way draws the screen, the list's rows at `place` and the panel again.
    After show_record(int number, Problem& problem, const console::ListOptions& place, const char* const* items,
                      int count) {
        char record[sizeof(Layout05Record)] = {};
        const std::int64_t size = static_cast<std::int64_t>(layout_.record_size());
        if (!file_.read(record, layout_.record_size(), (number - 1) * size, problem)) return After::failed;

        draw_panel(number, record, console::terminal_size().rows);
        unsigned seen = console::screen_changes();
        for (;;) {
            if (console::key_available() != 0) {
                const int key = next_key_code();
                return key < 0 || key == console::KEY_F10 ? After::end : After::back;
            }
            if (console::screen_changes() != seen) {
                if (!wait_for_room()) return After::end;
                seen = console::screen_changes();
                const int rows = console::terminal_size().rows;
                draw_screen(rows, {});
                draw_rows(rows, place, items, count);
                draw_panel(number, record, rows);
                continue;
            }
            const timespec pause{0, 20'000'000};
            nanosleep(&pause, nullptr);
        }
    }

private:
    // The panel: 17 rows, over the list from row 5, or from row 3 where the window has fewer
    // than 22 rows.
    static constexpr int PANEL_HEIGHT = 17;

    void draw_panel(int number, const char* record, int rows) {
        const int top = rows >= 22 ? 5 : 3;
        const int bottom = top + PANEL_HEIGHT - 1;
        console::draw_frame(top, bottom, PANEL_LEFT, PANEL_RIGHT, 2);
        console::set_colour(15, 1);
        row_ = top + 1;
        line("Satz " + std::to_string(number) + " von " + std::to_string(layout_.records) +
             (layout_.layout == Layout::new05 ? " (Satzaufbau 05)" : " (Satzaufbau 04)"));
        ++row_;
        text_field("Erster Text", record + offsetof(Layout05Record, first_text), sizeof Layout05Record::first_text);
        text_field("Zweiter Text", record + offsetof(Layout05Record, second_text), sizeof Layout05Record::second_text);
        value_field("Erster Wert", value_at(record + offsetof(Layout05Record, first_value)));
        value_field("Zweiter Wert", value_at(record + offsetof(Layout05Record, second_value)));
        if (layout_.layout == Layout::new05) {
            text_field("Zusatztext", record + offsetof(Layout05Record, added_text), sizeof Layout05Record::added_text);
            labelled("F\x81llbytes",
                     hex_bytes(record + offsetof(Layout05Record, filler), sizeof Layout05Record::filler) + " ");
        }
        console::set_colour(14, 1);
        console::put_text_at(bottom - 1, PANEL_LEFT + 2, "Weiter mit einer Taste, F10 beendet.");
        console::flush();
    }

    static constexpr int PANEL_LEFT = 4;
    static constexpr int PANEL_RIGHT = 75;
    static constexpr std::size_t LABEL_WIDTH = 14;
    static constexpr std::size_t BYTES_PER_LINE = 16;

    void line(const std::string& text) { console::put_text_at(row_++, PANEL_LEFT + 2, text.c_str()); }

    void labelled(const std::string& label, const std::string& text) {
        std::string padded = label;
        padded.resize(LABEL_WIDTH, ' ');
        line(padded + text);
    }

    // The text, then the bytes behind its zero byte in hex: what earlier records left there.
    void text_field(const char* label, const char* field, std::size_t width) {
        std::string shown;
        append_shown(shown, field, width);
        labelled(label, shown);
        const std::size_t length = text_of(field, width).size();
        if (length == width) {
            labelled("  dahinter", "(kein Null-Byte im Feld)");
            return;
        }
        if (length + 1 == width) {
            labelled("  dahinter", "(nichts)");
            return;
        }
        for (std::size_t from = length + 1; from < width; from += BYTES_PER_LINE) {
            const std::size_t count = std::min(BYTES_PER_LINE, width - from);
            labelled(from == length + 1 ? "  dahinter" : "", hex_bytes(field + from, count) + " ");
        }
    }

    void value_field(const char* label, std::int32_t value) {
        labelled(label, std::to_string(value) + "  (hex " + hex_value(value) + ")");
    }

    const RecordFile& file_;
    const FileLayout& layout_;
    int row_ = 0;
};

}  // namespace

void format_entry(char* entry, const char* record) {
    std::memset(entry, ' ', Entries::WIDTH);
    entry[Entries::WIDTH] = '\0';
    put_shown(entry + FIRST_COLUMN, record + offsetof(Layout05Record, first_text), sizeof Layout05Record::first_text,
              FIRST_WIDTH);
    put_shown(entry + SECOND_COLUMN, record + offsetof(Layout05Record, second_text),
              sizeof Layout05Record::second_text, SECOND_WIDTH);
    put_value(entry + FIRST_VALUE_END, value_at(record + offsetof(Layout05Record, first_value)));
    put_value(entry + SECOND_VALUE_END, value_at(record + offsetof(Layout05Record, second_value)));
}

bool Entries::load(const RecordFile& file, const FileLayout& layout, Problem& problem) {
    if (layout.records >= INT_MAX) {
        problem.message = file.name() + " hat zu viele S\x84tze zum Bl\x84ttern";
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(layout.records);
    constexpr std::size_t stride = WIDTH + 1;
    texts_.reset(new char[count * stride]);
    table_.assign(count + 1, nullptr);
    RecordStream stream(file, layout.record_size());
    for (std::int64_t chunk; (chunk = stream.next(problem)) != 0;) {
        if (chunk < 0) return false;
        for (std::int64_t i = 0; i < chunk; ++i) {
            const std::size_t index = static_cast<std::size_t>(stream.first() + i);
            char* entry = texts_.get() + index * stride;
            format_entry(entry, stream.data() + static_cast<std::size_t>(i) * layout.record_size());
            table_[index + 1] = entry;
        }
    }
    return true;
}

namespace {

// Each byte as the search compares it: to_upper_de's upper case.
const std::array<char, 256>& search_fold() {
    static const std::array<char, 256> table = [] {
        std::array<char, 256> upper{};
        for (int byte = 0; byte < 256; ++byte) {
            char one[2] = {static_cast<char>(byte), '\0'};
            console::to_upper_de(one);
            upper[static_cast<std::size_t>(byte)] = one[0];
        }
        return upper;
    }();
    return table;
}

// The sharp s (code page 850) is searched as the SS it is written as in upper case, so that
// "WEISS" finds "Wei\xE1" and "Wei\xE1" finds "Weiss".
constexpr unsigned char SHARP_S = 0xE1;

// One byte folded onto `out`; returns the end of what it wrote (two bytes for the sharp s).
char* put_folded(char* out, char byte, const std::array<char, 256>& fold) noexcept {
    if (static_cast<unsigned char>(byte) == SHARP_S) {
        *out++ = 'S';
        *out++ = 'S';
        return out;
    }
    *out++ = fold[static_cast<unsigned char>(byte)];
    return out;
}

// The text of a field folded, then a line feed, which no typed text holds, so that no hit
// spans two texts. `out` holds twice the field and one byte. Returns the end of what it wrote.
char* append_folded(char* out, const char* field, std::size_t width, const std::array<char, 256>& fold) noexcept {
    const void* zero = std::memchr(field, '\0', width);
    const std::size_t length = zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - field) : width;
    for (std::size_t i = 0; i < length; ++i) out = put_folded(out, field[i], fold);
    *out = '\n';
    return out + 1;
}

}  // namespace

int find_record(const RecordFile& file, const FileLayout& layout, const std::string& text, int after,
                Problem& problem) {
    const std::int64_t total = layout.records;
    if (text.empty() || total < 1) return 0;
    const std::array<char, 256>& fold = search_fold();
    std::string needle;
    for (const char c : text) {
        char folded[2];
        needle.append(folded, static_cast<std::size_t>(put_folded(folded, c, fold) - folded));
    }
    const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());

    // Records `from` to `to` - 1 (from 0): the number (from 1) of the first holding the text,
    // 0 for none, -1 when the file cannot be read.
    const auto scan = [&](std::int64_t from, std::int64_t to) -> std::int64_t {
        char texts[2 * (sizeof Layout05Record::first_text + sizeof Layout05Record::second_text) + 2];
        RecordStream stream(file, layout.record_size(), from);
        for (std::int64_t chunk; (chunk = stream.next(problem)) != 0;) {
            if (chunk < 0) return -1;
            for (std::int64_t i = 0; i < chunk; ++i) {
                const std::int64_t index = stream.first() + i;
                if (index >= to) return 0;
                const char* record = stream.data() + static_cast<std::size_t>(i) * layout.record_size();
                char* end = append_folded(texts, record + offsetof(Layout05Record, first_text),
                                          sizeof Layout05Record::first_text, fold);
                end = append_folded(end, record + offsetof(Layout05Record, second_text),
                                    sizeof Layout05Record::second_text, fold);
                if (std::search(texts, end, searcher) != end) return index + 1;
            }
        }
        return 0;
    };
    // Behind `after` to the end, then round from the first record up to `after` itself.
    const std::int64_t start = std::clamp<std::int64_t>(after, 0, total);
    std::int64_t found = scan(start, total);
    if (found == 0 && start > 0) found = scan(0, start);
    return static_cast<int>(found);
}


int browse_file(const std::string& path, Output& errors) {
    RecordFile file;
    FileLayout layout;
    Entries entries;
    Problem problem;
    bool ready = open_detected(path, {}, file, layout, problem);
    try {
        ready = ready && entries.load(file, layout, problem);
    } catch (const std::bad_alloc&) {
        problem.message = "Zu wenig Speicher f\x81r " + shown_name(path);
        ready = false;
    }
    if (!ready) {
        errors.text("vorka-records: " + problem.message + ".\n");
        return BROWSE_FAILED;
    }

    // With standard input already at its end (/dev/null, a file, a closed pipe) no key can
    // ever come: the user's screen is left as it is instead of being drawn and wiped again.
    // The toolkit tells that apart from a key waiting only through its terminal seam.
    // The layout taken, said once the screen is left: the list's screen would wipe it.
    const std::string note = layout_note(file.name(), layout);
    if (console::key_available() && console::platform::terminal().input_ended()) {
        errors.text(note);
        return BROWSED;
    }

    Viewer viewer(file, layout);
    console::list_items = entries.table();
    console::enter_full_screen();
    const int ending_keys[] = {'/', console::KEY_F3, 0};
    console::ListOptions place;
    place.ending_keys = ending_keys;
    place.end_on_redraw = true;
    std::string notice;    // shown once on the help row instead of the help
    std::string searched;  // the last text searched for
    bool going = true;
    while (going && wait_for_room()) {
        const int rows = console::terminal_size().rows;
        viewer.draw_screen(rows, notice);
        notice.clear();
        if (entries.count() == 0) {
            console::set_colour(15, 1);
            console::put_text_at(LIST_TOP, LIST_COLUMN + 1, "Die Datei enth\x84lt keinen ganzen Satz.");
            console::flush();
            next_key_code();
            break;
        }
        console::select_from_list(nullptr, entries.count(), LIST_TOP, list_bottom(rows), LIST_COLUMN, LIST_WIDTH, place);
        const int key = console::exit_key;
        if (key == -2) break;  // Esc
        if (key == -'/' || (key == -console::KEY_F3 && searched.empty())) {
            going = viewer.ask_search_text(searched, place, entries.table(), entries.count());
            if (!going || searched.empty() || console::exit_key != console::KEY_ENTER) continue;
        }
        if (key == -'/' || key == -console::KEY_F3) {
            const int found = find_record(file, layout, searched, place.current, problem);
            if (found < 0) {
                ready = false;
                break;
            }
            if (found > 0) {
                place.current = found;  // the list keeps its page when the record is on it
            } else {
                notice = "Nicht gefunden: " + searched;
            }
        } else if (key > 0) {
            const Viewer::After after = viewer.show_record(key, problem, place, entries.table(), entries.count());
            going = after == Viewer::After::back;
            ready = after != Viewer::After::failed;
        }
    }
    console::list_items = nullptr;

    console::set_colour(7, 0);
    console::clear_screen();
    console::leave_full_screen();
    console::flush();
    errors.text(note);
    if (!ready) {
        errors.text("vorka-records: " + problem.message + ".\n");
        return BROWSE_FAILED;
    }
    return BROWSED;
}

}  // namespace records
