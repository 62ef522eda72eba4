// A program on a real terminal emulator: a tmux server of the test's own (its socket in a
// fresh private directory), one window of a given size running the program. The tests type
// keys into it, resize it, and read the screen as tmux shows it.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/pty.h"

namespace tmux {

class Session {
public:
    // Starts argv (argv[0] a path) in a window of `columns` by `rows`, in `directory`, with
    // `settings` ("NAME=value") in its environment. The window stays when the program ends,
    // so that its last screen and exit status can be read.
    Session(const std::vector<std::string>& argv, int columns, int rows, const std::vector<std::string>& settings,
            const std::string& directory);
    ~Session();  // ends the server and the program
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool started() const noexcept { return started_; }

    // A client attached to the session on a terminal of `columns` by `rows`, with tmux's
    // status line on its last row as users have it: the window is one row shorter. The
    // client ends with the returned Child.
    pty::Child attach(int columns, int rows) const;

    void keys(const std::vector<std::string>& names) const;  // tmux key names: "Enter", "C-l", "F3", "/"
    void type(const std::string& text) const;                 // literal text (UTF-8)
    void resize(int columns, int rows) const;

    // The screen as tmux shows it, one line per row (trailing blanks dropped), UTF-8.
    std::vector<std::string> lines() const;
    // One row of it (counted from 0), "" when the screen has no such row.
    std::string line(std::size_t row) const;
    // The text of the row on which light grey on red (the selection bar) begins, "" if none.
    std::string highlighted() const;
    // Polls the screen until a row contains `text`; false when the time is up.
    bool wait_for(const std::string& text, int timeout_ms = 5000) const;
    // Polls until no row contains `text`.
    bool wait_for_gone(const std::string& text, int timeout_ms = 5000) const;
    // Polls until the selection bar's row contains `text`.
    bool wait_for_highlighted(const std::string& text, int timeout_ms = 3000) const;
    // The attributes in force where `text` first appears on the screen, as tmux holds them:
    // "1" for bold, then the foreground and background parameters ("1;36;44", "37;40"); ""
    // for the terminal's own attributes, "(missing)" when the screen does not show `text`.
    std::string attributes_at(const std::string& text) const;
    // A tmux format of the pane, e.g. "#{alternate_on}", "#{cursor_flag}", "#{pane_dead}".
    std::string pane(const std::string& format) const;
    // Polls until the pane's `format` reads `value`.
    bool wait_for_pane(const std::string& format, const std::string& value, int timeout_ms = 5000) const;
    // Writes `bytes` to the pane's terminal from outside the program, as another process
    // writing there would; false when that fails.
    bool write_to_terminal(std::string_view bytes) const;
    // Waits until the program has ended; its exit status as the shell gives it (128 + the
    // signal for one that ended it), or -1 when the time is up.
    int wait_end(int timeout_ms = 5000) const;
    // The program's process id, -1 once it has ended.
    pid_t program_pid() const;

private:
    std::string run(const std::vector<std::string>& arguments) const;

    std::string directory_;
    std::string socket_;
    bool started_ = false;
};

// The tmux program, or "" when it is not installed (the test is then skipped).
std::string program();

// GNU screen, or "" when it is not installed.
std::string gnu_screen();

// What runs `command` (a shell command) in GNU screen inside a session: no configuration of
// the user's, TERM=screen inside, its sockets and its configuration in `directory` (mode
// 0700, made by the caller and removed after the session), and GNU screen ending, not
// detaching, when the session ends. After the command the shell writes `after` and stays,
// so that the attributes of the shell's next output can be read.
struct GnuScreen {
    std::vector<std::string> argv;
    std::string setting;  // SCREENDIR=..., for the session's settings
};
GnuScreen in_gnu_screen(const std::string& command, const std::string& after, const std::string& directory);

}  // namespace tmux
