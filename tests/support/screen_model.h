// A model of the screen the widgets draw on. It understands exactly the sequences the
// toolkit sends (cursor position, colour and its reset, clear screen, the terminal modes of the keyboard:
// ESC [ ? ... h/l/s/r, ESC =, ESC >) plus the bell, and keeps for each cell the byte shown and
// the colour it was written in, and the full screen's two modes (alternate screen, cursor
// shown). Anything else in the output is a
// fault, so a stray sequence fails the test that feeds it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class ScreenModel {
public:
    static constexpr int rows = 60;
    static constexpr int columns = 400;  // wide enough for rows longer than any terminal

    void feed(std::string_view bytes);

    // `count` cells from (row, column) on; a cell never written reads as '\0'.
    std::string text(int row, int column, int count) const;
    // The colour sequence's parameters in force when the cell was written ("0;37;44"),
    // empty for a cell never written.
    std::string colour(int row, int column) const;
    bool written(int row, int column) const { return !colour(row, column).empty(); }

    // The colour in force now: the parameters of the last colour sequence, "0" after a reset
    // to the terminal's own attributes (ESC [ 0 m).
    const std::string& colour_in_force() const { return colour_; }

    int cursor_row() const { return row_; }
    int cursor_column() const { return column_; }
    int bells() const { return bells_; }
    // The keyboard's mode sequences, in the order they came (the full screen's are kept apart).
    const std::string& modes() const { return modes_; }
    bool alternate_screen() const { return alternate_; }
    bool cursor_shown() const { return cursor_shown_; }
    // Everything in the output the model does not understand, described; empty when clean.
    const std::string& faults() const { return faults_; }

private:
    struct Cell {
        char byte = '\0';
        std::string colour;
    };
    Cell* cell(int row, int column);
    const Cell* cell(int row, int column) const;

    std::vector<Cell> cells_ = std::vector<Cell>(rows * columns);
    int row_ = 1;
    int column_ = 1;
    std::string colour_ = "0;37;40";
    int bells_ = 0;
    bool alternate_ = false;
    bool cursor_shown_ = true;
    std::string faults_;
    std::string modes_;
};
