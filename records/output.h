// Text for standard output or standard error, collected in a buffer and written in large
// pieces. Texts are code page 850; they leave in the character set the reader expects.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/codepage.h"

namespace records {

using Charset = console::detail::Charset;

// The character set of the user's locale: what the program's texts are written in, to a
// terminal, a pipe or a file alike.
Charset locale_charset() noexcept;

// The columns of the terminal on `fd` (TIOCGWINSZ); 0 when `fd` is no terminal or the
// terminal does not say.
int terminal_columns(int fd) noexcept;

class Output {
public:
    Output(int fd, Charset charset);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output();  // flushes what is left; a failure then goes unreported (flush first to know)

    // Code page 850 text, translated into the output's character set.
    void text(std::string_view cp850);

    // Writes everything buffered; false once any write has failed (errno kept in error()).
    bool flush();
    int error() const noexcept { return error_; }
    Charset charset() const noexcept { return charset_; }
    // The output is a terminal: someone reads it as it comes (asked once, at the start).
    bool terminal() const noexcept { return terminal_; }
    int fd() const noexcept { return fd_; }

private:
    void reserve(std::size_t bytes);

    int fd_;
    Charset charset_;
    bool terminal_;
    int error_ = 0;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

}  // namespace records
