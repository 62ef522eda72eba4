// Text for standard output or standard error, collected in a buffer and written in large
// pieces. Texts are code page 850; they leave as UTF-8 where the reader expects it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace records {

// The toolkit's rule: a terminal whose locale uses UTF-8 gets UTF-8, anything else the
// code page's bytes.
bool is_utf8_terminal(int fd) noexcept;

class Output {
public:
    Output(int fd, bool utf8);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output();  // flushes what is left; a failure then goes unreported (flush first to know)

    // Code page 850 text, translated when the output is UTF-8.
    void text(std::string_view cp850);

    // Writes everything buffered; false once any write has failed (errno kept in error()).
    bool flush();
    int error() const noexcept { return error_; }
    bool utf8() const noexcept { return utf8_; }

private:
    void reserve(std::size_t bytes);
    void append(std::string_view bytes);

    int fd_;
    bool utf8_;
    int error_ = 0;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

}  // namespace records
