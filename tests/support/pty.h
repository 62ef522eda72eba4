// A child process on a real pseudo-terminal: the child's standard input, output and error are
// the terminal, which is also its controlling terminal (so a typed Ctrl+C raises SIGINT).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

namespace pty {

class Child {
public:
    Child() = default;
    Child(int master, pid_t pid, int output_pipe = -1) noexcept
        : master_(master), pid_(pid), output_pipe_(output_pipe) {}
    Child(Child&& other) noexcept;
    Child& operator=(Child&&) = delete;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();  // kills a child still running and closes the terminal

    bool started() const noexcept { return master_ >= 0; }
    pid_t pid() const noexcept { return pid_; }

    // Types bytes as the terminal's keyboard would.
    bool send(std::string_view bytes) const;
    // Closes the terminal's master side: the child's terminal hangs up.
    void hang_up();
    // Gives the terminal a new size, as a terminal emulator's window does (the child gets
    // SIGWINCH); false when that fails.
    bool resize(int columns, int rows) const;
    // Closes the reading end of the child's output pipe: its next write raises SIGPIPE.
    void close_output();

    // Reads the child's output (from the terminal, or from its output pipe) until `needle` has appeared since the last take() or the
    // time is up; returns everything read since the last take().
    std::string read_until(std::string_view needle, int timeout_ms = 5000);
    // Reads until the child closes the terminal or the time is up.
    std::string read_to_end(int timeout_ms = 5000);
    // Output read so far and not yet taken; take() also forgets it.
    const std::string& pending() const noexcept { return output_; }
    std::string take();

    // The terminal's settings as the child left them (read through the master side).
    termios settings() const;

    // Waits for the child to end, then reads its output to the end (the terminal or the pipe
    // closes); its wait status, or -1 when it did not end in time.
    int wait(int timeout_ms = 5000);

private:
    bool read_some(int timeout_ms);

    int master_ = -1;
    pid_t pid_ = -1;
    int output_pipe_ = -1;
    bool reaped_ = false;
    std::string output_;
};

// Starts argv[0] (a path) with `extra_env` ("NAME=value") added to this process's
// environment, in `directory` when it is not empty. The terminal is 80 by 25 with the
// line discipline's usual settings. A Child that has not started when forkpty fails.
Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {},
            const std::string& directory = {});

// As spawn, but the child's standard output is a pipe, which the Child's reads read; the
// terminal stays its standard input and error. With `ignore_hangup` the child starts with
// SIGHUP ignored, so that it lives on when its terminal hangs up.
Child spawn_with_output_pipe(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                             bool ignore_hangup = false);

}  // namespace pty
