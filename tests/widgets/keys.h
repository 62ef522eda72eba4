// Keys as the keyboard delivers them, for fake-terminal scripts built from strings: an
// extended key is its prefix byte followed by its PC scan code.
#pragma once

#include <string>
#include <vector>

namespace keys {

inline const std::string enter = "\r";
inline const std::string esc = "\x1b";
inline const std::string backspace = "\b";
inline const std::string up = "\xe0H";
inline const std::string down = "\xe0P";
inline const std::string left = "\xe0K";
inline const std::string right = "\xe0M";
inline const std::string home = "\xe0G";
inline const std::string end = "\xe0O";
inline const std::string page_up = "\xe0I";
inline const std::string page_down = "\xe0Q";
inline const std::string ins = "\xe0R";
inline const std::string del = "\xe0S";
inline const std::string f1 = std::string("\0;", 2);
inline const std::string f10 = std::string("\0D", 2);

inline std::string joined(const std::vector<std::string>& sequence) {
    std::string all;
    for (const std::string& key : sequence) all += key;
    return all;
}

}  // namespace keys
