/*
 * Puts on the screen what a run did, as German sentences in code page 850 bytes, and draws what
 * frames it. report_result picks the message by the outcome; a failure becomes one sentence made
 * of three pieces, the failed action, the reason of the failed call and what became of the data
 * file, so their order matters. The pieces are formatted in file-wide buffers that the next
 * message overwrites, which makes this code fit for one thread at a time. print_text goes another
 * way: it converts to the locale's character set and writes straight to a file descriptor, not
 * through the console.
 */
#include "converter/screen.h"

#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "console/codepage.h"
#include "console/console.h"
#include "console/output.h"
#include "console/platform/posix.h"
#include "converter/reasons.h"

namespace converter {
namespace {

// What could not be done, as a sentence about `file` (the umlauts are code page 850).
const char* failed_action(Step step) noexcept {
    // Each text becomes a printf format in put_formatted and so holds exactly one %s and no other
    // conversion. It has no full stop, because put_reason and closing continue the sentence. With
    // no default label, a compiler that warns about unhandled enumerators points at a Step added
    // without a text.
    switch (step) {
    case Step::locked: return "%s wird gerade von einer anderen Umstellung bearbeitet";
    case Step::lock: return "Das Verzeichnis von %s konnte nicht gesperrt werden";
    case Step::changed: return "%s wurde w\x84hrend der Umstellung ver\x84ndert";
    case Step::second_name: return "%s hat w\x84hrend der Umstellung einen weiteren Namen bekommen";
    // The literal is split after \xE1 because a hex escape takes in every hex digit that follows:
    // the "e" would become part of the number. The same goes for "\x94" "ffnet", while "\x94hn"
    // needs no split, as h is no hex digit.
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
    case Step::attributes:
        return "Die Zugriffsliste (ACL) oder ein erweitertes Attribut der Datendatei konnte %s nicht gegeben werden";
    case Step::too_open:
        return "%s w\x84re ohne die Zugriffsliste (ACL) der Datendatei f\x81r andere offener als sie";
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
    // These texts start with the full stop that ends the sentence failed_action began. The one for
    // Step::locked has no %s; the file name that put_formatted passes is then ignored, which
    // printf formats allow.
    switch (step) {
    case Step::locked: return ".\nDieser Lauf hat nichts ver\x84ndert.";
    case Step::changed:
    case Step::second_name: return ".\n%s wurde nicht ersetzt.";
    default: return ".\n%s ist unver\x84ndert.";
    }
}

// Twice the size of shown_file: a name of 1023 bytes still leaves 1024 for the sentence around it,
// and snprintf cuts what is longer.
char line[2048];
// Holds one name at a time. A message that needs a second name beside it must bring its own
// buffer, as the one about extended attributes does.
char shown_file[1024];

// `format` with `file` shown as the user typed it.
void put_formatted(const char* format, const char* file) noexcept {
    // `file` must not be null, since screen_name measures it as a string. `format` must come from
    // the program's own texts, never from a file name, because it is interpreted.
    screen_name(file, shown_file, sizeof shown_file);
    std::snprintf(line, sizeof line, format, shown_file);
    console::detail::put(line);
}

// ": <the reason>" when a call failed.
void put_reason(int error) noexcept {
    // With no error there is no colon either, so the full stop from closing follows the action
    // directly.
    if (error == 0) return;
    console::detail::put(": ");
    console::detail::put(reason(error));
}

// A file whose layout the rule cannot tell: what both readings found, and how to tell it.
void put_undecided(const Layout05Scan& scan) noexcept {
    // The name goes into the text twice and `why` once, so the message buffer is sized from them:
    // 2 * 1024 + 640 + 512 = 3200 bytes, the 512 being for the fixed words. Longer fixed text
    // needs that number raised.
    char why[640];
    describe_undecided(scan, why, sizeof why);
    screen_name(data_file_name, shown_file, sizeof shown_file);
    static char message[sizeof shown_file * 2 + sizeof why + 512];
    std::snprintf(message, sizeof message,
                  "Fehler: Ob %s schon umgestellt ist, l\x84sst sich nicht sicher sagen.\n%s\n"
                  "Eine schon umgestellte Datei w\x81rde beim Umstellen zerst\x94rt; %s bleibt\n"
                  "unver\x84ndert. Klarheit gibt \"vorka-records check\" (der Vergleich mit VORKA.SIK)\n"
                  "und \"vorka-records list\" mit \"--layout 04\" oder \"--layout 05\" (beide Lesarten).",
                  shown_file, why, shown_file);
    console::detail::put(message);
}

// The first record of a damaged file in the new layout that fails, and why, in the words of
// vorka-records check; a file whose whole records all pass has a torn last record.
void put_damage(const Layout05Scan& damage) noexcept {
    // An undecided file also arrives as Outcome::damaged, but the text below would claim that it
    // looks converted, which is just what is not known. This test therefore has to come first.
    if (damage.verdict == Layout05Verdict::undecided) {
        put_undecided(damage);
        return;
    }
    char why[256];
    damage_reason(damage, why, sizeof why);
    screen_name(data_file_name, shown_file, sizeof shown_file);
    // Room for the name twice, the reason once and 256 bytes of fixed words: 2048 + 256 + 256 =
    // 2560.
    static char message[sizeof shown_file * 2 + sizeof why + 256];
    std::snprintf(message, sizeof message,
                  "Fehler: %s sieht umgestellt aus, ist aber besch\x84" "digt:\n%s.\n"
                  "Eine besch\x84" "digte Datei wird nicht noch einmal umgestellt; mehr zeigt\n"
                  "\"vorka-records check\". %s ist unver\x84ndert.",
                  shown_file, why, shown_file);
    console::detail::put(message);
}

}  // namespace

// The values follow the field order of ScreenTexts. The second is a whole sentence; the third
// starts with a full stop because report_result puts it behind an unfinished sentence and an
// optional reason. Both are formats with one %s.
const ScreenTexts CONVERTER_TEXTS = {
    " Vorka 04to05 Converter",
    "%s ist bereits umgestellt und bleibt unver\x84ndert.",
    ".\nOb %s auf der Platte schon umgestellt ist, ist ungewiss. Starten Sie die\n"
    "Umstellung erneut: sie stellt die Datei fertig um oder findet sie umgestellt.",
};

// The bar and the rule are character arrays without a terminator, so they are passed with their
// sizes. Each is exactly 80 characters wide, and no line break is written between them.
void put_title_screen(const ScreenTexts& texts) noexcept {
    const std::array<char, SCREEN_WIDTH> bar = title_bar(texts.title);
    console::detail::put_clear_screen();
    console::set_colour(11, 0);
    console::detail::put_cursor(1, 1);
    console::detail::put(std::string_view(bar.data(), bar.size()));
    console::set_colour(12, 0);
    console::detail::put(std::string_view(RULE.data(), RULE.size()));
    console::set_colour(7, 0);  // the title screen is on the screen before the run starts
}

void put_farewell() noexcept {
    console::set_colour(14, 0);
    console::detail::put(FAREWELL);
    end_screen();
}

void screen_name(const char* name, char* out, std::size_t size) noexcept {
    // Not even the terminator fits into a buffer of size 0, so nothing is written. Otherwise the
    // loop stops at size - 1 characters and keeps the last byte for the terminator.
    if (size == 0) return;
    using console::detail::Utf8Character;
    std::string_view rest(name);
    std::size_t length = 0;
    while (!rest.empty() && length + 1 < size) {
        const Utf8Character decoded = console::detail::decode_utf8(rest);
        const bool valid = decoded.kind == Utf8Character::Kind::character;
        const char32_t character = decoded.value;
        // -1 stands for "cannot be shown". `valid` is tested first, so the value of a failed
        // decoding is not used. For example "A" (0x41) stays as it is, "ä" (U+00E4, two bytes in
        // UTF-8) becomes the single byte 0x84, and a tab (0x09) becomes '?'. One character gives
        // one byte, so the result is never longer than the name.
        const int byte = !valid || character < 0x20 || character == 0x7F ? -1
                         : character < 0x80                               ? static_cast<int>(character)
                                                                          : console::detail::cp850_of_unicode(character);
        out[length++] = byte < 0 ? '?' : static_cast<char>(byte);
        rest.remove_prefix(valid ? decoded.length : 1);  // one '?' for each byte of no character
    }
    out[length] = '\0';
}

void damage_reason(const Layout05Scan& damage, char* why, std::size_t size) noexcept {
    // A failing_record of 0 means that no whole record failed, which leaves the partial record at
    // the end as the damage; one left-over byte gives "am Ende steht 1 Byte eines unvollständigen
    // Satzes". The text has no full stop, as put_damage adds it.
    if (damage.failing_record > 0) {
        char fault[160];
        describe_layout05_fault(damage.failure, fault, sizeof fault);
        std::snprintf(why, size, "Satz %" PRId64 " hat %s", damage.failing_record, fault);
    } else {
        std::snprintf(why, size, "am Ende %s %" PRId64 " %s eines unvollst\x84ndigen Satzes",
                      damage.partial_bytes == 1 ? "steht" : "stehen", damage.partial_bytes,
                      damage.partial_bytes == 1 ? "Byte" : "Bytes");
    }
}

namespace {

// Writes code page 850 text to `fd` in the locale's character set. False with errno when it
// could not be written whole.
bool write_text(int fd, std::string_view cp850) noexcept {
    // The text goes out in parts of (4096 - 1) / 3 = 1365 characters, at most 4095 bytes once
    // converted. Code page 850 has one byte per character, so a cut at any place splits none.
    char out[4096];  // UTF-8 takes at most three bytes a character
    while (!cp850.empty()) {
        const std::string_view part = cp850.substr(0, (sizeof out - 1) / 3);
        const std::size_t size =
            console::detail::cp850_to(console::platform::posix::user_charset(), part, out);
        // Cleared so that a failure that sets no errno leaves 0 rather than an older error;
        // print_text turns that 0 into EIO.
        errno = 0;
        if (!console::platform::posix::write_all(fd, out, size)) return false;
        cp850.remove_prefix(part.size());
    }
    return true;
}

}  // namespace

int print_text(const char* program, std::string_view cp850) noexcept {
    if (write_text(STDOUT_FILENO, cp850)) return 0;
    // Saved before the message is written, because the writes to standard error can change errno.
    // Their own results are ignored: there is no further place to report to.
    const int error = errno != 0 ? errno : EIO;
    write_text(STDERR_FILENO, program);
    write_text(STDERR_FILENO, ": Die Ausgabe konnte nicht geschrieben werden: ");
    write_text(STDERR_FILENO, reason(error));
    write_text(STDERR_FILENO, ".\n");
    return 1;
}

void end_screen() noexcept {
    // The colour has to be set before the reset sequence, or it would undo the reset. The flush
    // belongs to the terminal branch alone.
    console::set_colour(7, 0);
    if (isatty(STDOUT_FILENO) == 1) {
        console::detail::put("\x1b[0m");
        console::detail::flush();
    }
}

int report_result(const RunResult& result, const ScreenTexts& texts) noexcept {
    // The returned values are exit statuses. A missing data file and a file converted earlier
    // count as success, so running the program again is no error.
    switch (result.outcome) {
    case Outcome::no_data_file: return 0;
    case Outcome::converted: {
        const bool owner = result.owner_changed || result.group_changed;
        const bool attributes = result.acl_not_carried || result.attributes_not_carried > 0 || result.acl_not_applied;
        // A plain conversion returns before the colour is touched. The condition has to name each
        // notice below: one added there but not here would stay unseen whenever it is the only
        // one.
        if (result.trailing_bytes == 0 && !owner && !attributes && !result.unwatched) return 0;
        console::set_colour(12, 0);
        // The notices end without a line break, so each later one writes the separator first. It
        // is empty until a notice has been put: with 3 trailing bytes and no change watch, the
        // first appears as it is and the second after "\n".
        const char* separator = "";
        if (result.trailing_bytes == 1) {
            std::snprintf(line, sizeof line,
                          "Hinweis: Das letzte Byte von %s ergibt keinen ganzen Satz;\n"
                          "es steht unver\x84ndert in %s.",
                          data_file_name, backup_file_name);
            console::detail::put(line);
            separator = "\n";
        } else if (result.trailing_bytes != 0) {
            std::snprintf(line, sizeof line,
                          "Hinweis: Die letzten %" PRId64 " Bytes von %s ergeben keinen ganzen Satz;\n"
                          "sie stehen unver\x84ndert in %s.",
                          result.trailing_bytes, data_file_name, backup_file_name);
            console::detail::put(line);
            separator = "\n";
        }
        if (owner) {
            console::detail::put(separator);
            separator = "\n";
            // One of the two flags is set here, so the last text is for the group alone. The lost
            // group rights are mentioned only in the two texts where group_changed holds.
            put_formatted(result.owner_changed && result.group_changed
                              ? "Hinweis: %s geh\x94rt jetzt dem Benutzer, der die Umstellung gestartet hat;\n"
                                "Eigent\x81mer und Gruppe der alten Datei lie\xE1" "en sich nicht setzen,\n"
                                "die Gruppe hat keine Zugriffsrechte."
                          : result.owner_changed
                              ? "Hinweis: %s geh\x94rt jetzt dem Benutzer, der die Umstellung gestartet hat;\n"
                                "der Eigent\x81mer der alten Datei lie\xE1 sich nicht setzen, die Gruppe blieb."
                              : "Hinweis: Die Gruppe der alten Datei lie\xE1 sich %s nicht geben;\n"
                                "die Gruppe hat keine Zugriffsrechte.",
                          data_file_name);
        }
        if (result.acl_not_carried) {
            console::detail::put(separator);
            separator = "\n";
            put_formatted("Hinweis: Die Zugriffsliste (ACL) von %s lie\xE1 sich nicht \x81" "bernehmen;\n"
                          "benannte Benutzer und Gruppen haben keinen Zugriff mehr.",
                          data_file_name);
        }
        if (result.acl_not_applied) {
            console::detail::put(separator);
            separator = "\n";
            put_formatted("Hinweis: Die Zugriffsliste (ACL) von %s gilt hier nicht, ACLs sind auf\n"
                          "diesem Dateisystem abgeschaltet; die neuen Dateien haben nur Zugriffsrechte.",
                          data_file_name);
        }
        if (result.unwatched) {
            console::detail::put(separator);
            separator = "\n";
            put_formatted("Hinweis: %s lie\xE1 sich w\x84hrend der Umstellung nicht \x81" "berwachen (inotify);\n"
                          "eine \x8Enderung ohne neue Gr\x94\xE1" "e und Zeiten kann unbemerkt geblieben sein.",
                          data_file_name);
        }
        if (result.attributes_not_carried > 0) {
            console::detail::put(separator);
            // A buffer of its own, because shown_file holds the data file's name in the same
            // message. It is as large as the field in the result, and screen_name never lengthens
            // a name, so nothing is cut here.
            char attribute[256];
            screen_name(result.attribute_not_carried, attribute, sizeof attribute);
            screen_name(data_file_name, shown_file, sizeof shown_file);
            // The two formats take their arguments in different orders: attribute then file for
            // one, but count, file and then the first attribute for several.
            if (result.attributes_not_carried == 1) {
                std::snprintf(line, sizeof line,
                              "Hinweis: Das erweiterte Attribut %s von %s lie\xE1 sich nicht \x81" "bernehmen.",
                              attribute, shown_file);
            } else {
                std::snprintf(line, sizeof line,
                              "Hinweis: %" PRId64 " erweiterte Attribute von %s lie\xE1" "en sich nicht \x81"
                              "bernehmen, zuerst %s.",
                              result.attributes_not_carried, shown_file, attribute);
            }
            console::detail::put(line);
        }
        return 0;
    }
    case Outcome::already_converted:
        console::set_colour(12, 0);
        put_formatted(texts.done_already, data_file_name);
        return 0;
    case Outcome::damaged:
        console::set_colour(12, 0);
        put_damage(result.damage);
        return 1;
    case Outcome::failed:
        console::set_colour(12, 0);
        console::detail::put("Fehler: ");
        put_formatted(failed_action(result.step), result.file);
        put_reason(result.error);
        put_formatted(closing(result.step), data_file_name);
        return 1;
    case Outcome::not_durable:
        // The rename is done, but whether it is on the disk is not known: after a crash the
        // data file may be the old one or the new one. A second run completes the one or
        // finds the other.
        console::set_colour(12, 0);
        put_formatted("Fehler: Das Verzeichnis von %s konnte nach dem Ersetzen nicht\n"
                      "auf die Platte geschrieben werden",
                      data_file_name);
        put_reason(result.error);
        put_formatted(texts.unknown_state, data_file_name);
        return 1;
    }
    // Reached only by a value outside the enumerators, which counts as a failure.
    return 1;
}

}  // namespace converter
