// A framed menu, a name field and a J/N question, built on the console toolkit. The last
// line it prints says what was chosen, so that a script can pipe keys in and check it.
#include <cstdio>
#include <string>

#include "console/console.h"
#include "greeting.h"

int main() {
    console::set_colour(7, 0);
    console::clear_screen();
    console::draw_frame(2, 7, 10, 40, 2);
    console::set_colour(15, 1);
    console::print_centred(EXAMPLE_TITLE, 2);

    // The menu: entries at 1..3, slot 0 is never read.
    const std::string tea = console::from_utf8("Tee mit Zitrone");
    const char* const drinks[] = {nullptr, "Kaffee", tea.c_str(), "Wasser"};
    console::list_items = drinks;
    const char* drink = console::select_from_list(nullptr, 3, 3, 6, 11, 28);
    if (drink == nullptr) drink = "nichts";

    console::set_colour(7, 0);
    console::put_text_at(9, 10, "Name:");
    char name[21] = "                    ";
    console::edit_line(name, 16, 9);

    console::put_text_at(11, 10, "Bestellen? (J/N)");
    const int answer = console::ask_yes_no();

    console::set_colour(7, 0);
    console::put_text_at(13, 10, greeting(name).c_str());
    console::flush();
    std::printf("\norder: drink=%s name=%s answer=%d version=%s\n", console::to_utf8(drink).c_str(),
                greeting(name).c_str(), answer, console::version());
    return 0;
}
