/*
 * Replays terminal output into a grid of cells so that tests can ask what the screen would show.
 * feed walks the bytes once: escape sequences move the cursor, set the colour, clear the grid or
 * record a mode, and other text lands at the cursor in the colour in force. State carries over
 * between calls, but a sequence must arrive whole within one call. What is not understood only
 * adds to faults_, so a test has to check that itself.
 */
#include "tests/support/screen_model.h"

#include <cstdio>

namespace {

// The numbers of "r;c" (or of any ';'-separated list); false when one is not a number.
bool numbers_of(std::string_view parameters, std::vector<int>& numbers) {
    // "12;40" gives 12 and 40. An empty entry fails the list, as in "5;", ";5" or "", and
    // `numbers` may then hold a part of it.
    numbers.clear();
    int value = 0;
    bool digit_seen = false;
    for (const char c : parameters) {
        if (c == ';') {
            if (!digit_seen) return false;
            numbers.push_back(value);
            value = 0;
            digit_seen = false;
        } else if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            digit_seen = true;
        } else {
            return false;
        }
    }
    if (!digit_seen) return false;
    numbers.push_back(value);
    return true;
}

}  // namespace

ScreenModel::Cell* ScreenModel::cell(int row, int column) {
    if (row < 1 || row > rows || column < 1 || column > columns) return nullptr;
    // Positions count from 1: row 2, column 3 is index 1 * 400 + 2 = 402.
    return &cells_[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
}

const ScreenModel::Cell* ScreenModel::cell(int row, int column) const {
    return const_cast<ScreenModel*>(this)->cell(row, column);
}

void ScreenModel::feed(std::string_view bytes) {
    std::vector<int> numbers;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        if (byte == '\a') {
            ++bells_;
        } else if (byte == '\x1b' && (bytes.substr(i + 1, 1) == "=" || bytes.substr(i + 1, 1) == ">")) {
            modes_ += bytes.substr(i, 2);  // keypad mode
            ++i;
        } else if (byte == '\x1b' && bytes.substr(i + 1, 2) == "[?") {
            // a terminal mode set, reset, saved or restored
            const std::size_t end = bytes.find_first_not_of("0123456789;", i + 3);
            if (end == std::string_view::npos || std::string_view("hlsr").find(bytes[end]) == std::string_view::npos) {
                faults_ += "unfinished or unknown mode sequence; ";
                return;
            }
            // The full screen's modes: the alternate screen (1049) and the cursor (25).
            const std::string_view mode = bytes.substr(i + 3, end - i - 3);
            const bool set_or_reset = bytes[end] == 'h' || bytes[end] == 'l';
            if (mode == "1049" && set_or_reset) {
                alternate_ = bytes[end] == 'h';
                // One grid serves both screens, so entering and leaving the alternate screen both
                // blank it, and earlier contents do not come back.
                cells_.assign(cells_.size(), Cell{});
            } else if (mode == "25" && set_or_reset) {
                cursor_shown_ = bytes[end] == 'h';
            } else {
                modes_ += bytes.substr(i, end + 1 - i);
            }
            i = end;
        } else if (byte == '\x1b') {
            // Other final letters do not stop this search: in ESC[2Kabm the parameters become
            // "2Kab", which no branch accepts, so the whole stretch is a fault and none of it is
            // drawn.
            const std::size_t end = bytes.find_first_of("HmJ", i);
            if (end == std::string_view::npos || bytes.substr(i + 1, 1) != "[") {
                faults_ += "unfinished or unknown escape sequence; ";
                return;
            }
            const std::string_view parameters = bytes.substr(i + 2, end - i - 2);
            const bool numeric = numbers_of(parameters, numbers);
            if (bytes[end] == 'H' && numeric && numbers.size() == 2) {
                row_ = numbers[0];
                column_ = numbers[1];
            } else if (bytes[end] == 'm' && numeric && numbers.size() == 3) {
                colour_ = std::string(parameters);
            } else if (bytes[end] == 'm' && parameters == "0") {
                colour_ = "0";  // the terminal's own attributes
            } else if (bytes[end] == 'J' && parameters == "2") {
                cells_.assign(cells_.size(), Cell{});
            } else {
                faults_ += "unexpected sequence ESC[" + std::string(parameters) + bytes[end] + "; ";
            }
            i = end;
        } else if (static_cast<unsigned char>(byte) < 32) {
            // The test above compares as unsigned, so bytes from 0x80 up count as text. Line feed
            // and carriage return are faults here: the cursor is placed by ESC[r;cH alone.
            char code[8];
            std::snprintf(code, sizeof code, "%d", byte);
            faults_ += std::string("control character ") + code + "; ";
        } else {
            // Nothing wraps: past column 400 the bytes are dropped while the column goes on
            // counting.
            if (Cell* c = cell(row_, column_)) *c = Cell{byte, colour_};
            ++column_;
        }
    }
}

std::string ScreenModel::text(int row, int column, int count) const {
    std::string shown;
    for (int c = column; c < column + count; ++c) {
        const Cell* at = cell(row, c);
        shown += at != nullptr ? at->byte : '\0';
    }
    return shown;
}

std::string ScreenModel::colour(int row, int column) const {
    const Cell* at = cell(row, column);
    // colour_ is never empty, so an empty answer means a cell unwritten, cleared or outside the
    // grid; written() rests on this.
    return at != nullptr ? at->colour : std::string();
}
