// The selection list and the line input field on a screen that changes: options for where
// the list starts and what ends it, redraws on a screen change and on Ctrl+L (the program's
// redraw handler first), ending for a redraw, the full screen's modes, and rows and columns
// anywhere in the range of int.
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/output.h"
#include "console/platform/terminal.h"
#include "tests/support/fake_terminal.h"
#include "tests/support/screen_model.h"
#include "tests/widgets/keys.h"

namespace {

constexpr int ctrl_l = 12;
const std::string red = "0;37;41";

// A script of key values: each byte of `characters`, then `after`.
std::vector<int> script(const std::string& characters, std::vector<int> after = {}) {
    std::vector<int> all;
    for (const char c : characters) all.push_back(static_cast<unsigned char>(c));
    all.insert(all.end(), after.begin(), after.end());
    return all;
}

std::vector<std::string> numbered(int count) {
    std::vector<std::string> texts;
    for (int i = 1; i <= count; ++i) texts.push_back("item " + std::to_string(i));
    return texts;
}

class Redraw : public WithFakeTerminal {
protected:
    void SetUp() override {
        WithFakeTerminal::SetUp();
        texts_ = numbered(100);
        table_ = {nullptr};
        for (const std::string& text : texts_) table_.push_back(text.c_str());
        console::list_items = table_.data();
        handler_calls = 0;
    }
    void TearDown() override {
        console::list_items = nullptr;
        console::set_redraw_handler(nullptr);
        console::leave_full_screen();
        WithFakeTerminal::TearDown();
    }
    // Rows 3 to 12 at column 5, 10 wide: ten rows.
    const char* list(console::ListOptions& options) {
        return console::select_from_list("fallback", 100, 3, 12, 5, 10, options);
    }
    // The entry under the bar and the one on the window's first row, as the screen shows them.
    static std::pair<std::string, std::string> bar_and_top(const ScreenModel& screen) {
        std::string bar;
        for (int row = 3; row <= 12; ++row) {
            if (screen.colour(row, 5) == red) bar = screen.text(row, 6, 8);
        }
        return {bar, screen.text(3, 6, 8)};
    }

    static int handler_calls;
    static void count_and_mark() {
        ++handler_calls;
        console::put_text_at(1, 1, "HANDLER");
    }

