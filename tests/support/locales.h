// Locales for tests that run programs the way users in other countries do.
#pragma once

#include <string>
#include <vector>

namespace locales {

// The settings ("NAME=value") of a Latin-1 locale, de_DE.ISO-8859-1, made once per test
// program with localedef into a temporary directory that LOCPATH names (removed at the end).
// Empty, with `why` set, where it cannot be made (no localedef, no locale sources).
std::vector<std::string> latin1(std::string& why);

}  // namespace locales
