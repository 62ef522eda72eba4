/*
 * Maps errno values to German messages, with umlauts and sharp s written as code page 850 escapes.
 * Values without an entry fall through to the C library's text.
 */
#include "converter/reasons.h"

#include <cerrno>
#include <cstring>

namespace converter {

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
    // The limit of the process and that of the whole system share one message.
    case EMFILE:
    case ENFILE: return "Zu viele offene Dateien";
    case ENOMEM: return "Nicht gen\x81gend Arbeitsspeicher";
    case EXDEV: return "Die Dateien liegen auf verschiedenen Dateisystemen";
    case EOPNOTSUPP: return "Das Dateisystem kann das nicht";
    case ENOSYS: return "Das System kann das nicht";
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the "be" would become part of \x81.
    case EAGAIN: return "Vor\x81" "bergehend nicht m\x94glich";
    case ESTALE: return "Die Datei gibt es auf dem Server nicht mehr";
    // Unlike the literals above, this text may be overwritten by a later strerror call.
    default: return std::strerror(error);
    }
}

}  // namespace converter
