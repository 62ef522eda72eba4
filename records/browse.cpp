#include "records/browse.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <new>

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

// The screen: title bar, rule, the list in a frame, a line of help.
constexpr int LIST_TOP = 4;
constexpr int LIST_BOTTOM = 23;
constexpr int LIST_COLUMN = 2;
constexpr int LIST_WIDTH = static_cast<int>(Entries::WIDTH) - 1;  // a row shows width + 1 characters
constexpr int HELP_ROW = 25;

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

    // Title bar and rule as the converter shows them, the frame around the list, the help.
    void draw_screen() const {
        console::clear_screen();
        console::set_colour(11, 0);
        std::string title = " Vorka Records  ";
        title += file_.name();
        title.resize(80, ' ');
        console::put_text_at(1, 1, title.c_str());
        console::set_colour(12, 0);
        console::put_text_at(2, 1, console::fill_string(80, 0xC4).c_str());
        console::draw_frame(LIST_TOP - 1, LIST_BOTTOM + 1, LIST_COLUMN - 1, LIST_COLUMN + LIST_WIDTH + 1, 1);
        console::set_colour(7, 0);
        console::put_text_at(HELP_ROW, 2, "Enter: Satz zeigen   Buchstabe oder Ziffer: suchen   Esc: Ende");
        console::flush();
    }

    enum class After { back, end, failed };

    // All fields of record `number` (from 1) in a panel over the list, until a key.
    After show_record(int number, Problem& problem) {
        char record[sizeof(Layout05Record)] = {};
        const std::int64_t size = static_cast<std::int64_t>(layout_.record_size());
        if (!file_.read(record, layout_.record_size(), (number - 1) * size, problem)) return After::failed;

        console::draw_frame(PANEL_TOP, PANEL_BOTTOM, PANEL_LEFT, PANEL_RIGHT, 2);
        console::set_colour(15, 1);
        row_ = PANEL_TOP + 1;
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
        console::put_text_at(PANEL_BOTTOM - 1, PANEL_LEFT + 2, "Weiter mit einer Taste, F10 beendet.");
        console::flush();
        const int key = next_key_code();
        return key < 0 || key == console::KEY_F10 ? After::end : After::back;
    }

private:
    static constexpr int PANEL_TOP = 5;
    static constexpr int PANEL_BOTTOM = 21;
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
    bool going = true;
    while (going) {
        viewer.draw_screen();
        if (entries.count() == 0) {
            console::set_colour(15, 1);
            console::put_text_at(LIST_TOP, LIST_COLUMN + 1, "Die Datei enth\x84lt keinen ganzen Satz.");
            console::flush();
            next_key_code();
            break;
        }
        console::select_from_list(nullptr, entries.count(), LIST_TOP, LIST_BOTTOM, LIST_COLUMN, LIST_WIDTH);
        if (console::exit_key == -2) break;  // Esc
        if (console::exit_key > 0) {
            const Viewer::After after = viewer.show_record(console::exit_key, problem);
            going = after == Viewer::After::back;
            ready = after != Viewer::After::failed;
        }
    }
    console::list_items = nullptr;

    console::set_colour(7, 0);
    console::clear_screen();
    console::flush();
    errors.text(note);
    if (!ready) {
        errors.text("vorka-records: " + problem.message + ".\n");
        return BROWSE_FAILED;
    }
    return BROWSED;
}

}  // namespace records
