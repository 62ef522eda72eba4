#include <climits>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/output.h"
#include "tests/support/fake_terminal.h"
#include "tests/widgets/keys.h"
#include "tests/widgets/screen_model.h"

namespace {

using namespace keys;

const std::string blue = "0;37;44";  // light grey on blue: the rows
const std::string red = "0;37;41";   // light grey on red: the bar

// An entry table as callers fill it: the texts at indices 1 to count, slot 0 never read.
class Entries {
public:
    explicit Entries(std::vector<std::string> texts) : texts_(std::move(texts)) {
        table_.push_back(nullptr);
        for (const std::string& text : texts_) table_.push_back(text.c_str());
    }
    static Entries numbered(int count) {
        std::vector<std::string> texts;
        for (int i = 1; i <= count; ++i) texts.push_back("item " + std::to_string(i));
        return Entries(std::move(texts));
    }
    const char* const* table() const { return table_.data(); }
    int count() const { return static_cast<int>(texts_.size()); }
    const char* operator[](int index) const { return table_[static_cast<std::size_t>(index)]; }
    // The index of the entry shown as `text` (blanks after it ignored), 0 when none.
    int index_of(std::string text) const {
        while (!text.empty() && text.back() == ' ') text.pop_back();
        for (int i = 1; i <= count(); ++i) {
            if (texts_[static_cast<std::size_t>(i - 1)] == text) return i;
        }
        return 0;
    }

private:
    std::vector<std::string> texts_;
    std::vector<const char*> table_;
};

struct Geometry {
    int first_row;
    int last_row;
    int column;
    int width;
};

struct ListRun {
    const char* result;
    int exit_key;
    ScreenModel screen;
    int writes;
};

ListRun run_list(const Entries& entries, const Geometry& g, const std::string& script,
                 const char* fallback = "fallback") {
    fake_terminal::reset(script);
    console::list_items = entries.table();
    ListRun run{};
    run.result = console::select_from_list(fallback, entries.count(), g.first_row, g.last_row, g.column, g.width);
    run.exit_key = console::exit_key;
    run.writes = fake_terminal::writes();
    run.screen.feed(fake_terminal::output());
    console::list_items = nullptr;
    return run;
}

// What the window shows: the entries on its first and last rows and under the bar.
struct Shown {
    int top;
    int current;
    int bottom;
    int bars;  // rows with the bar's colour at the left edge: always exactly one
};

Shown shown(const ScreenModel& screen, const Entries& entries, const Geometry& g, int visible) {
    const auto entry_on = [&](int row) { return entries.index_of(screen.text(row, g.column + 1, g.width + 1)); };
    Shown s{entry_on(g.first_row), 0, entry_on(g.first_row + visible - 1), 0};
    for (int row = g.first_row; row < g.first_row + visible; ++row) {
        if (screen.colour(row, g.column) == red) {
            s.current = entry_on(row);
            ++s.bars;
        }
    }
    return s;
}

using SelectionList = WithFakeTerminal;

TEST_F(SelectionList, MovesScrollsPagesAndWraps) {
    const Entries entries = Entries::numbered(25);
    const Geometry g{3, 12, 5, 10};  // ten rows
    struct Case {
        const char* what;
        std::vector<std::string> keys;  // Enter follows
        int top;
        int current;
    };
    const std::vector<std::string> ten_downs(10, down);
    std::vector<std::string> scroll_back(11, down);  // window 3 to 12, bar on 12
    scroll_back.insert(scroll_back.end(), 10, up);   // nine steps to the top row, one scroll
    std::vector<std::string> page_back(18, down);     // window 10 to 19: top is one page down
    page_back.push_back(page_up);
    const Case cases[] = {
        {"nothing moved", {}, 1, 1},
        {"down within the window", {down, down}, 1, 3},
        {"down on the last row scrolls", ten_downs, 2, 11},
        {"up on the first row scrolls", scroll_back, 2, 2},
        {"up on entry 1 wraps to the end", {up}, 16, 25},
        {"down on the last entry wraps to the start", {end, down}, 1, 1},
        {"end", {end}, 16, 25},
        {"home", {page_down, down, home}, 1, 1},
        {"page down", {page_down}, 11, 11},
        {"page down keeps the bar's row", {page_down, down, down}, 11, 13},
        {"page down to the last page", {page_down, down, down, page_down}, 16, 18},
        {"page down on the last page", {page_down, down, down, page_down, page_down}, 16, 25},
        {"page up", {page_down, down, down, page_down, page_down, page_up}, 6, 15},
        {"page up to the first page", {page_down, down, down, page_down, page_down, page_up, page_up}, 1, 10},
        {"page up on the first page", {page_down, down, down, page_down, page_down, page_up, page_up, page_up},
         1, 1},
        {"page up from the middle of the first page", {down, down, down, page_up}, 1, 1},
        {"page up from a window one page down", page_back, 1, 10},
        {"page down short of a whole page", {end, up, up, up, up, up, up, up, up, up, up, page_down}, 16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> script = c.keys;
        script.push_back(enter);
        const ListRun run = run_list(entries, g, keys::joined(script));
        const Shown s = shown(run.screen, entries, g, 10);
        EXPECT_EQ(s.top, c.top);
        EXPECT_EQ(s.bottom, c.top + 9);
        EXPECT_EQ(s.current, c.current);
        EXPECT_EQ(s.bars, 1);
        EXPECT_EQ(run.result, entries[c.current]);  // the table's own pointer
        EXPECT_EQ(run.exit_key, c.current);
        EXPECT_EQ(run.writes, 1 + static_cast<int>(c.keys.size()));  // every moving key redraws
        EXPECT_EQ(run.screen.faults(), "");
    }
}

TEST_F(SelectionList, ShortListsUseFewerRowsAndStillMove) {
    struct Case {
        const char* what;
        int count;
        std::vector<std::string> keys;  // Enter follows
        int current;
    };
    const Case cases[] = {
        {"one entry: every moving key stays on it", 1, {up, down, home, end, page_up, page_down}, 1},
        {"three entries: up wraps to the last", 3, {up}, 3},
        {"three entries: page down goes to the last", 3, {page_down}, 3},
        {"three entries: down on the last wraps", 3, {end, down}, 1},
    };
    const Geometry g{5, 14, 1, 8};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Entries entries = Entries::numbered(c.count);
        std::vector<std::string> script = c.keys;
        script.push_back(enter);
        const ListRun run = run_list(entries, g, keys::joined(script));
        const Shown s = shown(run.screen, entries, g, c.count);
        EXPECT_EQ(s.top, 1);
        EXPECT_EQ(s.bottom, c.count);
        EXPECT_EQ(s.current, c.current);
        EXPECT_EQ(run.exit_key, c.current);
        EXPECT_EQ(run.writes, 1 + static_cast<int>(c.keys.size()));
        for (int row = 5 + c.count; row <= 14; ++row) {
            for (int column = 1; column <= 20; ++column) EXPECT_FALSE(run.screen.written(row, column)) << row;
        }
    }
}

TEST_F(SelectionList, TypeAheadFindsTheNextEntryByItsFirstByte) {
    const Entries entries({"Alpha", "beta", "Gamma", "apple", "Pear", "0-series", "delta"});
    const Geometry g{2, 4, 1, 10};  // three rows
    struct Step {
        const char* key;
        int current;
        int top;
        int redraws;  // since the start
    };
    const Step steps[] = {
        {"a", 4, 4, 1},  // apple: the window moves to put it first
        {"a", 1, 1, 2},  // Alpha: searching wraps round
        {"A", 4, 4, 3},  // either case finds either case
        {"0", 5, 4, 4},  // Pear, as 80 = 48 + 32; inside the window, which stays
        {"P", 6, 4, 5},  // 0-series, as 48 = 80 - 32
        {"G", 3, 3, 6},
        {"g", 3, 3, 7},  // only the current entry matches: still a redraw
        {"z", 3, 3, 7},  // no match: nothing at all
    };
    std::string typed;
    for (const Step& step : steps) {
        typed += step.key;
        SCOPED_TRACE("after typing " + typed);
        const ListRun run = run_list(entries, g, typed + enter);
        const Shown s = shown(run.screen, entries, g, 3);
        EXPECT_EQ(s.current, step.current);
        EXPECT_EQ(s.top, step.top);
        EXPECT_EQ(run.result, entries[step.current]);
        EXPECT_EQ(run.writes, 1 + step.redraws);
    }
}

TEST_F(SelectionList, TypeAheadComparesBytesThirtyTwoApartWhateverTheyAre) {
    const Entries entries({"xyz", "\x81" "ber", "!bang", "", "Pfad", "delta"});
    const Geometry g{1, 6, 1, 10};
    struct Case {
        const char* key;
        int current;  // from entry 1
    };
    const Case cases[] = {
        {"a", 2},  // 97 + 32 = 129
        {"A", 3},  // 65 - 32 = 33
        {"0", 5},  // 48 + 32 = 80
        {"D", 6},
        {"q", 1},  // nothing starts with q, Q or 81: the bar stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const ListRun run = run_list(entries, g, c.key + enter);
        EXPECT_EQ(shown(run.screen, entries, g, 6).current, c.current);
        EXPECT_EQ(run.exit_key, c.current);
    }
}

TEST_F(SelectionList, KeysWithoutAMeaningChangeNothingAndDrawNothing) {
    // Cursor up's scan code is 72, the letter H: an extended key must not search.
    const Entries entries({"one", "Hotel", "three"});
    const Geometry g{1, 3, 1, 10};
    const ListRun quiet = run_list(entries, g, keys::joined({f1, ins, del, f10, "-", " ", "\t", backspace, enter}));
    EXPECT_EQ(quiet.writes, 1);
    EXPECT_EQ(quiet.exit_key, 1);
    EXPECT_EQ(quiet.screen.bells(), 0);
    const ListRun up_key = run_list(entries, g, keys::joined({up, enter}));
    EXPECT_EQ(up_key.exit_key, 3);
}

TEST_F(SelectionList, EndsWithTheKeyAndReportsIt) {
    const Entries entries = Entries::numbered(5);
    const Geometry g{1, 5, 1, 10};
    const char* const fallback = "the caller's own";
    struct Case {
        const char* what;
        std::vector<std::string> keys;
        const char* result;
        int exit_key;
        int current_shown;
    };
    const Case cases[] = {
        {"enter", {down, enter}, entries[2], 2, 2},
        {"esc", {down, esc}, nullptr, -2, 2},
        {"left", {down, left}, fallback, -575, 2},
        {"right", {down, right}, fallback, -577, 2},
        // keys already waiting behind the ending key are still handled
        {"down behind enter moves the bar, not the choice", {enter, down}, entries[1], 1, 2},
        {"esc behind enter", {enter, esc}, nullptr, -2, 1},
        {"left behind enter keeps the chosen entry", {enter, left}, entries[1], -575, 1},
        {"enter behind esc", {esc, down, enter}, entries[2], 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ListRun run = run_list(entries, g, keys::joined(c.keys), fallback);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.exit_key, c.exit_key);
        EXPECT_EQ(shown(run.screen, entries, g, 5).current, c.current_shown);
    }
}

TEST_F(SelectionList, ReturnsBeforeKeysThatArriveAfterTheEndingKey) {
    const Entries entries = Entries::numbered(5);
    console::list_items = entries.table();
    fake_terminal::reset({13, fake_terminal::later, fake_terminal::later, 224, 80});
    EXPECT_EQ(console::select_from_list(nullptr, 5, 1, 5, 1, 10), entries[1]);
    EXPECT_EQ(fake_terminal::keys_left(), 2u);
    EXPECT_EQ(fake_terminal::pauses(), 2);  // 5 after Enter, 10 with nothing waiting
    EXPECT_EQ(fake_terminal::slept_ms(), 15);
    console::list_items = nullptr;
}

TEST_F(SelectionList, PollsFiveMillisecondsAfterAKeyAndTenWhileNoneIsWaiting) {
    const Entries entries = Entries::numbered(5);
    console::list_items = entries.table();
    fake_terminal::reset({224, 80, fake_terminal::later, fake_terminal::later, 13});
    EXPECT_EQ(console::select_from_list(nullptr, 5, 1, 5, 1, 10), entries[2]);
    EXPECT_EQ(fake_terminal::pauses(), 4);  // 5 after Down, 10 idle, 5 after Enter, 10 idle
    EXPECT_EQ(fake_terminal::slept_ms(), 30);
    console::list_items = nullptr;
}

TEST_F(SelectionList, DrawsTheWindowAndRedrawsItByteForByte) {
    const Entries entries({"Alpha", "", "Gamma-long-entry"});
    const std::string rows =
        "\x1b[0;37;44m"
        "\x1b[5;10H Alpha  "      // a blank, then the entry padded and cut to width + 1
        "\x1b[6;10H       "       // an empty entry: a blank and width blanks
        "\x1b[7;10H Gamma-l";     // a long entry cut
    const std::string bar = "\x1b[0;37;41m";
    console::list_items = entries.table();
    fake_terminal::reset(keys::joined({down, down, esc}));
    console::select_from_list(nullptr, 3, 5, 14, 10, 6);
    EXPECT_EQ(fake_terminal::output(),
              rows + bar + "\x1b[5;10H        \x1b[5;11HAlpha" +              // first drawing
              rows + bar + "\x1b[6;10H        \x1b[6;10H  " +                 // on the empty entry
              rows + bar + "\x1b[7;10H        \x1b[7;10H Gamma-long-entry ");  // whole over the bar
    EXPECT_EQ(fake_terminal::writes(), 3);
    console::list_items = nullptr;
}

TEST_F(SelectionList, LeavesTheQuirksOfItsDrawingOnTheScreen) {
    const Entries entries({"Alpha", "", "Gamma-long-entry", "Delta12"});
    const Geometry g{5, 8, 10, 6};  // rows are columns 10 to 17
    const ListRun run = run_list(entries, g, keys::joined({down, down, down, home, esc}));
    const ScreenModel& screen = run.screen;
    EXPECT_EQ(screen.faults(), "");
    // The empty entry's row is one cell short: its last cell was only ever written by the bar.
    EXPECT_EQ(screen.text(6, 10, 7), std::string(7, ' '));
    EXPECT_EQ(screen.colour(6, 16), blue);
    EXPECT_EQ(screen.colour(6, 17), red);
    // The long entry ran past the row over the bar, and the overhang stays.
    EXPECT_EQ(screen.text(7, 10, 18), " Gamma-l" "ong-entry ");
    EXPECT_EQ(screen.colour(7, 17), blue);
    EXPECT_EQ(screen.colour(7, 18), red);
    // An entry of width + 1 characters leaves the bar's trailing blank one cell right of the row.
    EXPECT_EQ(screen.text(8, 10, 9), " Delta12 ");
    EXPECT_EQ(screen.colour(8, 17), blue);
    EXPECT_EQ(screen.colour(8, 18), red);
}

TEST_F(SelectionList, RedrawsAFullScreenWindowInOneWrite) {
    const Entries entries = Entries::numbered(100);
    const Geometry g{1, 25, 1, 78};
    const ListRun run = run_list(entries, g, keys::joined({down, page_down, end, esc}));
    EXPECT_EQ(run.writes, 4);  // the first drawing and three redraws
    const Shown s = shown(run.screen, entries, g, 25);
    EXPECT_EQ(s.top, 76);
    EXPECT_EQ(s.current, 100);
}

TEST_F(SelectionList, CutsAnEntryTooLongForTheRowBuffer) {
    const std::string long_entry(300, 'x');
    const Entries entries({"short", long_entry});
    const Geometry g{1, 2, 1, 260};  // entry and padding exceed 255 characters
    const ListRun run = run_list(entries, g, keys::joined({down, esc}));
    const ScreenModel& screen = run.screen;
    // The plain row holds 255 characters after its blank, the bar's end stays beyond it.
    EXPECT_EQ(screen.text(1, 1, 256), " short" + std::string(250, ' '));
    EXPECT_EQ(screen.colour(1, 256), blue);
    EXPECT_EQ(screen.colour(1, 257), red);
    // Over the bar the entry is written whole.
    EXPECT_EQ(screen.text(2, 1, 302), " " + long_entry + " ");
}

// The screen has at most 255 columns: a column and a width beyond them are taken as 255,
// and a negative width as 0, without any arithmetic on them overflowing.
TEST_F(SelectionList, KeepsItsWindowWithinTheScreensColumns) {
    const Entries entries({"one", "two"});
    struct Case {
        int column;
        int width;
        std::string first_drawing;
    };
    const Case cases[] = {
        {INT_MAX, INT_MAX,
         "\x1b[0;37;44m\x1b[1;255H one" + std::string(252, ' ') + "\x1b[2;255H two" + std::string(252, ' ') +
             "\x1b[0;37;41m\x1b[1;255H" + std::string(257, ' ') + "\x1b[1;256Hone"},
        {INT_MIN, INT_MIN,
         "\x1b[0;37;44m\x1b[1;1H o\x1b[2;1H t\x1b[0;37;41m\x1b[1;1H  \x1b[1;2Hone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << ", width " << c.width);
        console::list_items = entries.table();
        fake_terminal::reset(keys::joined({down, enter}));
        EXPECT_EQ(console::select_from_list(nullptr, 2, 1, 2, c.column, c.width), entries[2]);
        EXPECT_TRUE(fake_terminal::output().starts_with(c.first_drawing)) << fake_terminal::output().substr(0, 80);
        console::list_items = nullptr;
    }
}

TEST_F(SelectionList, RefusesCallsItCannotServeWithoutDrawing) {
    const Entries entries = Entries::numbered(3);
    struct Case {
        const char* what;
        const char* const* table;
        int count;
        int first_row;
        int last_row;
    };
    const Case cases[] = {
        {"no entries", entries.table(), 0, 1, 10},
        {"a negative count", entries.table(), -1, 1, 10},
        {"no table", nullptr, 3, 1, 10},
        {"first row below the last", entries.table(), 3, 10, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake_terminal::reset({13});
        console::exit_key = 0;
        console::list_items = c.table;
        EXPECT_EQ(console::select_from_list("fallback", c.count, c.first_row, c.last_row, 1, 10), nullptr);
        EXPECT_EQ(console::exit_key, -2);
        console::detail::flush();
        EXPECT_EQ(fake_terminal::output(), "");
        EXPECT_EQ(fake_terminal::keys_left(), 1u);
        EXPECT_EQ(fake_terminal::pauses(), 0);
    }
    console::list_items = nullptr;
}

}  // namespace
