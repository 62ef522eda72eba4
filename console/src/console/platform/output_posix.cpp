#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/codepage.h"
#include "console/platform/posix.h"
#include "console/platform/terminfo.h"

namespace console::platform::posix {

namespace {

// The locale's character set as the environment names it, for a locale that is not
// installed: the first of LC_ALL, LC_CTYPE and LANG that is set decides, by the codeset in
// its name ("de_DE.UTF-8", "de_DE.utf8@euro", "de_DE.ISO-8859-1"); a name without one is
// taken for ASCII.
detail::Charset charset_by_locale_name() noexcept {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* name = std::getenv(variable);
        if (name == nullptr || *name == '\0') continue;
        const char* dot = std::strchr(name, '.');
        if (dot == nullptr) return detail::Charset::ascii;
        return detail::charset_named({dot + 1, std::strcspn(dot + 1, "@")});
    }
    return detail::Charset::ascii;
}

}  // namespace

// Asks the user's locale (LC_ALL, LC_CTYPE, LANG) for its character set without touching
// the program's own locale, which stays "C".
detail::Charset user_charset() noexcept {
    const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (user == static_cast<locale_t>(nullptr)) return charset_by_locale_name();
    const char* codeset = nl_langinfo_l(CODESET, user);
    const detail::Charset charset = codeset != nullptr ? detail::charset_named(codeset) : detail::Charset::ascii;
    freelocale(user);
    return charset;
}

bool user_locale_is_utf8() noexcept { return user_charset() == detail::Charset::utf8; }

namespace {

// A terminal gets the characters in its locale's character set; a pipe or a file gets the
// code page's bytes as they are.
detail::Charset screen_charset() noexcept {
    static const detail::Charset charset =
        isatty(STDOUT_FILENO) == 1 ? user_charset() : detail::Charset::cp850;
    return charset;
}

}  // namespace

bool back_colour_erase() noexcept {
    static const bool erases_in_colour =
        isatty(STDOUT_FILENO) != 1 || back_colour_erase_of(std::getenv("TERM")) != Capability::absent;
    return erases_in_colour;
}

bool write_all(int fd, const char* data, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written > 0) {
            data += written;
            size -= static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{fd, POLLOUT, 0};
            if (poll(&ready, 1, -1) < 0 && errno != EINTR) return false;
        } else {
            return false;
        }
    }
    return true;
}

void write(const char* bytes, std::size_t count) noexcept {
    // Screen output that cannot be written is dropped: the screen has no other channel.
    const detail::Charset charset = screen_charset();
    if (charset == detail::Charset::cp850) {
        write_all(STDOUT_FILENO, bytes, count);
        return;
    }
    constexpr std::size_t chunk = std::size_t{16} * 1024;
    static char translated[3 * chunk];
    while (count > 0) {
        const std::size_t take = count < chunk ? count : chunk;
        const std::size_t length = detail::cp850_to(charset, {bytes, take}, translated);
        if (!write_all(STDOUT_FILENO, translated, length)) return;
        bytes += take;
        count -= take;
    }
}

}  // namespace console::platform::posix
