// console-demo: shows every element of the console toolkit on a real terminal, from a menu
// built with the selection list itself, and a key tester that prints the values read_key
// gives for each key, so that a user can see what a terminal sends.
//
// It is also the toolkit's example code: each screen below is one element in use, and the
// whole demo shows how a program fits its screens to the terminal: it runs in the full
// screen, draws each screen again when the size changes (the redraw handler), and shows a
// notice while the window is too small.

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"

namespace {

// The demo's texts are written here in UTF-8; the toolkit takes code page 850.
std::string cp850(const char* utf8) { return console::from_utf8(utf8); }

void put_cp850(int row, int column, const char* utf8) { console::put_text_at(row, column, cp850(utf8).c_str()); }

// Every screen fits 80 columns and 20 rows, so that an 80x24 terminal with the status line
// of tmux or GNU screen, or a title row, is room enough; on a larger one the rest stays empty.
constexpr int MIN_ROWS = 20;
constexpr int MIN_COLUMNS = 80;

void pause_briefly() {
    const timespec pause{0, 20'000'000};
    nanosleep(&pause, nullptr);
}

bool too_small(const console::TerminalSize& size) { return size.rows < MIN_ROWS || size.columns < MIN_COLUMNS; }

// `text` in lines of at most `width` characters, broken at blanks (a longer word is cut).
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

// While the window is too small: a notice, wrapped so that the size needed shows however
// narrow the window (its short form where the whole does not fit), until it is large
// enough. Esc or the end of input ends the demo there (the toolkit puts the shell's screen
// back).
void wait_for_room() {
    unsigned seen = console::screen_changes();
    for (console::TerminalSize size; too_small(size = console::terminal_size());) {
        console::set_colour(7, 0);
        console::clear_screen();
        const std::size_t width = static_cast<std::size_t>(size.columns > 1 ? size.columns - 1 : 1);
        std::vector<std::string> lines = wrapped("console-demo braucht mindestens 80x20 Zeichen (Esc beendet).", width);
        if (static_cast<int>(lines.size()) > size.rows) lines = wrapped("Mindestens 80x20 Zeichen.", width);
        for (std::size_t i = 0; i < lines.size() && static_cast<int>(i) < size.rows; ++i) {
            console::put_text_at(static_cast<int>(i) + 1, 1, lines[i].c_str());
        }
        console::flush();
        while (console::screen_changes() == seen) {
            if (console::key_available() == 0) {
                pause_briefly();
                continue;
            }
            const int key = console::read_key();
            if (key < 0 || key == console::KEY_ESC) std::exit(0);
            if (key == 0 || key == 224) console::read_key();
        }
        seen = console::screen_changes();
    }
}

// The screen in view, drawn again whole when the terminal's size changes and on Ctrl+L in a
// list or a field.
std::function<void()> current_screen;

void redraw_current_screen() {
    wait_for_room();
    if (current_screen) current_screen();
}

// Shows a screen and keeps it for redraws.
void show_screen(std::function<void()> draw) {
    current_screen = std::move(draw);
    redraw_current_screen();
}

// A cleared screen with a title bar, light cyan on blue.
void start_screen(const char* title) {
    console::set_colour(7, 0);
    console::clear_screen();
    console::set_colour(11, 1);
    console::put_text_at(1, 1, console::spaces(80).c_str());
    put_cp850(1, 2, title);
    console::set_colour(7, 0);
}

// Until a key is waiting: a size change on the way draws the screen again. True when it did.
bool redraw_until_a_key() {
    console::flush();  // the screen is there while it waits
    bool redrawn = false;
    unsigned seen = console::screen_changes();
    while (console::key_available() == 0) {
        if (console::screen_changes() != seen) {
            seen = console::screen_changes();
            redraw_current_screen();
            console::flush();
            redrawn = true;
        }
        pause_briefly();
    }
    return redrawn;
}

void put_continue_line() {
    console::set_colour(14, 0);
    put_cp850(console::terminal_size().rows, 2, "Weiter mit einer beliebigen Taste");
    console::set_colour(7, 0);
}

// The last line of the screen, then a key; any key goes back to the menu.
void wait_for_a_key() {
    const std::function<void()> screen = current_screen;
    current_screen = [screen] {
        if (screen) screen();
        put_continue_line();
    };
    put_continue_line();
    console::flush();
    redraw_until_a_key();
    console::wait_key();
}

void draw_palette() {
    start_screen("Farbpalette: Vordergrund 0-15 auf Hintergrund 0-7");
    for (int background = 0; background <= 7; ++background) {
        for (int foreground = 0; foreground <= 15; ++foreground) {
            char cell[8];
            std::snprintf(cell, sizeof cell, " %2d ", foreground);
            console::set_colour(foreground, background);
            console::put_text_at(4 + 2 * background, 8 + 4 * foreground, cell);
        }
        char label[8];
        std::snprintf(label, sizeof label, "%d", background);
        console::set_colour(7, 0);
        console::put_text_at(4 + 2 * background, 4, label);
    }
}

void show_palette() {
    show_screen(draw_palette);
    wait_for_a_key();
}

void show_frames() {
    show_screen([] {
    start_screen("Rahmen: Stil 1 und Stil 2");
    console::draw_frame(4, 12, 6, 34, 1);
    console::draw_frame(4, 12, 42, 70, 2);
    console::set_colour(7, 1);
    put_cp850(8, 12, "einfache Linien");
    put_cp850(8, 48, "doppelte Linien");
    });
    wait_for_a_key();
}

void show_centred_text() {
    show_screen([] {
    start_screen("Zentrierter Text");
    console::set_colour(15, 0);
    console::print_centred(cp850("Mitte der Zeile").c_str(), 6);
    console::set_colour(10, 0);
    console::print_centred(cp850("Überschriften, Meldungen und Fragen").c_str(), 8);
    console::set_colour(12, 0);
    console::print_centred("ab", 10);
    });
    wait_for_a_key();
}

// What a list or a field returned (code page 850), and how it ended.
void show_outcome(int row, const char* what, const char* result, int ended_by) {
    console::set_colour(7, 0);
    const std::string line = cp850(what) + ": " + (result != nullptr ? result : "(keine)") +
                             "   exit_key = " + std::to_string(ended_by);
    console::put_text_at(row, 4, line.c_str());
}

void show_long_list() {
    const auto draw = [] {
        start_screen("Auswahlliste mit 1.000 Einträgen");
        put_cp850(3, 4, "Pfeile, Bild auf/ab, Pos1, Ende; ein Buchstabe springt zum Eintrag damit.");
        put_cp850(4, 4, "Enter wählt, Esc bricht ab.");
        console::draw_frame(6, 17, 20, 46, 1);
    };
    static const char* const fruits[] = {"Apfel", "Birne", "Clementine", "Dattel", "Erdbeere", "Feige",
                                         "Granatapfel", "Heidelbeere", "Johannisbeere", "Kirsche",
                                         "Limette", "Mango", "Nektarine", "Orange", "Pflaume",
                                         "Quitte", "Rhabarber", "Stachelbeere", "Traube", "Zitrone"};
    std::vector<std::string> texts;
    for (int i = 1; i <= 1000; ++i) {
        char text[40];
        std::snprintf(text, sizeof text, "%s Nr. %04d", fruits[(i - 1) % std::size(fruits)], i);
        texts.emplace_back(text);
    }
    std::vector<const char*> table = {nullptr};  // index 0 is never read
    for (const std::string& text : texts) table.push_back(text.c_str());
    show_screen(draw);
    console::list_items = table.data();
    const char* chosen = console::select_from_list(nullptr, 1000, 7, 16, 21, 24);
    console::list_items = nullptr;
    const std::optional<std::string> result = chosen != nullptr ? std::optional<std::string>(chosen) : std::nullopt;
    const int ended_by = console::exit_key;
    show_screen([draw, result, ended_by] {
        draw();
        show_outcome(19, "Gewählt", result ? result->c_str() : nullptr, ended_by);
    });
    wait_for_a_key();
}

void show_line_input() {
    const auto draw = [] {
        start_screen("Eingabefeld");
        put_cp850(3, 4, "Überschreiben, Einfg schaltet Einfügen um; Entf, Rück, Pfeile, Pos1, Ende.");
        put_cp850(4, 4, "Enter, Esc, Pfeil auf/ab, Bild auf/ab oder F10 beendet.");
        put_cp850(7, 4, "Name:");
    };
    show_screen(draw);
    std::string name = cp850("Müller-Lüdenscheidt");
    name.resize(30, ' ');
    const std::string result = console::edit_line(name.data(), 10, 7);
    const int ended_by = console::exit_key;
    show_screen([draw, name, result, ended_by] {
        draw();
        console::set_colour(7, 0);
        console::put_text_at(7, 10, name.c_str());
        show_outcome(10, "Ergebnis", result.c_str(), ended_by);
    });
    wait_for_a_key();
}

void show_question() {
    const auto draw = [] {
        start_screen("J/N-Frage");
        put_cp850(5, 4, "Soll die Datei gespeichert werden? (J/N)");
    };
    show_screen(draw);
    // Asked again after each redraw: a resize while it waits, also after a refused key.
    console::QuestionOptions question;
    question.end_on_redraw = true;
    int answer;
    while ((answer = console::ask_yes_no(question)) == console::EXIT_REDRAW) redraw_current_screen();
    // The answer is part of the screen, so that a resize while waiting draws it again.
    show_screen([draw, answer] {
        draw();
        console::set_colour(7, 0);
        const std::string line = "ask_yes_no() = " + std::to_string(answer);
        console::put_text_at(7, 4, line.c_str());
    });
    wait_for_a_key();
}

// One key per line: the values read_key gave for it, and the character of a printable one.
void show_key_tester() {
    show_screen([] {
        start_screen("Tastentest: die Werte von read_key je Taste");
        put_cp850(3, 4, "Tasten drücken; zweimal Esc hintereinander beendet den Test.");
    });
    constexpr int first_row = 5;
    int row = first_row;
    bool esc_before = false;
    for (;;) {
        if (redraw_until_a_key()) row = first_row;  // the screen again after a resize, its keys from the top
        const int value = console::read_key();
        if (value < 0) return;  // the input has ended
        char line[32];
        if (value == 0 || value == 224) {
            std::snprintf(line, sizeof line, "%d %d", value, console::read_key());
        } else if (value >= 32 && value != 127) {
            std::snprintf(line, sizeof line, "%d  '%c'", value, value);
        } else {
            std::snprintf(line, sizeof line, "%d", value);
        }
        const int last_row = console::terminal_size().rows - 1;
        if (row > last_row) {
            for (int r = first_row; r <= last_row; ++r) console::put_text_at(r, 1, console::spaces(80).c_str());
            row = first_row;
        }
        console::put_text_at(row++, 4, line);
        console::flush();
        if (value == console::KEY_ESC && esc_before) return;
        esc_before = value == console::KEY_ESC;
    }
}

struct MenuEntry {
    const char* text;
    void (*show)();
};

constexpr const char* HELP =
    "Aufruf: console-demo [--help | --version]\n"
    "\n"
    "Zeigt die Elemente des Konsolen-Werkzeugkastens auf dem Terminal: Farben, Rahmen,\n"
    "zentrierten Text, eine Auswahlliste, ein Eingabefeld, eine J/N-Frage und einen\n"
    "Tastentest. Das Terminal braucht mindestens 80x20 Zeichen.\n"
    "\n"
    "  --help     diese Hilfe zeigen und beenden\n"
    "  --version  die Version zeigen und beenden\n"
    "\n"
    "Mehr mit \"man console-demo\".\n";

// --help and --version print and end; anything else is refused. -1 when the demo runs.
int handle_arguments(int argc, char** argv) {
    if (argc < 2) return -1;
    const std::string first = argv[1];
    std::string text;
    int status = 0;
    if (argc == 2 && first == "--help") {
        text = HELP;
    } else if (argc == 2 && first == "--version") {
        text = "console-demo " CONSOLE_DEMO_VERSION "\n";
    } else {
        const std::string wrong = first == "--help" || first == "--version" ? std::string(argv[2]) : first;
        text = std::string("console-demo: ") + (wrong.rfind('-', 0) == 0 ? "unbekannte Option " : "unerwartetes Argument ") +
               wrong + "\nHilfe: console-demo --help\n";
        status = 2;
    }
    FILE* stream = status == 0 ? stdout : stderr;
    if (std::fputs(text.c_str(), stream) < 0 || std::fflush(stream) != 0) return status == 0 ? 1 : status;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int status = handle_arguments(argc, argv); status >= 0) return status;
    const MenuEntry entries[] = {
        {"Farbpalette", show_palette},
        {"Rahmen", show_frames},
        {"Zentrierter Text", show_centred_text},
        {"Auswahlliste (1.000 Einträge)", show_long_list},
        {"Eingabefeld", show_line_input},
        {"J/N-Frage", show_question},
        {"Tastentest", show_key_tester},
        {"Ende", nullptr},
    };
    std::vector<std::string> texts;
    for (const MenuEntry& entry : entries) texts.push_back(cp850(entry.text));
    std::vector<const char*> table = {nullptr};
    for (const std::string& text : texts) table.push_back(text.c_str());

    console::enter_full_screen();
    console::set_redraw_handler(redraw_current_screen);
    console::ListOptions menu;  // the menu comes back on the item last shown
    for (;;) {
        show_screen([] {
            start_screen("console-demo: die Elemente des Konsolen-Werkzeugkastens");
            put_cp850(3, 4, "Pfeiltasten oder Anfangsbuchstabe, Enter zeigt, Esc beendet.");
            console::draw_frame(5, 14, 25, 57, 2);
        });
        console::list_items = table.data();
        const char* chosen =
            console::select_from_list(nullptr, static_cast<int>(std::size(entries)), 6, 13, 26, 30, menu);
        console::list_items = nullptr;
        if (chosen == nullptr) {
            if (console::exit_key == -2) break;  // Esc, or the input has ended
            continue;                            // Left or Right: the menu stays
        }
        if (entries[console::exit_key - 1].show == nullptr) break;
        entries[console::exit_key - 1].show();
    }
    console::set_colour(7, 0);
    console::clear_screen();
    console::leave_full_screen();
    return 0;
}
