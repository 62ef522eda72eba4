// The program's screen: title bar, rule, the notice after a run, farewell.
// Texts are code page 850 bytes.
#pragma once

#include <array>
#include <string_view>

#include "converter/convert_file.h"
#include "converter/reasons.h"

namespace converter {

inline constexpr std::size_t SCREEN_WIDTH = 80;

// A title filled with spaces to the width of the screen (cut to it).
constexpr std::array<char, SCREEN_WIDTH> title_bar(std::string_view title) {
    std::array<char, SCREEN_WIDTH> bar{};
    bar.fill(' ');
    for (std::size_t i = 0; i < title.size() && i < SCREEN_WIDTH; ++i) bar[i] = title[i];
    return bar;
}

// " Vorka 04to05 Converter" filled with spaces to the width of the screen.
inline constexpr std::array<char, SCREEN_WIDTH> TITLE_BAR = title_bar(" Vorka 04to05 Converter");

// The horizontal line of the box-drawing characters, one screen row long.
inline constexpr std::array<char, SCREEN_WIDTH> RULE = [] {
    std::array<char, SCREEN_WIDTH> rule{};
    rule.fill('\xC4');
    return rule;
}();

inline constexpr std::string_view FAREWELL = "\n\nDas war's...\n\n";

// A file name as the user typed it (UTF-8), for the screen: each character as its code page
// 850 byte, '?' for a character the code page lacks, for a byte that is no UTF-8 and for a
// control character (which could steer the terminal). Always terminated; cut to fit `size`.
void screen_name(const char* name, char* out, std::size_t size) noexcept;

// The texts by which the screens of the programs built on the run differ.
struct ScreenTexts {
    std::string_view title;    // the start of the title bar
    const char* done_already;  // nothing to do; %s is the data file's name
    // After a failed last directory sync: that the state on the disk is unknown and what a
    // second run of the same program does; %s is the data file's name.
    const char* unknown_state;
};

// The converter's: " Vorka 04to05 Converter", "%s ist bereits umgestellt und bleibt unverändert."
extern const ScreenTexts CONVERTER_TEXTS;

// Clears the screen and writes the title bar (light cyan) and the rule (light red); the colour
// is light grey then, and everything is on the screen.
void put_title_screen(const ScreenTexts& texts) noexcept;
// The farewell in yellow, then the screen's end (end_screen).
void put_farewell() noexcept;
// The screen's last colour, light grey on black; on a terminal then its own attributes back
// (ESC [ 0 m), so that the shell's prompt does not sit on black. A pipe or a file gets the
// colour alone.
void end_screen() noexcept;

// Why a damaged file in the new layout is damaged, in the words of vorka-records check: its first
// record that fails and why, or its torn end ("am Ende stehen 17 Bytes eines unvollständigen
// Satzes"), code page 850, cut to fit `size`.
void damage_reason(const Layout05Scan& damage, char* why, std::size_t size) noexcept;

// The help or the version of `program` on standard output, from code page 850 into the locale's
// character set. 0, or 1 with a message naming `program` on standard error when it could not be
// written whole (a full disk, a closed pipe).
int print_text(const char* program, std::string_view cp850) noexcept;

// Tells the user, in light red, what became of a run that did not simply convert the file
// (nothing for a plain conversion or a missing data file). Returns the exit status: 1 when
// the run failed, 0 otherwise.
int report_result(const RunResult& result, const ScreenTexts& texts) noexcept;
inline int report_result(const RunResult& result) noexcept { return report_result(result, CONVERTER_TEXTS); }

}  // namespace converter
