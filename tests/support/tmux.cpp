/*
 * Drives a program inside a private tmux server by running one short tmux client process per
 * request. The constructor makes a temporary directory, starts the server on a socket in it and
 * wraps the program in a shell that outlives it; the other methods send commands to that socket
 * and parse the text that comes back. No screen state is kept between calls: each look at the
 * screen is a fresh capture, so two calls in a row may see different screens. The waiting methods
 * are therefore polling loops around those captures and formats. The destructor ends the server
 * before it removes the files.
 */
#include "tests/support/tmux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <cstdlib>
#include <thread>

#include "tests/support/child.h"

namespace tmux {

std::string program() {
    // The first executable path in this order wins; PATH is not searched.
    for (const char* path : {"/usr/bin/tmux", "/bin/tmux", "/usr/local/bin/tmux"}) {
        if (access(path, X_OK) == 0) return path;
    }
    return {};
}

std::string gnu_screen() {
    for (const char* path : {"/usr/bin/screen", "/bin/screen", "/usr/local/bin/screen"}) {
        if (access(path, X_OK) == 0) return path;
    }
    return {};
}

GnuScreen in_gnu_screen(const std::string& command, const std::string& after, const std::string& directory) {
    const std::string sockets = directory + "/sockets";
    const std::string configuration = directory + "/screenrc";
    mkdir(sockets.c_str(), 0700);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // GNU screen can read it.
    std::ofstream(configuration) << "autodetach off\n";
    return {{gnu_screen(), "-c", configuration, "-T", "screen", "/bin/sh", "-c",
             command + "; echo " + after + "; exec sleep 600"},
            "SCREENDIR=" + sockets};
}

Session::Session(const std::vector<std::string>& argv, int columns, int rows,
                 const std::vector<std::string>& settings, const std::string& directory) {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the XXXXXX in place, so the string must
    // stay writable and holds the real name afterwards.
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vorka-tmux-XXXXXX";
    // Returning here leaves directory_ empty and started_ false; the destructor takes the empty
    // directory_ to mean that there is nothing to end or remove.
    if (program().empty() || mkdtemp(pattern.data()) == nullptr) return;
    directory_ = pattern;
    socket_ = directory_ + "/socket";
    // A ";" that is an argument of its own separates tmux commands. All go in one call, so
    // remain-on-exit is set before the window exists.
    std::vector<std::string> start = {"start-server", ";", "set-option", "-g", "remain-on-exit", "on", ";",
                                      "new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows)};
    if (!directory.empty()) {
        start.push_back("-c");
        start.push_back(directory);
    }
    for (const std::string& setting : settings) {
        start.push_back("-e");
        start.push_back(setting);
    }
    // The shell stays after the program, so that the terminal's state after it can be read
    // (tmux reports a dead pane's cursor as hidden), and says how it ended.
    start.insert(start.end(), {"/bin/sh", "-c", "\"$@\"; echo \"[ended $?]\"; exec sleep 600", "sh"});
    // The "sh" just before becomes the shell's $0 and argv becomes "$@", so the program's
    // arguments need no quoting, whatever spaces or quotes they hold.
    start.insert(start.end(), argv.begin(), argv.end());
    run(start);
    // The pane has a process id only when the server answers and the window exists.
    started_ = pane("#{pane_pid}") != "";
}

Session::~Session() {
    if (directory_.empty()) return;
    run({"kill-server"});
    // rmdir removes only an empty directory, so the socket has to go first.
    unlink(socket_.c_str());
    rmdir(directory_.c_str());
}

pty::Child Session::attach(int columns, int rows) const {
    pty::Child client = pty::spawn({program(), "-u", "-f", "/dev/null", "-S", socket_, "attach-session", "-t", "0"},
                                   {"TERM=xterm", "LANG=C.UTF-8", "LC_ALL=C.UTF-8"});
    if (client.started()) client.resize(columns, rows);
    // The window follows the client that attached last.
    const std::string wanted = std::to_string(columns) + "x" + std::to_string(rows - 1);
    wait_for_pane("#{window_width}x#{window_height}", wanted);
    return client;
}

std::string Session::run(const std::vector<std::string>& arguments) const {
    // Without -f /dev/null the user's configuration would change the results; -S keeps the call on
    // this session's server.
    std::vector<std::string> argv = {program(), "-u", "-f", "/dev/null", "-S", socket_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return child::run_piped(argv, {}, {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"}).output;
}

void Session::keys(const std::vector<std::string>& names) const {
    std::vector<std::string> arguments = {"send-keys", "-t", "0"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    run(arguments);
}

// With -l a text such as "Enter" is typed as letters rather than pressed as a key, and -- lets the
// text begin with a dash.
void Session::type(const std::string& text) const { run({"send-keys", "-t", "0", "-l", "--", text}); }

void Session::resize(int columns, int rows) const {
    run({"resize-window", "-t", "0", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::vector<std::string> Session::lines() const {
    const std::string screen = run({"capture-pane", "-p", "-t", "0"});
    std::vector<std::string> rows;
    std::size_t from = 0;
    // Blank rows are kept, so an index in the result is the row on the screen; "a\n\nb\n" gives
    // "a", "" and "b".
    for (std::size_t end; (end = screen.find('\n', from)) != std::string::npos; from = end + 1) {
        rows.push_back(screen.substr(from, end - from));
    }
    return rows;
}

std::string Session::line(std::size_t row) const {
    const std::vector<std::string> rows = lines();
    return row < rows.size() ? rows[row] : std::string();
}

std::string Session::highlighted() const {
    const std::string screen = run({"capture-pane", "-p", "-e", "-t", "0"});
    std::size_t from = 0;
    for (std::size_t end; (end = screen.find('\n', from)) != std::string::npos; from = end + 1) {
        const std::string row = screen.substr(from, end - from);
        // The -e capture keeps the colour sequences, and this finds one whose last parameter is
        // 41, the red background, as in ESC [ 37;41m.
        const std::size_t bar = row.find("41m");
        if (bar == std::string::npos) continue;
        // The text from the bar to the next colour change.
        const std::size_t start = bar + 3;
        // When no escape follows, npos minus start is still longer than the rest, so substr takes
        // the row to its end.
        return row.substr(start, row.find('\x1b', start) - start);
    }
    return {};
}

// Replays the colour sequences from the top of the capture up to `text`, since attributes carry on
// until they are changed. The search runs over the raw capture, so a `text` with an attribute
// change inside it is not found.
std::string Session::attributes_at(const std::string& text) const {
    const std::string screen = run({"capture-pane", "-p", "-e", "-t", "0"});
    const std::size_t end = screen.find(text);
    if (end == std::string::npos) return "(missing)";
    bool bold = false;
    std::string foreground;
    std::string background;
    for (std::size_t at = screen.find("\x1b[", 0); at < end; at = screen.find("\x1b[", at + 1)) {
        const std::size_t m = screen.find('m', at);
        if (m == std::string::npos || m > end) break;
        const std::string parameters = screen.substr(at + 2, m - at - 2);
        std::vector<int> numbers;
        for (std::size_t from = 0;;) {
            const std::size_t semicolon = parameters.find(';', from);
            // An empty parameter reads as 0, so ESC [ m resets like ESC [ 0 m.
            numbers.push_back(std::atoi(parameters.substr(from, semicolon - from).c_str()));
            if (semicolon == std::string::npos) break;
            from = semicolon + 1;
        }
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const int n = numbers[i];
            if (n == 0) {
                bold = false;
                foreground.clear();
                background.clear();
            } else if (n == 1) {
                bold = true;
            } else if (n == 22) {
                bold = false;
            } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
                foreground = std::to_string(n);
            } else if (n == 39) {
                foreground.clear();
            } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) {
                background = std::to_string(n);
            } else if (n == 49) {
                background.clear();
            } else if (n == 38 || n == 48) {  // 256 colours or direct colour: its own text
                // The numbers after 38 or 48 belong to the colour: 5;n is two, 2;r;g;b is four.
                // "1;38;5;208" gives "1;38:5:208", and skipping them keeps the 5 and 208 from
                // being read as attributes.
                const std::size_t count = i + 1 < numbers.size() && numbers[i + 1] == 2 ? 4 : 2;
                std::string colour = std::to_string(n);
                for (std::size_t k = 1; k <= count && i + k < numbers.size(); ++k) colour += ":" + std::to_string(numbers[i + k]);
                (n == 38 ? foreground : background) = colour;
                i += count;
            }
        }
        at = m;
    }
    std::string attributes = bold ? "1" : "";
    for (const std::string& part : {foreground, background}) {
        if (part.empty()) continue;
        if (!attributes.empty()) attributes += ';';
        attributes += part;
    }
    return attributes;
}

bool Session::wait_for(const std::string& text, int timeout_ms) const {
    // Only the sleeps are counted, not the time tmux takes, so the real wait can be longer. The
    // screen is read before the time is checked: a time-out of 0 still looks once, and 120 looks
    // at 0, 50, 100 and 150.
    for (int waited = 0;; waited += 50) {
        for (const std::string& row : lines()) {
            if (row.find(text) != std::string::npos) return true;
        }
        if (waited >= timeout_ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool Session::wait_for_gone(const std::string& text, int timeout_ms) const {
    for (int waited = 0;; waited += 50) {
        bool found = false;
        // The text must be absent from every row of one and the same capture.
        for (const std::string& row : lines()) found = found || row.find(text) != std::string::npos;
        if (!found) return true;
        if (waited >= timeout_ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool Session::wait_for_highlighted(const std::string& text, int timeout_ms) const {
    for (int waited = 0;; waited += 20) {
        if (highlighted().find(text) != std::string::npos) return true;
        if (waited >= timeout_ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool Session::wait_for_pane(const std::string& format, const std::string& value, int timeout_ms) const {
    for (int waited = 0;; waited += 20) {
        // The whole value must be equal, unlike the screen waits, which look for a part.
        if (pane(format) == value) return true;
        if (waited >= timeout_ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool Session::write_to_terminal(std::string_view bytes) const {
    // O_NOCTTY keeps the pane's terminal from becoming the test process's controlling terminal.
    // With no pane the path is empty and open fails.
    const int fd = open(pane("#{pane_tty}").c_str(), O_WRONLY | O_NOCTTY);
    if (fd < 0) return false;
    // A partial write counts as a failure, though its bytes have gone out.
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return written;
}

std::string Session::pane(const std::string& format) const {
    std::string value = run({"display-message", "-p", "-t", "0", format});
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

int Session::wait_end(int timeout_ms) const {
    // The marker is what the constructor's shell prints after the program.
    if (!wait_for("[ended ", timeout_ms)) return -1;
    for (const std::string& row : lines()) {
        const std::size_t at = row.find("[ended ");
        // 7 is the length of "[ended ", and atoi stops at the bracket: "[ended 139]" gives 139,
        // which is 128 + signal 11.
        if (at != std::string::npos) return std::atoi(row.c_str() + at + 7);
    }
    return -1;
}

pid_t Session::program_pid() const {
    // The pane's process is the wrapping shell, and the program is its child. Once the program has
    // ended, the shell turns itself into sleep by exec under the same id, so the list of children
    // is empty and the read fails, giving -1.
    const std::string shell = pane("#{pane_pid}");
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    long pid = 0;
    return children >> pid ? static_cast<pid_t>(pid) : -1;
}

}  // namespace tmux
