// Keys as real terminal emulators send them. A virtual X server (Xvfb) runs each emulator
// with the key driver inside `script -f`, which copies everything the driver prints to a log;
// xdotool presses the keys through XTEST after focusing the emulator's window (a synthetic
// event sent to the window, xdotool's --window, is ignored by xterm). Each key's values are
// read back from the log before the next key is pressed, so a swallowed or extra value shows
// at the key that caused it. After the driver ends, the shell in the emulator copies the
// bytes of a key to a file, which shows the key modes the driver left behind.
//
// Every emulator runs twice: as it starts, and with the application keypad and cursor keys
// left set by a program before (the shell writes ESC = ESC [ ? 1 h before the driver starts).
// st runs a third time with the driver's output in a file, so that no key modes are asked
// for and st sends the keys of the mode it starts in.
// Where the X server or a program is missing, the tests are skipped and say why.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string driver = KEY_DRIVER;

// The program's path in the usual directories, "" when it is not installed.
std::string path_of(const std::string& program) {
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
        const std::string path = dir + program;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

bool installed(const std::string& program) { return !path_of(program).empty(); }

// argv with its program named by its path, as child::exec wants it.
std::vector<std::string> with_path(std::vector<std::string> argv) {
    if (!argv.empty() && argv[0].find('/') == std::string::npos) {
        const std::string path = path_of(argv[0]);
        if (!path.empty()) argv[0] = path;
    }
    return argv;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts argv with `settings` added to the environment, its output to /dev/null.
pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& settings, int keep_fd = -1) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    for (int fd = 3; fd < 256; ++fd) {
        if (fd != keep_fd) close(fd);
    }
    child::exec(with_path(argv), settings, {});
}

// Waits up to `timeout_ms` for `pid`; true when it ended.
bool wait_for(pid_t pid, int timeout_ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < end) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || done < 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (!wait_for(pid, 2000)) {
        kill(pid, SIGKILL);
        wait_for(pid, 2000);
    }
}

// Runs argv and returns its standard output; empty when it fails.
std::string output_of(const std::vector<std::string>& argv, const std::vector<std::string>& settings) {
    const child::Finished finished = child::run_piped(with_path(argv), {}, settings);
    return finished.status == 0 ? finished.output : std::string();
}

// One X server for all the tests of this program.
class VirtualDisplay {
public:
    static VirtualDisplay& get() {
        static VirtualDisplay display;
        return display;
    }
    bool ready() const { return !display_.empty(); }
    const std::string& why_not() const { return why_not_; }
    std::string setting() const { return "DISPLAY=" + display_; }

private:
    VirtualDisplay() {
        if (!installed("Xvfb")) {
            why_not_ = "Xvfb is not installed (Debian package xvfb)";
            return;
        }
        int ready[2];
        if (pipe(ready) != 0) {
            why_not_ = "no pipe for Xvfb";
            return;
        }
        // Xvfb picks a free display and writes its number to the pipe once it takes clients.
        pid_ = start({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", "1280x1024x24", "-nolisten",
                      "tcp"},
                     {}, ready[1]);
        close(ready[1]);
        std::string number;
        pollfd_read(ready[0], number);
        close(ready[0]);
        while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
        if (number.empty()) {
            why_not_ = "Xvfb did not start";
            stop(pid_);
            pid_ = -1;
            return;
        }
        display_ = ":" + number;
    }
    ~VirtualDisplay() { stop(pid_); }

