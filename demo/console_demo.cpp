// console-demo: shows every element of the console toolkit on a real terminal, from a menu
// built with the selection list itself, and a key tester that prints the values read_key
// gives for each key, so that a user can see what a terminal sends.
//
// It is also the toolkit's example code: each screen below is one element in use.

#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"

namespace {

// The demo's texts are written here in UTF-8; the toolkit takes code page 850.
std::string cp850(const char* utf8) { return console::from_utf8(utf8); }

void put_cp850(int row, int column, const char* utf8) { console::put_text_at(row, column, cp850(utf8).c_str()); }

// A cleared screen with a title bar, light cyan on blue.
void start_screen(const char* title) {
    console::set_colour(7, 0);
    console::clear_screen();
    console::set_colour(11, 1);
    console::put_text_at(1, 1, console::spaces(80).c_str());
    put_cp850(1, 2, title);
    console::set_colour(7, 0);
}

// The last line of a screen, then a key; any key goes back to the menu.
void wait_for_a_key() {
    console::set_colour(14, 0);
    put_cp850(25, 2, "Weiter mit einer beliebigen Taste");
    console::set_colour(7, 0);
    console::wait_key();
}

void show_palette() {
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
    wait_for_a_key();
}

void show_frames() {
    start_screen("Rahmen: Stil 1 und Stil 2");
    console::draw_frame(4, 12, 6, 34, 1);
    console::draw_frame(4, 12, 42, 70, 2);
    console::set_colour(7, 1);
    put_cp850(8, 12, "einfache Linien");
    put_cp850(8, 48, "doppelte Linien");
    wait_for_a_key();
}

void show_centred_text() {
    start_screen("Zentrierter Text");
    console::set_colour(15, 0);
    console::print_centred(cp850("Mitte der Zeile").c_str(), 6);
    console::set_colour(10, 0);
    console::print_centred(cp850("Überschriften, Meldungen und Fragen").c_str(), 8);
    console::set_colour(12, 0);
    console::print_centred("ab", 10);
    wait_for_a_key();
}

// What a list or a field returned (code page 850), and how it ended.
void show_outcome(int row, const char* what, const char* result) {
    console::set_colour(7, 0);
    const std::string line = cp850(what) + ": " + (result != nullptr ? result : "(keine)") +
                             "   exit_key = " + std::to_string(console::exit_key);
    console::put_text_at(row, 4, line.c_str());
}

void show_long_list() {
    start_screen("Auswahlliste mit 1.000 Einträgen");
    put_cp850(3, 4, "Pfeile, Bild auf/ab, Pos1, Ende; ein Buchstabe springt zum Eintrag damit.");
    put_cp850(4, 4, "Enter wählt, Esc bricht ab.");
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
    console::draw_frame(6, 21, 20, 46, 1);
    console::list_items = table.data();
    const char* chosen = console::select_from_list(nullptr, 1000, 7, 20, 21, 24);
    console::list_items = nullptr;
    show_outcome(23, "Gewählt", chosen);
    wait_for_a_key();
}

void show_line_input() {
    start_screen("Eingabefeld");
    put_cp850(3, 4, "Überschreiben, Einfg schaltet Einfügen um; Entf, Rück, Pfeile, Pos1, Ende.");
    put_cp850(4, 4, "Enter, Esc, Pfeil auf/ab, Bild auf/ab oder F10 beendet.");
    put_cp850(7, 4, "Name:");
    std::string name = cp850("Müller-Lüdenscheidt");
    name.resize(30, ' ');
    const char* result = console::edit_line(name.data(), 10, 7);
    show_outcome(10, "Ergebnis", result);
    wait_for_a_key();
}

void show_question() {
    start_screen("J/N-Frage");
    put_cp850(5, 4, "Soll die Datei gespeichert werden? (J/N)");
    const int answer = console::ask_yes_no();
    console::set_colour(7, 0);
    const std::string line = "ask_yes_no() = " + std::to_string(answer);
    console::put_text_at(7, 4, line.c_str());
    wait_for_a_key();
}

// One key per line: the values read_key gave for it, and the character of a printable one.
void show_key_tester() {
    start_screen("Tastentest: die Werte von read_key je Taste");
    put_cp850(3, 4, "Tasten drücken; zweimal Esc hintereinander beendet den Test.");
    constexpr int first_row = 5;
    constexpr int last_row = 23;
    int row = first_row;
    bool esc_before = false;
    for (;;) {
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

}  // namespace

int main() {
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

    for (;;) {
        start_screen("console-demo: die Elemente des Konsolen-Werkzeugkastens");
        put_cp850(3, 4, "Pfeiltasten oder Anfangsbuchstabe, Enter zeigt, Esc beendet.");
        console::draw_frame(5, 14, 25, 57, 2);
        console::list_items = table.data();
        const char* chosen = console::select_from_list(nullptr, static_cast<int>(std::size(entries)), 6, 13, 26, 30);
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
    console::flush();
    return 0;
}
