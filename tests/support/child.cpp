/*
 * Starts programs for tests and collects what they print. run_piped opens one pipe per direction
 * and forks; the child puts its pipe ends on standard input and output, then exec replaces it with
 * the program. The parent writes the input, closes that pipe, reads the output to its end and only
 * then reaps the child. A failed pipe or fork is a test failure and returns a Finished whose
 * status is still -1.
 */
#include "tests/support/child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace child {

void exec(const std::vector<std::string>& argv, const std::vector<std::string>& settings,
          const std::string& directory) noexcept {
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    // putenv keeps the pointer instead of copying, so the strings must last until execv; they do,
    // as this function never returns to its caller.
    for (const std::string& setting : settings) putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

Finished run_piped(const std::vector<std::string>& argv, std::string_view input,
                   const std::vector<std::string>& settings, const std::string& directory) {
    Finished finished;
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return finished;
    }
    if (pipe(from_child) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        close(to_child[0]);
        close(to_child[1]);
        return finished;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(to_child[0], STDIN_FILENO);
        dup2(from_child[1], STDOUT_FILENO);
        // The child's copy of to_child[1] has to go too: while it is open, the program never sees
        // its input end.
        for (const int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
        exec(argv, settings, directory);
    }
    close(to_child[0]);
    // With this copy open, the read loop below would never get the 0 that marks the end of the
    // output.
    close(from_child[1]);
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        close(to_child[1]);
        close(from_child[0]);
        return finished;
    }

    while (!input.empty()) {
        const ssize_t n = write(to_child[1], input.data(), input.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ADD_FAILURE() << "could not write the input: " << std::strerror(errno);
            break;
        }
        input.remove_prefix(static_cast<std::size_t>(n));
    }
    close(to_child[1]);

    char chunk[4096];
    for (;;) {
        const ssize_t n = read(from_child[0], chunk, sizeof chunk);
        if (n > 0) {
            finished.output.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(from_child[0]);

    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) finished.status = WEXITSTATUS(status);
    return finished;
}

}  // namespace child