    std::vector<std::string> texts_;
    std::vector<const char*> table_;
};
int Redraw::handler_calls = 0;

TEST_F(Redraw, ListStartsWhereTheOptionsSayAndReportsItsPlace) {
    struct Case {
        int current, top;        // in
        int shown_top;           // the window's first entry
        std::string keys;        // Enter follows
        int out_current, out_top;
    };
    const Case cases[] = {
        {1, 0, 1, "", 1, 1},                    // as the plain call
        {5, 0, 1, "", 5, 1},                    // on the first page
        {30, 0, 30, "", 30, 30},                // on the first row
        {95, 0, 91, "", 95, 91},                // the last page
        {30, 25, 25, "", 30, 25},               // a top that shows it is kept
        {30, 35, 30, "", 30, 30},               // one that does not is not
        {30, 95, 30, "", 30, 30},               // nor one that leaves rows empty
        {0, 0, 1, "", 1, 1},                    // kept within the entries
        {1000, 0, 91, "", 100, 91},
        {30, 25, 25, keys::down + keys::down, 32, 25},
        {30, 0, 40, keys::page_down, 40, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + "/" + std::to_string(c.top));
        fake_terminal::reset(c.keys + keys::enter);
        console::ListOptions options;
        options.current = c.current;
        options.top = c.top;
        const char* result = list(options);
        EXPECT_EQ(options.current, c.out_current);
        EXPECT_EQ(options.top, c.out_top);
        EXPECT_EQ(console::exit_key, c.out_current);
        EXPECT_EQ(result, table_[static_cast<std::size_t>(c.out_current)]);
        ScreenModel screen;
        screen.feed(fake_terminal::output());
        EXPECT_EQ(screen.faults(), "");
        EXPECT_EQ(bar_and_top(screen).second, "item " + std::to_string(c.shown_top) + (c.shown_top < 10 ? "  " : c.shown_top < 100 ? " " : ""));

        // The same options again: the same window.
        fake_terminal::reset(keys::esc);
        list(options);
        ScreenModel again;
        again.feed(fake_terminal::output());
        EXPECT_EQ(bar_and_top(again), bar_and_top(screen));
    }
}

TEST_F(Redraw, MoreEndingKeysEndWithTheirNegativeCode) {
    const int ending[] = {'/', console::KEY_F3, 'x', 0};
    struct Case {
        std::string keys;
        int exit_key;
        int current;
    };
    const Case cases[] = {
        {keys::down + "/", -'/', 2},
        {std::string("\0=", 2), -console::KEY_F3, 1},  // F3: prefix 0, scan code 61
        {"x", -'x', 1},                                // a letter given here ends instead of jumping
        {"i", -2, 0},                                  // other letters still jump; Esc follows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exit_key);
        fake_terminal::reset(c.keys + (c.exit_key == -2 ? keys::esc : ""));
        console::ListOptions options;
        options.ending_keys = ending;
        const char* result = list(options);
        EXPECT_EQ(console::exit_key, c.exit_key);
        if (c.exit_key != -2) {
            EXPECT_STREQ(result, "fallback");
            EXPECT_EQ(options.current, c.current);
        }
    }
    // The plain call knows none of them.
    fake_terminal::reset("/x" + keys::enter);
    console::ListOptions plain;
    list(plain);
    EXPECT_EQ(console::exit_key, 1);
}

TEST_F(Redraw, ListRedrawsWholeOnCtrlLAndOnAScreenChangeAfterTheHandler) {
    for (const bool with_handler : {false, true}) {
        SCOPED_TRACE(with_handler);
        console::set_redraw_handler(with_handler ? count_and_mark : nullptr);
        handler_calls = 0;
        for (const std::vector<int>& keys :
             {script(keys::down + keys::down, {ctrl_l}),
              script(keys::down + keys::down, {fake_terminal::later, fake_terminal::screen_change})}) {
            std::vector<int> all = keys;
            const std::vector<int> enter = script(keys::enter);
            all.insert(all.end(), enter.begin(), enter.end());
            fake_terminal::reset(all);
            const int calls_before = handler_calls;
            console::ListOptions options;
            list(options);
            EXPECT_EQ(console::exit_key, 3);
            EXPECT_EQ(handler_calls - calls_before, with_handler ? 1 : 0);
            // The window's last row is drawn four times: at the start, for each Down, and
            // once more whole, after the handler's text.
            const std::string out = fake_terminal::output();
            std::size_t last_rows = 0;
            std::size_t last_drawing = 0;
            for (std::size_t at = 0; (at = out.find("\x1b[12;5H", at)) != std::string::npos; ++at) {
                ++last_rows;
                last_drawing = at;
            }
            EXPECT_EQ(last_rows, 4u);
            const std::size_t from = out.rfind("\x1b[3;5H", last_drawing);
            if (with_handler) {
                EXPECT_LT(out.find("HANDLER"), from);
            }
            ScreenModel redrawn;
            redrawn.feed(out.substr(from));
            EXPECT_EQ(redrawn.faults(), "");
            EXPECT_EQ(redrawn.bells(), 0);
            EXPECT_EQ(redrawn.text(3, 6, 6), "item 1");
            EXPECT_EQ(redrawn.text(12, 6, 7), "item 10");
            EXPECT_EQ(bar_and_top(redrawn).first, "item 3  ");
        }
    }
}

TEST_F(Redraw, ListAndFieldEndForARedrawWhenAsked) {
    console::set_redraw_handler(count_and_mark);
    for (const std::vector<int>& keys : {script(keys::down, {ctrl_l}), script(keys::down, {fake_terminal::screen_change})}) {
        fake_terminal::reset(keys);
        console::ListOptions options;
        options.end_on_redraw = true;
        EXPECT_STREQ(list(options), "fallback");
        EXPECT_EQ(console::exit_key, console::EXIT_REDRAW);
        EXPECT_EQ(options.current, 2);
        EXPECT_EQ(handler_calls, 0);

        char text[] = "abcdef";
        fake_terminal::reset(script(keys::right + "X" + keys::ins, {keys[1] == ctrl_l ? ctrl_l : fake_terminal::screen_change}));
        console::FieldOptions field;
        field.end_on_redraw = true;
        EXPECT_EQ(console::edit_line(text, 3, 6, field), text);
        EXPECT_EQ(console::exit_key, console::EXIT_REDRAW);
        EXPECT_STREQ(text, "aXcdef");
        EXPECT_EQ(field.cursor, 3);
        EXPECT_TRUE(field.insert);
        EXPECT_EQ(handler_calls, 0);

        // Called again with the same options, the field goes on where it was.
        fake_terminal::reset("Y" + keys::enter);
        console::edit_line(text, 3, 6, field);
        EXPECT_STREQ(text, "aXYcde");
        EXPECT_EQ(field.cursor, 4);
    }
}

TEST_F(Redraw, FieldRedrawsOnCtrlLAndAScreenChangeWithoutABell) {
    console::set_redraw_handler(count_and_mark);
    char text[] = "abcdef";
    fake_terminal::reset(script("X", {ctrl_l, fake_terminal::later, fake_terminal::screen_change, 'Y', 13}));
    console::edit_line(text, 3, 6);
    EXPECT_EQ(console::exit_key, 13);
    EXPECT_STREQ(text, "XYcdef");
    EXPECT_EQ(handler_calls, 2);
    ScreenModel screen;
    const std::string out = fake_terminal::output();
    screen.feed(out);
    EXPECT_EQ(screen.bells(), 0);
    EXPECT_EQ(screen.faults(), "");
    // After the handler's last text, the field whole again in its open colours.
    const std::size_t handler = out.rfind("HANDLER");
    ASSERT_NE(handler, std::string::npos);
    EXPECT_NE(out.find("\x1b[0;30;46m\x1b[6;3HXbcdef", handler), std::string::npos);
    EXPECT_EQ(screen.text(6, 3, 6), "XYcdef");
}

TEST_F(Redraw, FullScreenModesAndTheFieldsCursor) {
    fake_terminal::reset();
    console::enter_full_screen();
    console::enter_full_screen();  // no second switch
    ScreenModel screen;
    screen.feed(fake_terminal::output());
    EXPECT_EQ(fake_terminal::output(), "\x1b[?1049h\x1b[?25l");
    EXPECT_TRUE(screen.alternate_screen());
    EXPECT_FALSE(screen.cursor_shown());

    // The field shows the cursor while it is open and hides it again.
    char text[] = "abc";
    fake_terminal::reset(script("x", {fake_terminal::later, 13}));
    console::edit_line(text, 3, 6);
    const std::string field_output = fake_terminal::output();
    const std::size_t shown = field_output.find("\x1b[?25h");
    ASSERT_NE(shown, std::string::npos);
    EXPECT_LT(shown, field_output.find('x'));
    screen.feed(field_output);
    EXPECT_FALSE(screen.cursor_shown());
    EXPECT_EQ(screen.faults(), "");

    // restore_terminal leaves it, after what was drawn.
    fake_terminal::reset();
    console::put_text_at(2, 2, "last");
    console::restore_terminal();
    EXPECT_EQ(fake_terminal::output(), "\x1b[2;2Hlast\x1b[?25h\x1b[?1049l\x1b[0m");
    screen.feed(fake_terminal::output());
    EXPECT_FALSE(screen.alternate_screen());
    EXPECT_TRUE(screen.cursor_shown());
    fake_terminal::reset();
    console::leave_full_screen();
    EXPECT_EQ(fake_terminal::output(), "");

    // Without the full screen the field writes no mode at all.
    fake_terminal::reset(script(keys::enter));
    console::edit_line(text, 3, 6);
    EXPECT_EQ(fake_terminal::output().find("\x1b[?"), std::string::npos);
}

TEST_F(Redraw, TerminalSizeComesFromTheTerminal) {
    EXPECT_EQ(console::terminal_size().rows, 25);
    EXPECT_EQ(console::terminal_size().columns, 80);
    fake_terminal::set_size(43, 132);
    EXPECT_EQ(console::terminal_size().rows, 43);
    EXPECT_EQ(console::terminal_size().columns, 132);
    // A screen change counts on.
    const unsigned before = console::screen_changes();
    fake_terminal::reset({fake_terminal::screen_change});
    EXPECT_EQ(console::key_available(), 0);
    console::platform::terminal().pause_ms(10);
    EXPECT_EQ(console::screen_changes(), before + 1);
}

TEST_F(Redraw, RowsAndColumnsAnywhereInTheRangeOfInt) {
    struct Case {
        int first_row, last_row, column, width;
        const char* last_row_cursor;  // the cursor sequence of the window's last row
    };
    const Case cases[] = {
        {INT_MAX - 2, INT_MAX, 5, 10, "\x1b[2147483647;5H"},
        {INT_MAX, INT_MAX, 1, 10, "\x1b[2147483647;1H"},
        {INT_MIN, INT_MIN + 3, 5, 10, "\x1b[2147483651;5H"},
        {1, INT_MAX, INT_MAX, INT_MAX, "\x1b[100;255H"},
        {INT_MIN, INT_MAX, INT_MIN, INT_MIN, "\x1b[2147483747;1H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first_row) + ".." + std::to_string(c.last_row));
        fake_terminal::reset(keys::down + keys::page_down + keys::end + keys::page_up + "i" + keys::home + keys::up +
                             keys::enter);
        console::ListOptions options;
        options.current = 50;
        console::select_from_list("fallback", 100, c.first_row, c.last_row, c.column, c.width, options);
        EXPECT_EQ(console::exit_key, 100);  // Up on the first entry wraps to the last
        EXPECT_NE(fake_terminal::output().find(c.last_row_cursor), std::string::npos);
    }
    for (const int place : {INT_MAX, INT_MIN, 0}) {
        SCOPED_TRACE(place);
        char text[] = "abc";
        fake_terminal::reset("x" + keys::end + keys::left + "y" + keys::enter);
        console::edit_line(text, place, place);
        EXPECT_EQ(console::exit_key, 13);
        EXPECT_STREQ(text, "xby");  // End goes past the last non-blank, Left back onto it
    }
    EXPECT_NE(fake_terminal::output().find("\x1b[0;0H"), std::string::npos);
}

}  // namespace
