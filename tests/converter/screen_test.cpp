/*
 * Checks the text the converter puts on the screen: file names turned into code page bytes,
 * reasons for system errors, and the closing report of a run. The report test is a table in which
 * each case sets a few fields of a fresh RunResult, and the exit status and the complete terminal
 * output must then match. Expected texts are written as code page bytes, so \x84 stands for
 * a-umlaut and \xE1 for sharp s.
 */
#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "console/output.h"
#include "converter/convert_file.h"
#include "converter/screen.h"
#include "tests/support/fake_terminal.h"

namespace {

TEST(ScreenName, GivesEachCharacterItsCodePageByte) {
    struct Case {
        const char* what;
        const char* name;
        const char* shown;
    };
    // Some literals are split because a hex escape takes every hex digit that follows: "\x9Fe"
    // would be read as one escape. A valid character without a code page byte gives one question
    // mark for its whole sequence, so the three bytes of the euro sign become one, while malformed
    // input gives one for each byte, five for the overlong form and the surrogate together.
    const Case cases[] = {
        {"plain", "VORKA.DAT", "VORKA.DAT"},
        {"umlauts and sharp s", "M\xC3\xBCll/Stra\xC3\x9F" "e/\xC3\x84rger", "M\x81ll/Stra\xE1" "e/\x8Erger"},
        {"box drawing", "\xE2\x94\x80", "\xC4"},
        {"no byte in the code page", "\xE2\x82\xAC-\xE5\x90\x8D", "?-?"},
        {"bytes that are no UTF-8", "a\xFF" "b\xC3", "a?b?"},
        {"an overlong form and a surrogate", "\xC0\xAF\xED\xA0\x80", "?????"},
        {"control characters could steer the terminal", "a\x1b[2J\x7F\tb", "a?[2J??b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char shown[64];
        converter::screen_name(c.name, shown, sizeof shown);
        EXPECT_STREQ(shown, c.shown);
    }
}

TEST(ScreenName, IsCutToItsBuffer) {
    // Five bytes hold four characters and the terminator. The limit counts converted bytes, not
    // those of the input, where "M\xC3\xBCll" alone already takes five.
    char shown[5];
    converter::screen_name("M\xC3\xBCllhalde", shown, sizeof shown);
    EXPECT_STREQ(shown, "M\x81ll");
}

TEST(Reason, IsGermanForTheCommonErrorsAndTheSystemsTextElse) {
    // Only a difference from the system's own text is required here, so a reworded German reason
    // does not break this test; the full wording for ENOSPC is checked in the report test below.
    for (const int error : {ENOSPC, EDQUOT, EACCES, EPERM, EROFS, EIO, EISDIR, ENOTDIR, EFBIG, ENAMETOOLONG, EMLINK,
                            EBUSY}) {
        EXPECT_STRNE(converter::reason(error), std::strerror(error)) << error;
    }
    // EDOM stands for the errors without a German text, which must come out exactly as strerror
    // gives them.
    EXPECT_STREQ(converter::reason(EDOM), std::strerror(EDOM));
}

using Report = WithFakeTerminal;

TEST_F(Report, SaysWhatBecameOfTheDataFile) {
    using converter::Outcome;
    using converter::Step;
    // The names are set here because many cases leave r.file alone and still expect both names in
    // the text.
    std::strcpy(converter::data_file_name, "VORKA.DAT");
    std::strcpy(converter::backup_file_name, "VORKA.SIK");
    struct Case {
        // A function without captures that changes only what its case is about; everything else
        // keeps the defaults of RunResult, with which a run counts as successful and returns 0.
        void (*set)(converter::RunResult&);
        int status;
        std::string shown;
    };
    // Together the cases fix the order of several hints in one report and the wording that depends
    // on a count, such as "Das letzte Byte" for one trailing byte against "Die letzten 3 Bytes".
    const Case cases[] = {
        {[](converter::RunResult& r) { r.outcome = Outcome::failed, r.step = Step::locked, r.file = "VORKA.DAT"; },
         1,
         "Fehler: VORKA.DAT wird gerade von einer anderen Umstellung bearbeitet.\nDieser Lauf hat nichts ver\x84ndert."},
        {[](converter::RunResult& r) { r.outcome = Outcome::failed, r.step = Step::changed, r.file = "VORKA.DAT"; },
         1,
         "Fehler: VORKA.DAT wurde w\x84hrend der Umstellung ver\x84ndert.\nVORKA.DAT wurde nicht ersetzt."},
        {[](converter::RunResult& r) {
             // The error number adds its reason after the colon; the two failures above set none
             // and end their sentence without one.
             r.outcome = Outcome::failed, r.step = Step::write, r.file = "VORKA.XYX", r.error = ENOSPC;
         },
         1,
         "Fehler: VORKA.XYX konnte nicht geschrieben werden: Kein Platz mehr auf dem Datentr\x84ger.\n"
         "VORKA.DAT ist unver\x84ndert."},
        {[](converter::RunResult& r) {
             // With both flags set, one hint covers owner and group; the next case sets the group
             // alone and gets a different text. The hint on trailing bytes comes first.
             r.owner_changed = r.group_changed = true, r.records = 40, r.trailing_bytes = 3;
         },
         0,
         "Hinweis: Die letzten 3 Bytes von VORKA.DAT ergeben keinen ganzen Satz;\n"
         "sie stehen unver\x84ndert in VORKA.SIK.\n"
         "Hinweis: VORKA.DAT geh\x94rt jetzt dem Benutzer, der die Umstellung gestartet hat;\n"
         "Eigent\x81mer und Gruppe der alten Datei lie\xE1" "en sich nicht setzen,\n"
         "die Gruppe hat keine Zugriffsrechte."},
        {[](converter::RunResult& r) { r.group_changed = true; },
         0,
         "Hinweis: Die Gruppe der alten Datei lie\xE1 sich VORKA.DAT nicht geben;\n"
         "die Gruppe hat keine Zugriffsrechte."},
        {[](converter::RunResult& r) {
             // A single lost attribute is named, with its escape character shown as a question
             // mark so that it cannot steer the terminal. From two on, as in the next case with
             // three, the count is given and only the first name.
             r.acl_not_carried = true, r.attributes_not_carried = 1;
             std::strcpy(r.attribute_not_carried, "user.\x1b[2J");
         },
         0,
         "Hinweis: Die Zugriffsliste (ACL) von VORKA.DAT lie\xE1 sich nicht \x81" "bernehmen;\n"
         "benannte Benutzer und Gruppen haben keinen Zugriff mehr.\n"
         "Hinweis: Das erweiterte Attribut user.?[2J von VORKA.DAT lie\xE1 sich nicht \x81" "bernehmen."},
        {[](converter::RunResult& r) {
             r.attributes_not_carried = 3;
             std::strcpy(r.attribute_not_carried, "security.ima");
         },
         0,
         "Hinweis: 3 erweiterte Attribute von VORKA.DAT lie\xE1" "en sich nicht \x81" "bernehmen, zuerst security.ima."},
        {[](converter::RunResult& r) { r.acl_not_applied = r.unwatched = true; },
         0,
         "Hinweis: Die Zugriffsliste (ACL) von VORKA.DAT gilt hier nicht, ACLs sind auf\n"
         "diesem Dateisystem abgeschaltet; die neuen Dateien haben nur Zugriffsrechte.\n"
         "Hinweis: VORKA.DAT lie\xE1 sich w\x84hrend der Umstellung nicht \x81" "berwachen (inotify);\n"
         "eine \x8Enderung ohne neue Gr\x94\xE1" "e und Zeiten kann unbemerkt geblieben sein."},
        {[](converter::RunResult& r) { r.records = 40, r.trailing_bytes = 1; },
         0,
         "Hinweis: Das letzte Byte von VORKA.DAT ergibt keinen ganzen Satz;\n"
         "es steht unver\x84ndert in VORKA.SIK."},
        {[](converter::RunResult& r) {
             // The verdict keeps its default here, which yields the text for a converted but
             // damaged file. Byte numbers count from zero: the added text fills 72 to 79, its
             // terminator is 80, and the filler is 81 to 83.
             r.outcome = Outcome::damaged;
             r.damage.failing_record = 7;
             r.damage.failure = {converter::Layout05Fault::filler_not_zero, 82};
         },
         1,
         "Fehler: VORKA.DAT sieht umgestellt aus, ist aber besch\x84" "digt:\n"
         "Satz 7 hat an Byte 82 kein Null-Byte (die Bytes 81 bis 83 sind immer null).\n"
         "Eine besch\x84" "digte Datei wird nicht noch einmal umgestellt; mehr zeigt\n"
         "\"vorka-records check\". VORKA.DAT ist unver\x84ndert."},
        {[](converter::RunResult& r) {
             // Six records of 84 bytes and seven of 72 both make 504 bytes, so the size cannot
             // tell the layouts apart, and the report gives the count for each reading.
             r.outcome = Outcome::damaged;
             r.damage.verdict = converter::Layout05Verdict::undecided;
             r.damage.records = 6;
             r.damage.old_records = 7;
         },
         1,
         "Fehler: Ob VORKA.DAT schon umgestellt ist, l\x84sst sich nicht sicher sagen.\n"
         "Als Satzaufbau 05 gelesen, passen alle 6 gepr\x81" "ften S\x84tze; als Satzaufbau 04 gelesen, passen alle 7 "
         "gepr\x81" "ften S\x84tze. Kein Satz tr\x84gt den Zusatztext \"??.??.??\" der Umstellung.\n"
         "Eine schon umgestellte Datei w\x81rde beim Umstellen zerst\x94rt; VORKA.DAT bleibt\n"
         "unver\x84ndert. Klarheit gibt \"vorka-records check\" (der Vergleich mit VORKA.SIK)\n"
         "und \"vorka-records list\" mit \"--layout 04\" oder \"--layout 05\" (beide Lesarten)."},
        {[](converter::RunResult& r) {
             // No failing record is set, so the incomplete record at the end is the only damage
             // reported, in the singular for one byte.
             r.outcome = Outcome::damaged;
             r.damage.records = 20;
             r.damage.partial_bytes = 1;
         },
         1,
         "Fehler: VORKA.DAT sieht umgestellt aus, ist aber besch\x84" "digt:\n"
         "am Ende steht 1 Byte eines unvollst\x84ndigen Satzes.\n"
         "Eine besch\x84" "digte Datei wird nicht noch einmal umgestellt; mehr zeigt\n"
         "\"vorka-records check\". VORKA.DAT ist unver\x84ndert."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // Without the reset the output of earlier cases would still stand before this one's.
        fake_terminal::reset();
        converter::RunResult result;
        c.set(result);
        EXPECT_EQ(converter::report_result(result), c.status);
        // The output is buffered; it has to be flushed before the fake terminal can show it.
        console::detail::flush();
        // The comparison covers everything sent, so a missing or additional hint fails as well.
        // The colour sequence for bold red on black is expected once, at the front, for hints as
        // for errors.
        EXPECT_EQ(fake_terminal::output(), "\x1b[1;31;40m" + c.shown);
    }
}

}  // namespace
