/*
 * Trims and upper-cases a zero-terminated copy in place, so the caller's text stays unchanged.
 */
#include "greeting.h"

#include <vector>

#include "console/console.h"

std::string greeting(const char* name) {
    std::vector<char> text(name, name + std::char_traits<char>::length(name) + 1);
    console::trim_right(text.data());
    console::to_upper_de(text.data());
    return std::string("Hallo, ") + text.data() + "!";
}
