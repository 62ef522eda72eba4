// A scripted terminal for tests: keys come from a list, output is captured, write calls
// are counted and pauses are added up instead of slept.
#pragma once

#include <climits>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fake_terminal {

// Script entries are PC key values as the keyboard delivers them: a character code, or a
// prefix 0 or 224 whose next entry is the scan code. Three entries are special:
inline constexpr int failed = -1;       // a failed read
inline constexpr int later = INT_MIN;   // nothing is waiting until the next pause
inline constexpr int ended = INT_MIN + 1;  // the input ends here: every read from now on fails
// Nothing is waiting until the next pause, during which the screen changes (a resize).
inline constexpr int screen_change = INT_MIN + 2;

// Puts a new script in force and forgets earlier output, writes and pauses.
void reset(std::initializer_list<int> script = {});
void reset(const std::vector<int>& script);
void reset(const std::string& characters);  // each byte one character key

std::string output();   // every byte written since the reset, unflushed bytes not included
int writes();           // write calls since the reset
std::string last_write();  // the bytes of the last write call, empty when there was none
int restores();         // calls that gave the terminal its own settings back
int slept_ms();         // sum of all pauses since the reset
int pauses();           // number of pauses since the reset
std::size_t keys_left(); // script entries not yet read
void set_size(int rows, int columns);  // the terminal's size from now on; 25 by 80 after a reset
void set_back_colour_erase(bool on);   // clearing paints in the colour in force; on after a reset

}  // namespace fake_terminal

// Installs the fake terminal for each test and puts the real one back afterwards.
class WithFakeTerminal : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};
