#pragma once

#include <string>

// "Hallo, NAME!" for a name as typed into a field: trailing blanks dropped, upper case.
std::string greeting(const char* name);
