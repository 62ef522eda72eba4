#include "converter/screen.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "console/codepage.h"
#include "console/console.h"
#include "console/output.h"

namespace converter {
namespace {

// What could not be done, as a sentence about `file` (the umlauts are code page 850).
const char* failed_action(Step step) noexcept {
    switch (step) {
    case Step::locked: return "%s wird gerade von einer anderen Umstellung bearbeitet";
    case Step::lock: return "Das Verzeichnis von %s konnte nicht gesperrt werden";
    case Step::changed: return "%s wurde w\x84hrend der Umstellung ver\x84ndert";
    case Step::query_size: return "Die Gr\x94\xE1" "e von %s konnte nicht ermittelt werden";
    case Step::resolve_link: return "Der Verweis %s konnte nicht aufgel\x94st werden";
    case Step::open: return "%s konnte nicht ge\x94" "ffnet werden";
    case Step::not_regular: return "%s ist keine gew\x94hnliche Datei";
    case Step::read: return "%s konnte nicht gelesen werden";
    case Step::shrank: return "%s wurde w\x84hrend der Umstellung k\x81rzer";
    case Step::create: return "%s konnte nicht angelegt werden";
    case Step::same_file: return "Die Datendatei ist ein Verweis auf %s";
    case Step::untrusted_link:
        return "Der Verweis %s stammt weder von Ihnen noch vom Eigent\x81mer der Datei, auf die er zeigt";
    case Step::remove: return "%s von einem fr\x81heren Lauf konnte nicht gel\x94scht werden";
    case Step::link: return "Die Sicherung %s konnte nicht als zweiter Name der Datendatei angelegt werden";
    case Step::clone: return "Die Sicherung %s konnte nicht als Klon der Datendatei angelegt werden";
    case Step::copy: return "Die Datendatei konnte nicht nach %s kopiert werden";
    case Step::replace_backup: return "%s konnte nicht durch die neue Sicherung ersetzt werden";
    case Step::set_mode: return "Die Zugriffsrechte von %s konnten nicht gesetzt werden";
    case Step::write: return "%s konnte nicht geschrieben werden";
    case Step::sync: return "%s konnte nicht auf die Platte geschrieben werden";
    case Step::close: return "%s konnte nicht geschlossen werden";
    case Step::sync_directory: return "Das Verzeichnis von %s konnte nicht auf die Platte geschrieben werden";
    case Step::rename: return "%s konnte nicht an die Stelle der Datendatei treten";
    case Step::none: break;
    }
    return "%s: unbekannter Fehler";
}

// What became of the data file, after a failure. A run that found another at work, or a
// data file that another program changed, cannot say the data file is unchanged.
const char* closing(Step step) noexcept {
    switch (step) {
    case Step::locked: return ".\nDieser Lauf hat nichts ver\x84ndert.";
    case Step::changed: return ".\n%s wurde nicht ersetzt.";
    default: return ".\n%s ist unver\x84ndert.";
    }
}

char line[2048];
char shown_file[1024];

// `format` with `file` shown as the user typed it.
void put_formatted(const char* format, const char* file) noexcept {
    screen_name(file, shown_file, sizeof shown_file);
    std::snprintf(line, sizeof line, format, shown_file);
    console::detail::put(line);
}

// ": <the reason>" when a call failed.
void put_reason(int error) noexcept {
    if (error == 0) return;
    console::detail::put(": ");
    console::detail::put(reason(error));
}

}  // namespace

const char* reason(int error) noexcept {
    switch (error) {
    case ENOSPC: return "Kein Platz mehr auf dem Datentr\x84ger";
    case EDQUOT: return "Das Speicherkontingent ist ersch\x94pft";
    case EACCES: return "Keine Berechtigung";
    case EPERM: return "Nicht erlaubt";
    case EROFS: return "Das Dateisystem ist nur lesbar";
    case EIO: return "Ein-/Ausgabefehler";
    case EISDIR: return "Ist ein Verzeichnis";
    case ENOTDIR: return "Ist kein Verzeichnis";
    case EFBIG: return "Die Datei ist zu gro\xE1";
    case ENAMETOOLONG: return "Der Name ist zu lang";
    case EMLINK: return "Zu viele Verweise auf die Datei";
    case ELOOP: return "Zu viele Ebenen symbolischer Verweise";
    case EBUSY: return "Das Ger\x84t oder die Datei ist belegt";
    case ETXTBSY: return "Die Datei ist belegt";
    case ENOENT: return "Die Datei oder das Verzeichnis gibt es nicht";
    case EEXIST: return "Die Datei gibt es schon";
    case EMFILE:
    case ENFILE: return "Zu viele offene Dateien";
    case ENOMEM: return "Nicht gen\x81gend Arbeitsspeicher";
    case EXDEV: return "Die Dateien liegen auf verschiedenen Dateisystemen";
    case EOPNOTSUPP: return "Das Dateisystem kann das nicht";
    case ENOSYS: return "Das System kann das nicht";
    case EAGAIN: return "Vor\x81" "bergehend nicht m\x94glich";
    case ESTALE: return "Die Datei gibt es auf dem Server nicht mehr";
    default: return std::strerror(error);
    }
}

void screen_name(const char* name, char* out, std::size_t size) noexcept {
    if (size == 0) return;
    using console::detail::Utf8Character;
    std::string_view rest(name);
    std::size_t length = 0;
    while (!rest.empty() && length + 1 < size) {
        const Utf8Character decoded = console::detail::decode_utf8(rest);
        const bool valid = decoded.kind == Utf8Character::Kind::character;
        const char32_t character = decoded.value;
        const int byte = !valid || character < 0x20 || character == 0x7F ? -1
                         : character < 0x80                               ? static_cast<int>(character)
                                                                          : console::detail::cp850_of_unicode(character);
        out[length++] = byte < 0 ? '?' : static_cast<char>(byte);
        rest.remove_prefix(valid ? decoded.length : 1);  // one '?' for each byte of no character
    }
    out[length] = '\0';
}

int report_result(const RunResult& result) noexcept {
    switch (result.outcome) {
    case Outcome::no_data_file: return 0;
    case Outcome::converted:
        if (result.trailing_bytes == 0 && !result.owner_changed) return 0;
        console::set_colour(12, 0);
        if (result.trailing_bytes != 0) {
            std::snprintf(line, sizeof line,
                          "Hinweis: Die letzten %" PRId64 " Bytes von %s ergeben keinen ganzen Satz;\n"
                          "sie stehen unver\x84ndert in %s.",
                          result.trailing_bytes, data_file_name, backup_file_name);
            console::detail::put(line);
        }
        if (result.owner_changed) {
            if (result.trailing_bytes != 0) console::detail::put("\n");
            put_formatted("Hinweis: %s geh\x94rt jetzt dem Benutzer, der die Umstellung gestartet hat;\n"
                          "Eigent\x81mer und Gruppe der alten Datei lie\xE1" "en sich nicht setzen.",
                          data_file_name);
        }
        return 0;
    case Outcome::already_converted:
        console::set_colour(12, 0);
        put_formatted("%s ist bereits umgestellt und bleibt unver\x84ndert.", data_file_name);
        return 0;
    case Outcome::failed:
        console::set_colour(12, 0);
        console::detail::put("Fehler: ");
        put_formatted(failed_action(result.step), result.file);
        put_reason(result.error);
        put_formatted(closing(result.step), data_file_name);
        return 1;
    case Outcome::not_durable:
        console::set_colour(12, 0);
        std::snprintf(line, sizeof line, "%s ist umgestellt und %s vollst\x84ndig, aber das Verzeichnis\n",
                      data_file_name, backup_file_name);
        console::detail::put(line);
        console::detail::put("konnte nicht auf die Platte geschrieben werden");
        put_reason(result.error);
        console::detail::put(".");
        return 1;
    }
    return 1;
}

}  // namespace converter
