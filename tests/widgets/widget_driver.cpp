// Runs one selection list or line input field on its terminal and prints how it ended,
// for the end-to-end tests.
//
//   widget_driver list         the entries Alpha, Beta, Gamma, Delta, Epsilon in a window of
//                              rows 2 to 4 at column 5, 10 wide; fallback "fallback"
//   widget_driver line TEXT    TEXT edited at column 3 of row 6
//
// "ready" is printed once the keyboard is in use, before the element's first drawing. At
// the end, on lines of their own after the element's output:
//   list:  "result=<entry, fallback or (null)> exit_key=<n>"
//   line:  "text=<buffer> result=<result> exit_key=<n>", bytes outside ASCII as \xNN
// and then "left=<values>": the key values still waiting, comma-separated.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console.h"

namespace {

void say(const std::string& text) {
    if (write(STDOUT_FILENO, text.data(), text.size()) < 0) std::_Exit(125);
}

std::string shown(const char* text) {
    if (text == nullptr) return "(null)";
    std::string out;
    for (const unsigned char c : std::string(text)) {
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", c);
            out += code;
        }
    }
    return out;
}

// The keys typed together with the ending key and not taken by the element; up to the end
// of input, if it has ended.
std::string keys_left() {
    usleep(50'000);
    std::string values;
    while (console::key_available() != 0) {
        const int value = console::read_key();
        if (value < 0) break;
        if (!values.empty()) values += ',';
        values += std::to_string(value);
    }
    return values;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        say("usage: widget_driver list | line TEXT\n");
        return 2;
    }
    console::key_available();  // the first use of the keyboard
    say("ready\n");
    std::string outcome;
    if (std::strcmp(argv[1], "list") == 0) {
        const char* const entries[] = {nullptr, "Alpha", "Beta", "Gamma", "Delta", "Epsilon"};
        console::list_items = entries;
        const char* result = console::select_from_list("fallback", 5, 2, 4, 5, 10);
        outcome = "result=" + shown(result);
    } else if (std::strcmp(argv[1], "line") == 0 && argc > 2) {
        char text[256] = {};
        std::strncpy(text, argv[2], sizeof text - 1);
        const char* result = console::edit_line(text, 3, 6);
        outcome = "text=" + shown(text) + " result=" + shown(result);
    } else {
        say("unknown mode\n");
        return 2;
    }
    say("\n" + outcome + " exit_key=" + std::to_string(console::exit_key) + "\n");
    say("left=" + keys_left() + "\n");
    return 0;
}
