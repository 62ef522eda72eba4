// vorka04to05: converts VORKA.DAT in the current directory from layout 04 to layout 05.
// Arguments are ignored, but for exactly `--help` or `--version` alone, which print the help
// text or the version and touch no file. Exit status 1 when the conversion failed, or the help
// or version could not be written; 0 otherwise.
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string_view>

#include "converter/convert_file.h"
#include "converter/reasons.h"
#include "converter/screen.h"

namespace {

// Code page 850, like the run's screen; it leaves in the character set of the user's locale,
// to a terminal, a pipe or a file alike (the screen is the code page, the help is text).
constexpr std::string_view HELP =
    "vorka04to05 stellt die Vorka-Datendatei VORKA.DAT im aktuellen Verzeichnis vom\n"
    "Satzaufbau 04 (72 Bytes je Satz) auf den Satzaufbau 05 (84 Bytes je Satz) um.\n"
    "\n"
    "Aufruf: vorka04to05            im Verzeichnis mit VORKA.DAT, ohne Argumente\n"
    "        vorka04to05 --help     zeigt diesen Text\n"
    "        vorka04to05 --version  zeigt die Version\n"
    "\n"
    "Dateien:\n"
    "  VORKA.DAT      die Datendatei; sie wird durch die umgestellte ersetzt\n"
    "  VORKA.SIK      die Sicherung: die alte Datendatei, Byte f\x81r Byte\n"
    "  VORKA.XYX      die neuen S\x84tze, bis sie an die Stelle von VORKA.DAT treten\n"
    "  VORKA.SIK.NEU  die neue Sicherung, bis sie vollst\x84ndig ist\n"
    "\n"
    "Ende mit 0, wenn umgestellt wurde oder nichts zu tun war (keine VORKA.DAT oder\n"
    "schon umgestellt), mit 1 bei einem Fehler oder einer besch\x84" "digten VORKA.DAT;\n"
    "die Meldung sagt dann, was aus VORKA.DAT geworden ist.\n"
    "\n"
    "Mehr mit \"man vorka04to05\".\n";

constexpr std::string_view VERSION = "vorka04to05 " VORKA04TO05_VERSION "\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace converter;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0)) {
        // A closed pipe is a failed write, not the end of the program.
        std::signal(SIGPIPE, SIG_IGN);
        return print_text("vorka04to05", std::strcmp(argv[1], "--help") == 0 ? HELP : VERSION);
    }
    // A screen that is gone (output into a pipe whose reader has ended) must not end the run
    // half-way: its writes fail and are dropped instead.
    std::signal(SIGPIPE, SIG_IGN);
    std::strcpy(data_file_name, "VORKA.DAT");
    std::strcpy(backup_file_name, "VORKA.SIK");
    std::strcpy(temp_file_name, "VORKA.XYX");

    put_title_screen(CONVERTER_TEXTS);
    const int status = report_result(convert_file(), CONVERTER_TEXTS);
    put_farewell();
    return status;
}
