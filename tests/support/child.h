// Programs started by tests as child processes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace child {

// In a freshly forked child: moves to `directory` when it is not empty, adds `settings`
// ("NAME=value"; an empty value leaves a locale variable without effect) to the environment
// and executes argv[0], a path. Never returns: exit status 126 when the directory cannot be
// entered, 127 when the program cannot be executed.
[[noreturn]] void exec(const std::vector<std::string>& argv, const std::vector<std::string>& settings,
                       const std::string& directory) noexcept;

struct Finished {
    std::string output;  // everything written to standard output
    int status = -1;     // exit status, -1 when it did not exit normally
};

// Runs argv with `input` on its standard input and its standard output on a pipe, and waits
// for it to end. Its standard input is closed once `input` is written.
Finished run_piped(const std::vector<std::string>& argv, std::string_view input = {},
                   const std::vector<std::string>& settings = {}, const std::string& directory = {});

}  // namespace child
