#include "tests/support/locales.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/child.h"

namespace locales {
namespace {

struct Made {
    std::string directory;  // empty when it could not be made
    std::string why;

    Made() {
        char pattern[] = "/tmp/vorka-locale-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            why = "no temporary directory for the locale";
            return;
        }
        const std::string made = pattern;
        const char* const localedef = access("/usr/bin/localedef", X_OK) == 0 ? "/usr/bin/localedef" : "/usr/sbin/localedef";
        const child::Finished run = child::run_piped(
            {"/bin/sh", "-c", "exec \"$0\" -i de_DE -f ISO-8859-1 \"$1\" 2>&1", localedef, made + "/de_DE.ISO-8859-1"});
        struct stat ctype {};
        if (run.status != 0 || stat((made + "/de_DE.ISO-8859-1/LC_CTYPE").c_str(), &ctype) != 0) {
            why = "localedef could not make de_DE.ISO-8859-1 (Debian's package locales holds its sources): " +
                  run.output;
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
            return;
        }
        // glibc's newlocale leaks its copy of LOCPATH (argz); a sanitized program would
        // report it at its end and exit with a failure. That one leak is not looked at.
        std::ofstream(made + "/lsan.supp") << "leak:__argz_add_sep\n";
        directory = made;
    }
    ~Made() {
        std::error_code ignored;
        if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
    }
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
};

}  // namespace

std::vector<std::string> latin1(std::string& why) {
    static const Made made;
    why = made.why;
    if (made.directory.empty()) return {};
    return {"LOCPATH=" + made.directory, "LC_ALL=de_DE.ISO-8859-1", "LANG=de_DE.ISO-8859-1",
            "LSAN_OPTIONS=suppressions=" + made.directory + "/lsan.supp"};
}

}  // namespace locales
