#pragma once
#include <string>

std::string greeting(const char* name);  // "Hallo, NAME!" in upper case, with the toolkit's version
