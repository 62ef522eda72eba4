// vorka05to04: takes VORKA.DAT in the current directory back from layout 05 to layout 04.
// Arguments are ignored, but for exactly `--help` or `--version` alone, which print the help
// text or the version and touch no file. Exit status 1 when the rollback failed or was
// refused, or the help or version could not be written; 0 otherwise.
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string_view>

#include "converter/reasons.h"
#include "converter/rollback_file.h"
#include "converter/rollback_screen.h"

namespace {

// Code page 850, like the run's screen; it leaves in the character set of the user's locale.
constexpr std::string_view HELP =
    "vorka05to04 stellt die Vorka-Datendatei VORKA.DAT im aktuellen Verzeichnis vom\n"
    "Satzaufbau 05 (84 Bytes je Satz) auf den Satzaufbau 04 (72 Bytes je Satz) zur\x81" "ck.\n"
    "S\x84tze, die seit der Umstellung niemand ver\x84ndert hat, kommen Byte f\x81r Byte aus\n"
    "VORKA.SIK; ge\x84nderte und neue S\x84tze behalten ihre Texte und Werte.\n"
    "\n"
    "Aufruf: vorka05to04            im Verzeichnis mit VORKA.DAT, ohne Argumente\n"
    "        vorka05to04 --help     zeigt diesen Text\n"
    "        vorka05to04 --version  zeigt die Version\n"
    "\n"
    "Dateien:\n"
    "  VORKA.DAT      die Datendatei; sie wird durch die zur\x81" "ckgestellte ersetzt\n"
    "  VORKA.SIK      die Sicherung der Umstellung; sie wird nur gelesen\n"
    "  VORKA.S05      die Sicherung: die Datendatei im Satzaufbau 05, Byte f\x81r Byte\n"
    "  VORKA.XYX      die S\x84tze im Satzaufbau 04, bis sie an die Stelle von VORKA.DAT treten\n"
    "  VORKA.S05.NEU  die neue Sicherung, bis sie vollst\x84ndig ist\n"
    "\n"
    "Ende mit 0, wenn zur\x81" "ckgestellt wurde oder nichts zu tun war (keine VORKA.DAT oder\n"
    "schon im Layout 04), mit 1 bei einem Fehler oder einer besch\x84" "digten VORKA.DAT;\n"
    "die Meldung sagt dann, was aus VORKA.DAT geworden ist.\n"
    "\n"
    "Mehr mit \"man vorka05to04\".\n";

constexpr std::string_view VERSION = "vorka05to04 " VORKA05TO04_VERSION "\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace converter;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0)) {
        std::signal(SIGPIPE, SIG_IGN);  // a closed pipe is a failed write, not the end of the program
        return print_text("vorka05to04", std::strcmp(argv[1], "--help") == 0 ? HELP : VERSION);
    }
    // A screen that is gone must not end the run half-way: its writes fail and are dropped.
    std::signal(SIGPIPE, SIG_IGN);
    std::strcpy(data_file_name, "VORKA.DAT");
    std::strcpy(backup_file_name, "VORKA.S05");
    std::strcpy(temp_file_name, "VORKA.XYX");
    std::strcpy(old_backup_file_name, "VORKA.SIK");

    put_title_screen(ROLLBACK_TEXTS);
    const int status = report_rollback(roll_back_file());
    put_farewell();
    return status;
}