    static void pollfd_read(int fd, std::string& text) {
        const auto end = Clock::now() + std::chrono::seconds(20);
        const int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        while (Clock::now() < end) {
            char chunk[32];
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n > 0) {
                text.append(chunk, static_cast<std::size_t>(n));
                if (text.find('\n') != std::string::npos) return;
            } else if (n == 0) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    pid_t pid_ = -1;
    std::string display_;
    std::string why_not_;
};

// A private directory for one run's files, removed at the end.
class Scratch {
public:
    Scratch() {
        char name[] = "/tmp/emulator-keys-XXXXXX";
        if (mkdtemp(name) != nullptr) path_ = name;
    }
    ~Scratch() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct Emulator {
    const char* name;
    const char* program;
    std::vector<std::string> (*command)(const std::string& title, const std::string& script);
    // Draws with OpenGL, or needs more than Xvfb offers: where its window does not open, the
    // run is skipped instead of failed.
    bool may_not_start = false;
};

const Emulator emulators[] = {
    {"xterm", "xterm",
     [](const std::string& t, const std::string& s) -> std::vector<std::string> {
         return {"xterm", "-T", t, "-e", "/bin/sh", "-c", s};
     }},
    {"urxvt", "urxvt",
     [](const std::string& t, const std::string& s) -> std::vector<std::string> {
         return {"urxvt", "-title", t, "-e", "/bin/sh", "-c", s};
     }},
    {"st", "st",
     [](const std::string& t, const std::string& s) -> std::vector<std::string> {
         return {"st", "-t", t, "-e", "/bin/sh", "-c", s};
     }},
    {"mlterm", "mlterm",
     [](const std::string& t, const std::string& s) -> std::vector<std::string> {
         return {"mlterm", "-T", t, "-e", "/bin/sh", "-c", s};
     }},
    {"kitty", "kitty",
     [](const std::string& t, const std::string& s) -> std::vector<std::string> {
         return {"kitty", "--config", "NONE", "-T", t, "/bin/sh", "-c", s};
     },
     true},
    {"alacritty", "alacritty",
     [](const std::string& t, const std::string& s) -> std::vector<std::string> {
         return {"alacritty", "-t", t, "-e", "/bin/sh", "-c", s};
     },
     true},
    {"sakura", "sakura",
     [](const std::string& t, const std::string& s) -> std::vector<std::string> {
         // sakura splits its command line as a shell does
         std::string quoted = "'";
         for (const char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
         return {"sakura", "-t", t, "-x", "/bin/sh -c " + quoted + "'"};
     },
     true},
};

// A key as xdotool names it, and the values read_key gives for it.
struct KeyRow {
    std::string key;
    std::vector<int> values;
};

// What a PC keyboard gives, and what every emulator here must give too.
std::vector<KeyRow> common_keys() {
    return {
        {"a", {'a'}}, {"shift+a", {'A'}}, {"1", {'1'}}, {"adiaeresis", {0x84}}, {"ctrl+a", {1}},
        {"Return", {13}}, {"BackSpace", {8}}, {"Tab", {9}}, {"shift+Tab", {0, 15}},
        {"Up", {224, 72}}, {"Down", {224, 80}}, {"Left", {224, 75}}, {"Right", {224, 77}},
        {"Home", {224, 71}}, {"End", {224, 79}}, {"Insert", {224, 82}}, {"Delete", {224, 83}},
        {"Prior", {224, 73}}, {"Next", {224, 81}},
        {"F1", {0, 59}}, {"F2", {0, 60}}, {"F3", {0, 61}}, {"F4", {0, 62}}, {"F5", {0, 63}}, {"F6", {0, 64}},
        {"F7", {0, 65}}, {"F8", {0, 66}}, {"F9", {0, 67}}, {"F10", {0, 68}}, {"F11", {0, 133}},
        {"F12", {0, 134}},
        {"shift+F1", {0, 84}}, {"shift+F5", {0, 88}}, {"shift+F12", {0, 136}}, {"ctrl+F1", {0, 94}},
        {"ctrl+F10", {0, 103}}, {"alt+F1", {0, 104}}, {"alt+F4", {0, 107}}, {"alt+F12", {0, 140}},
        {"ctrl+Up", {224, 141}}, {"ctrl+Down", {224, 145}}, {"ctrl+Left", {224, 115}},
        {"ctrl+Right", {224, 116}}, {"ctrl+Home", {224, 119}}, {"ctrl+End", {224, 117}},
        {"ctrl+Prior", {224, 132}}, {"ctrl+Next", {224, 118}}, {"ctrl+Insert", {224, 146}},
        {"ctrl+Delete", {224, 147}},
        {"shift+Up", {224, 72}}, {"shift+Home", {224, 71}}, {"shift+End", {224, 79}},
        {"shift+Delete", {224, 83}},
        {"alt+Up", {224, 152}}, {"alt+Down", {224, 160}}, {"alt+Left", {224, 155}}, {"alt+Right", {224, 157}},
        {"alt+Home", {224, 151}}, {"alt+End", {224, 159}}, {"alt+Insert", {224, 162}},
        {"alt+Delete", {224, 163}}, {"alt+Prior", {224, 153}}, {"alt+Next", {224, 161}},
        {"alt+a", {0, 30}}, {"alt+x", {0, 45}}, {"alt+q", {0, 16}}, {"alt+1", {0, 120}}, {"alt+0", {0, 129}},
        {"alt+BackSpace", {0, 14}}, {"alt+Return", {0, 28}},
        // no byte of their own in any of these emulators: the plain key's
        {"ctrl+Return", {13}}, {"ctrl+BackSpace", {8}}, {"ctrl+Tab", {9}},
        // the keypad with NumLock off
        {"KP_Home", {224, 71}}, {"KP_Up", {224, 72}}, {"KP_Prior", {224, 73}}, {"KP_Left", {224, 75}},
        {"KP_Begin", {}}, {"KP_Right", {224, 77}}, {"KP_End", {224, 79}}, {"KP_Down", {224, 80}},
        {"KP_Next", {224, 81}}, {"KP_Insert", {224, 82}}, {"KP_Delete", {224, 83}}, {"KP_Enter", {13}},
        {"KP_Add", {'+'}}, {"KP_Subtract", {'-'}}, {"KP_Multiply", {'*'}}, {"KP_Divide", {'/'}},
    };
}

// Where an emulator sends the same bytes for two keys, what arrives is the other key's; where
// it keeps a key for itself, nothing arrives.
std::map<std::string, std::vector<int>> differences(const std::string& emulator) {
    if (emulator == "xterm") {
        return {{"alt+Return", {}}};  // its full-screen toggle
    }
    if (emulator == "urxvt") {
        return {{"shift+F1", {0, 133}}};  // Shift+F1 and F11 are both ESC [ 2 3 ~
    }
    if (emulator == "st") {
        // st sends these as the plain key's sequence, without their modifier
        return {{"ctrl+Home", {224, 71}},  {"alt+Home", {224, 71}},  {"alt+End", {224, 79}},
                {"alt+Insert", {224, 82}}, {"alt+Delete", {224, 83}}, {"alt+Prior", {224, 73}},
                {"alt+Next", {224, 81}}};
    }
    if (emulator == "mlterm") {
        // its own shortcuts
        return {{"shift+F1", {}}, {"shift+F5", {}}, {"ctrl+F1", {}}};
    }
    if (emulator == "kitty") {
        return {{"ctrl+Tab", {}}};  // its next-tab shortcut
    }
    if (emulator == "alacritty") {
        return {{"shift+Home", {}}, {"shift+End", {}}};  // scroll to the top and bottom of its history
    }
    if (emulator == "sakura") {
        // its full screen, copy, and scrolling to the top and bottom of its history
        return {{"F11", {}}, {"ctrl+Insert", {}}, {"shift+Home", {}}, {"shift+End", {}}};
    }
    return {};
}

std::vector<int> values_in(const std::string& log) {
    std::vector<int> values;
    std::size_t at = 0;
    while ((at = log.find("v=", at)) != std::string::npos) {
        at += 2;
        values.push_back(std::atoi(log.c_str() + at));
    }
    return values;
}

std::string shown(const std::vector<int>& values) {
    std::string text = "{";
    for (const int v : values) text += (text.size() > 1 ? ", " : "") + std::to_string(v);
    return text + "}";
}

struct EmulatorRun {
    const Emulator* emulator;
    bool keypad_preset;
    // The driver's standard output to the log file instead of the terminal: the toolkit asks
    // for no key modes, and the keys come as the emulator sends them in the mode it starts in.
    bool no_key_modes = false;
};

class EmulatorKeys : public testing::TestWithParam<EmulatorRun> {};

TEST_P(EmulatorKeys, ArriveAsPcKeyValues) {
    const EmulatorRun& run = GetParam();
    VirtualDisplay& display = VirtualDisplay::get();
    if (!display.ready()) GTEST_SKIP() << display.why_not();
    for (const char* program : {"xdotool", "script", run.emulator->program}) {
        if (!installed(program)) GTEST_SKIP() << program << " is not installed";
    }
    Scratch scratch;
    ASSERT_FALSE(scratch.path().empty());
    const std::string log = scratch.path() + "/log";
    const std::string after = scratch.path() + "/after";
    // A title of its own for every run: the window of the run before may not be gone yet.
    static int runs = 0;
    const std::string title = std::string("emulator-keys-") + run.emulator->name + "-" + std::to_string(getpid()) +
                              "-" + std::to_string(++runs);
    // The driver under script -f; then the bytes of the next keys, read raw, into `after`.
    const std::string reader = run.no_key_modes ? driver + " read > " + log : "script -fqc '" + driver + " read' " + log;
    const std::string script = std::string(run.keypad_preset ? "printf '\\033=\\033[?1h'; " : "") + reader +
                               "; stty raw -echo; touch " + after +
                               ".ready; timeout --foreground 2 cat > " + after + "; stty sane";
    // Mesa draws in software where there is no GPU; no emulator reads the user's settings.
    const std::string config = scratch.path() + "/config";
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    const std::vector<std::string> settings = {display.setting(), "LC_ALL=C.UTF-8", "LANG=C.UTF-8",
                                               "LIBGL_ALWAYS_SOFTWARE=1", "XDG_CONFIG_HOME=" + config};
    const pid_t pid = start(run.emulator->command(title, script), settings);
    bool ended = false;

    struct Kill {
        pid_t pid;
        const bool& ended;
        ~Kill() {
            if (!ended) stop(pid);
        }
    } kill_at_end{pid, ended};

    auto wait_until = [](auto done, int timeout_ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (!done()) {
            if (Clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    };
    // An emulator that may not start here is skipped when the driver has not started in it in
    // 30 s, or when it ended.
    const bool ready = wait_until(
        [&] {
            int status = 0;
            if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
            return ended || read_file(log).find("ready") != std::string::npos;
        },
        30000);
    if (run.emulator->may_not_start && (!ready || ended)) {
        GTEST_SKIP() << run.emulator->name << (ended ? " ended" : " did not start the driver in 30 s")
                     << " under Xvfb (without a GPU, it draws with Mesa's software renderer)";
    }
    ASSERT_TRUE(ready && !ended) << run.emulator->name << " did not start the driver";
    std::string window;
    wait_until(
        [&] {
            window = output_of({"xdotool", "search", "--name", title}, settings);
            return !window.empty();
        },
        5000);
    window = window.substr(0, window.find('\n'));
    ASSERT_FALSE(window.empty()) << "no window named " << title;
    // A window just mapped may refuse the focus for a moment.
    ASSERT_TRUE(wait_until(
        [&] { return !output_of({"xdotool", "windowfocus", "--sync", window, "getwindowfocus"}, settings).empty(); },
        5000))
        << "the window of " << run.emulator->name << " took no focus";

    auto press = [&](const std::vector<std::string>& keys) {
        // 50 ms between keys of one press (those after the driver ends). A key alone needs no delay, except
        // one the keyboard map lacks: xdotool maps it for the press and must not take the
        // mapping away before the emulator has looked the key up.
        const bool mapped_for_the_press = keys.size() == 1 && keys[0] == "adiaeresis";
        std::vector<std::string> argv = {"xdotool", "key", "--delay",
                                         keys.size() > 1 || mapped_for_the_press ? "50" : "1"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        output_of(argv, settings);
    };
    std::size_t seen = 0;
    // The values that arrive for a key: as many as expected, or what came in the time.
    auto values_for = [&](const std::vector<std::string>& keys, std::size_t expected) {
        press(keys);
        std::vector<int> values;
        wait_until(
            [&] {
                values = values_in(read_file(log));
                return values.size() >= seen + expected;
            },
            expected == 0 ? 0 : 5000);
        if (expected == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        values = values_in(read_file(log));
        std::vector<int> got(values.begin() + static_cast<std::ptrdiff_t>(std::min(seen, values.size())), values.end());
        seen = values.size();
        return got;
    };

    std::vector<KeyRow> keys = common_keys();
    for (const auto& [key, values] : differences(run.emulator->name)) {
        for (KeyRow& row : keys) {
            if (row.key == key) row.values = values;
        }
    }
    for (const KeyRow& row : keys) {
        EXPECT_EQ(shown(values_for({row.key}, row.values.size())), shown(row.values)) << "key " << row.key;
    }
    // Esc alone is a key of its own once the time-out has passed, and the next letter is the
    // letter, not Alt and it. (Esc and x pressed 50 ms apart are not enough here: under load an
    // emulator such as alacritty handles both key events at once and writes ESC x in one go.)
    EXPECT_EQ(shown(values_for({"Escape"}, 1)), shown({27})) << "Esc alone";
    EXPECT_EQ(shown(values_for({"x"}, 1)), shown({'x'})) << "x after Esc";

    press({"q"});
    ASSERT_TRUE(wait_until([&] { return access((after + ".ready").c_str(), F_OK) == 0; }, 5000))
        << "the driver did not end";
    const std::string log_text = read_file(log);
    EXPECT_EQ(values_in(log_text).back(), 'q');
    // The keys as the driver left them: the keypad numeric, and Alt+a as before it (an ESC
    // prefix, but an 8-bit character in xterm and mlterm). The cursor keys as the program
    // before had set them where the terminal keeps saved modes (XTRESTORE in xterm, mlterm
    // and kitty), else normal. sakura's Alt is not pressed: it takes the way out's "Alt without
    // ESC prefix" (ESC [ ? 1036 l) and brings nothing back, so that Alt+a sends a bare "a".
    const std::string name = run.emulator->name;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (name == "sakura") {
        press({"KP_Home", "Up"});
    } else {
        press({"KP_Home", "Up", "alt+a"});
    }
    wait_for(pid, 5000);
    const std::string left = read_file(after);
    const bool restores = name == "xterm" || name == "mlterm" || name == "kitty";
    const std::string up = run.keypad_preset && restores ? "\x1bOA" : "\x1b[A";
    const std::map<std::string, std::string> home = {{"xterm", "\x1b[H"},  {"urxvt", "\x1b[7~"}, {"st", "\x1b[H"},
                                                     {"mlterm", "\x1b[H"}, {"kitty", "\x1b[H"},  {"alacritty", "\x1b[H"},
                                                     {"sakura", "\x1b[H"}};
    const std::string keypad_home = run.keypad_preset && restores ? "\x1bOH" : home.at(name);
    const std::string alt_a = name == "sakura"                       ? ""
                              : name == "xterm" || name == "mlterm" ? "\xc3\xa1"
                                                                    : "\x1b" "a";
    EXPECT_EQ(testing::PrintToString(left), testing::PrintToString(keypad_home + up + alt_a))
        << "KP_Home, Up and Alt+a after the driver ended";
}

std::vector<EmulatorRun> all_runs() {
    std::vector<EmulatorRun> runs;
    for (const Emulator& e : emulators) {
        runs.push_back({&e, false});
        runs.push_back({&e, true});
        // st's own sequences, as a terminal sends them that ignores the request, and alacritty's
        // keypad Enter without the keypad mode (a line feed)
        if (std::string(e.name) == "st" || std::string(e.name) == "alacritty") runs.push_back({&e, false, true});
    }
    return runs;
}

INSTANTIATE_TEST_SUITE_P(Emulators, EmulatorKeys, testing::ValuesIn(all_runs()),
                         [](const testing::TestParamInfo<EmulatorRun>& row) {
                             return std::string(row.param.emulator->name) +
                                    (row.param.no_key_modes    ? "WithoutKeyModes"
                                     : row.param.keypad_preset ? "ApplicationKeypadPreset"
                                                               : "AsItStarts");
                         });

}  // namespace
