#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/codepage.h"
#include "console/platform/posix.h"

namespace console::platform::posix {

namespace {

bool names_utf8(const char* codeset) noexcept {
    return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0;
}

// The locale's name as the environment gives it, for a locale that is not installed: the
// first of LC_ALL, LC_CTYPE and LANG that is set decides, by the codeset in its name
// ("de_DE.UTF-8", "de_DE.utf8@euro").
bool locale_name_says_utf8() noexcept {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* name = std::getenv(variable);
        if (name == nullptr || *name == '\0') continue;
        const char* dot = std::strchr(name, '.');
        if (dot == nullptr) return false;
        char codeset[32] = {};
        const std::size_t length = std::strcspn(dot + 1, "@");
        if (length >= sizeof codeset) return false;
        std::memcpy(codeset, dot + 1, length);
        return names_utf8(codeset);
    }
    return false;
}

}  // namespace

// Asks the user's locale (LC_ALL, LC_CTYPE, LANG) for its character set without touching
// the program's own locale, which stays "C".
bool user_locale_is_utf8() noexcept {
    const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (user == static_cast<locale_t>(nullptr)) return locale_name_says_utf8();
    const char* codeset = nl_langinfo_l(CODESET, user);
    const bool utf8 = codeset != nullptr && names_utf8(codeset);
    freelocale(user);
    return utf8;
}

namespace {

// A terminal that speaks UTF-8 gets the code page's upper half as UTF-8 characters; a
// pipe, a file or a terminal in another character set gets the bytes as they are.
bool translate_to_utf8() noexcept {
    static const bool translate = isatty(STDOUT_FILENO) == 1 && user_locale_is_utf8();
    return translate;
}

}  // namespace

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
    if (!translate_to_utf8()) {
        write_all(STDOUT_FILENO, bytes, count);
        return;
    }
    constexpr std::size_t chunk = std::size_t{16} * 1024;
    static char utf8[3 * chunk];
    while (count > 0) {
        const std::size_t take = count < chunk ? count : chunk;
        const std::size_t length = detail::cp850_to_utf8({bytes, take}, utf8);
        if (!write_all(STDOUT_FILENO, utf8, length)) return;
        bytes += take;
        count -= take;
    }
}

}  // namespace console::platform::posix
