/*
 * Prints the greeting for one fixed name; falling off main returns 0.
 */
#include <cstdio>

#include "greeter.h"

int main() {
    std::puts(greeting("anna").c_str());
}
