#include "console/platform/terminfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace console::platform::posix {
namespace {

// The booleans of a compiled entry come in a fixed order; back_color_erase is the 29th.
constexpr std::size_t bce_index = 28;
constexpr std::size_t header_size = 12;
// Entries are small; a larger file is none.
constexpr std::size_t largest_entry = 32768;

unsigned short_at(std::span<const unsigned char> bytes, std::size_t at) noexcept {
    return static_cast<unsigned>(bytes[at]) | (static_cast<unsigned>(bytes[at + 1]) << 8);
}

// Reads the whole file at `path` into `into`; false when it cannot be opened or is too large.
bool read_entry(const std::string& path, std::string& into) noexcept {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    into.clear();
    char chunk[4096];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) {
            into.append(chunk, static_cast<std::size_t>(n));
            if (into.size() > largest_entry) ok = false;
            if (!ok) break;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            ok = n == 0;
            break;
        }
    }
    close(fd);
    return ok;
}

// The entry of `term` under `directory`: <directory>/<first letter>/<term>, or with the first
// letter in hex as some systems keep them.
Capability look_in(const std::string& directory, const char* term) noexcept {
    if (directory.empty()) return Capability::unknown;
    char hex[3];
    static constexpr char digits[] = "0123456789abcdef";
    const auto first = static_cast<unsigned char>(term[0]);
    hex[0] = digits[first >> 4];
    hex[1] = digits[first & 15];
    hex[2] = '\0';
    std::string entry;
    for (const std::string& sub : {std::string(1, term[0]), std::string(hex)}) {
        std::string path = directory;
        path += '/';
        path += sub;
        path += '/';
        path += term;
        if (read_entry(path, entry)) {
            return back_colour_erase_in({reinterpret_cast<const unsigned char*>(entry.data()), entry.size()});
        }
    }
    return Capability::unknown;
}

}  // namespace

Capability back_colour_erase_in(std::span<const unsigned char> entry) noexcept {
    if (entry.size() < header_size) return Capability::unknown;
    const unsigned magic = short_at(entry, 0);
    if (magic != 0432 && magic != 01036) return Capability::unknown;
    const std::size_t names_size = short_at(entry, 2);
    const std::size_t booleans = short_at(entry, 4);
    if (names_size > entry.size() || header_size + names_size + booleans > entry.size()) return Capability::unknown;
    if (booleans <= bce_index) return Capability::absent;
    return entry[header_size + names_size + bce_index] == 1 ? Capability::present : Capability::absent;
}

Capability back_colour_erase_of(const char* term) noexcept {
    // A name that could leave the database's directories is none.
    if (term == nullptr || *term == '\0' || std::strchr(term, '/') != nullptr || term[0] == '.') {
        return Capability::unknown;
    }
    std::string directories;
    if (const char* own = std::getenv("TERMINFO"); own != nullptr && *own != '\0') directories += std::string(own) + ":";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        directories += std::string(home) + "/.terminfo:";
    }
    if (const char* list = std::getenv("TERMINFO_DIRS"); list != nullptr && *list != '\0') {
        directories += std::string(list) + ":";
    }
    directories += "/etc/terminfo:/lib/terminfo:/usr/share/terminfo";
    std::size_t from = 0;
    for (;;) {
        const std::size_t colon = directories.find(':', from);
        const std::string directory = directories.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        // An empty element of TERMINFO_DIRS means the system's own place.
        const Capability found = look_in(directory.empty() ? std::string("/usr/share/terminfo") : directory, term);
        if (found != Capability::unknown) return found;
        if (colon == std::string::npos) return Capability::unknown;
        from = colon + 1;
    }
}

}  // namespace console::platform::posix
