/*
 * Turns the outcome of a rollback into German text and an exit status. A successful run gets a
 * summary, then notices about an unused backup or lost texts, then the shared report on a copy of
 * the run's result; a refused file gets its reason, and the other outcomes go to the shared
 * report, but for a missing data file, which prints nothing here.
 */
#include "converter/rollback_screen.h"

#include <cinttypes>
#include <cstdio>

#include "console/console.h"
#include "console/output.h"

namespace converter {

// Literals are split after an escape such as \x81 where the next letter is a hex digit: "\x81ck"
// would read the c as part of the escape. The same holds for every text below.
const ScreenTexts ROLLBACK_TEXTS{
    " Vorka 05to04 Converter",
    "%s ist schon im Layout 04 und bleibt unver\x84ndert.",
    // Not the conversion: that would take a file already back in layout 04 forward again.
    ".\nOb %s auf der Platte schon zur\x81" "ckgestellt ist, ist ungewiss. Starten Sie\n"
    "vorka05to04 erneut: es stellt die Datei fertig zur\x81" "ck oder findet sie im Layout 04.",
};

namespace {

// Shared by the summary and the notices: each text must be put out before the next one is
// formatted, which overwrites it.
char line[2048];

// "1 Satz", "2 Sätze".
const char* records_text(std::int64_t count, char* text, std::size_t size) noexcept {
    // The callers' 32 bytes are enough for any count: at most 20 characters for the number, 6 for
    // the space and the word, and the closing zero.
    std::snprintf(text, size, "%" PRId64 " %s", count, count == 1 ? "Satz" : "S\x84tze");
    return text;
}

void put_summary(const RollbackResult& result) noexcept {
    char all[32];
    records_text(result.run.records, all, sizeof all);
    // The exact copy is asked for first, as it is the narrower case of a used backup. The last
    // branch gives no split by source, because without a usable backup all records come from the
    // data file. With 10 records, 7 of them untouched, the middle one says "10 Sätze, davon 7
    // unverändert" from the backup and 3 from the data file.
    if (result.result_is_old_backup) {
        std::snprintf(line, sizeof line,
                      "%s ist wieder im Satzaufbau 04 (%s): genau die Datei vor der Umstellung,\n"
                      "wie sie in %s steht; die Datei im Satzaufbau 05 steht in %s.",
                      data_file_name, all, old_backup_file_name, backup_file_name);
    } else if (result.old_backup == OldBackup::used) {
        std::snprintf(line, sizeof line,
                      "%s ist wieder im Satzaufbau 04: %s, davon %" PRId64 " unver\x84ndert aus %s\n"
                      "und %" PRId64 " aus %s; die Datei im Satzaufbau 05 steht in %s.",
                      data_file_name, all, result.counts.from_backup, old_backup_file_name, result.counts.from_data,
                      data_file_name, backup_file_name);
    } else {
        std::snprintf(line, sizeof line,
                      "%s ist wieder im Satzaufbau 04: %s;\ndie Datei im Satzaufbau 05 steht in %s.", data_file_name,
                      all, backup_file_name);
    }
    console::detail::put(line);
}

// The notices about what the result could not take over, in light red.
void put_notices(const RollbackResult& result) noexcept {
    // Stays null when the backup was used; otherwise it becomes a format with exactly one %s, for
    // the backup's name.
    const char* why = nullptr;
    switch (result.old_backup) {
    case OldBackup::used: break;
    case OldBackup::missing: why = "Hinweis: %s gibt es nicht"; break;
    case OldBackup::not_old: why = "Hinweis: %s ist nicht im Satzaufbau 04 und wurde nicht verwendet"; break;
    case OldBackup::not_regular: why = "Hinweis: %s ist keine gew\x94hnliche Datei und wurde nicht verwendet"; break;
    }
    const bool texts_lost = result.counts.texts_lost > 0;
    // Returns before the colour and the line break, so a run with nothing to point out leaves the
    // screen as the summary left it.
    if (why == nullptr && !texts_lost) return;
    console::set_colour(12, 0);
    console::detail::put("\n");
    if (why != nullptr) {
        std::snprintf(line, sizeof line, why, old_backup_file_name);
        console::detail::put(line);
        std::snprintf(line, sizeof line, ";\ndie S\x84tze stammen alle aus %s.", data_file_name);
        console::detail::put(line);
        // Only separates the two notices; either one alone needs no further line break.
        if (texts_lost) console::detail::put("\n");
    }
    if (texts_lost) {
        char count[32];
        records_text(result.counts.texts_lost, count, sizeof count);
        std::snprintf(line, sizeof line,
                      "Hinweis: %s %s einen Zusatztext (etwa ein Datum), den der Satzaufbau 04\n"
                      "nicht aufnehmen kann; er steht nur noch in %s.",
                      count, result.counts.texts_lost == 1 ? "trug" : "trugen", backup_file_name);
        console::detail::put(line);
    }
}

// A file that could be in either layout: going back would destroy one in layout 04.
void put_undecided(const Layout05Scan& scan) noexcept {
    char why[640];
    describe_undecided(scan, why, sizeof why);
    char shown[1024];  // the name as the screen may show it (a resolved link's name is the user's)
    screen_name(data_file_name, shown, sizeof shown);
    // Sized from its parts, the name twice and the reason once, because a long resolved name would
    // not fit in `line`; static keeps these 3200 bytes off the stack.
    static char message[sizeof shown * 2 + sizeof why + 512];
    std::snprintf(message, sizeof message,
                  "Fehler: Ob %s im Satzaufbau 05 ist, l\x84sst sich nicht sicher sagen.\n%s\n"
                  "Eine Datei im Satzaufbau 04 w\x81rde beim Zur\x81" "ckstellen zerst\x94rt; %s bleibt\n"
                  "unver\x84ndert. Klarheit gibt \"vorka-records list\" mit \"--layout 04\" oder\n"
                  "\"--layout 05\" (beide Lesarten).",
                  shown, why, shown);
    console::detail::put(message);
}

void put_damage(const Layout05Scan& damage) noexcept {
    // The damaged outcome also covers a file whose layout could not be decided; that one gets its
    // own message, since calling it damaged would be wrong.
    if (damage.verdict == Layout05Verdict::undecided) {
        put_undecided(damage);
        return;
    }
    char why[256];
    damage_reason(damage, why, sizeof why);
    char shown[1024];
    screen_name(data_file_name, shown, sizeof shown);
    static char message[sizeof shown * 2 + sizeof why + 256];
    std::snprintf(message, sizeof message,
                  "Fehler: %s sieht umgestellt aus, ist aber besch\x84" "digt:\n%s.\n"
                  "Eine besch\x84" "digte Datei wird nicht zur\x81" "ckgestellt; mehr zeigt\n"
                  "\"vorka-records check\". %s ist unver\x84ndert.",
                  shown, why, shown);
    console::detail::put(message);
}

}  // namespace

int report_rollback(const RollbackResult& result) noexcept {
    const RunResult& run = result.run;
    switch (run.outcome) {
    case Outcome::no_data_file: return 0;
    case Outcome::already_converted: return report_result(run, ROLLBACK_TEXTS);
    case Outcome::damaged:
        // Set before the branch in put_damage, so that both refusal messages appear in this
        // colour.
        console::set_colour(12, 0);
        put_damage(run.damage);
        return 1;
    case Outcome::failed:
    case Outcome::not_durable: return report_result(run, ROLLBACK_TEXTS);
    case Outcome::converted: {
        put_summary(result);
        put_notices(result);
        // What the new files could not be given, and a change that could go unseen, as the
        // converter tells it.
        RunResult rights = run;
        // Changed in a copy, as the caller's result is const: the report below then sees no
        // partial record, while the rights and the outcome stay as the run left them.
        rights.trailing_bytes = 0;
        // The line break ends the text above only where a remark on rights, attributes or
        // unwatched changes is due.
        if (rights.owner_changed || rights.group_changed || rights.acl_not_carried || rights.acl_not_applied ||
            rights.attributes_not_carried > 0 || rights.unwatched) {
            console::detail::put("\n");
        }
        return report_result(rights, ROLLBACK_TEXTS);
    }
    }
    // Every case above returns, so only an outcome without a case gets here, and it counts as a
    // failure.
    return 1;
}

}  // namespace converter
