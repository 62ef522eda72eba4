/*
 * Turns the command line of vorka-records into one call of a subcommand and an exit status.
 * Control enters at run, which answers the program-wide help and version itself and otherwise
 * looks up the first word in the COMMANDS table. The matching row supplies the options and
 * argument limits that parse checks while filling a Request. The row's run function then gets that
 * Request and an Output whose character set depends on the parsed options, so parsing has to come
 * first. Errors in parsing travel back as German texts, where an empty text means success, and end
 * in usage_error. getopt_long keeps its state in globals, so parse and wrong_option depend on
 * being called in this order.
 */
#include "records/command_line.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "converter/reasons.h"
#include "records/browse.h"
#include "records/check.h"
#include "records/listing.h"
#include "records/output.h"
#include "records/preflight.h"
#include "records/site.h"

namespace records {
namespace {

// Texts are code page 850, like everything the program says; they leave in the character
// set of the user's locale.
constexpr const char* PROGRAM_HELP =
    "vorka-records: zeigt und pr\x81" "ft die S\x84tze der Vorka-Datendatei.\n"
    "\n"
    "Aufruf:\n"
    "  vorka-records preflight [VERZEICHNIS...] [--json]\n"
    "  vorka-records check [VERZEICHNIS...] [--json] [--cp850]\n"
    "  vorka-records list DATEI [--from N] [--count M] [--layout 04|05] [--utf8|--cp850]\n"
    "  vorka-records csv DATEI [--layout 04|05]\n"
    "  vorka-records browse DATEI\n"
    "  vorka-records BEFEHL --help\n"
    "  vorka-records --version\n"
    "\n"
    "Befehle:\n"
    "  preflight  sagt vor der Umstellung, in welchen Verzeichnissen sie gelingt\n"
    "  check      pr\x81" "ft, ob VORKA.DAT genau die Umstellung von VORKA.SIK ist\n"
    "  list       zeigt die S\x84tze einer Datei als Tabelle\n"
    "  csv        gibt die S\x84tze einer Datei als CSV aus\n"
    "  browse     bl\x84ttert in den S\x84tzen einer Datei\n"
    "\n"
    "Keiner der Befehle \x84ndert eine Datei. Texte erscheinen im Zeichensatz der Locale\n"
    "(LC_ALL, LC_CTYPE, LANG), auch in Pipes und Dateien; CSV ist immer UTF-8.\n"
    "\n"
    "Mehr mit \"man vorka-records\".\n";

// A hex escape in C++ takes in every hex digit that follows it, so a literal is split where the
// next letter is a to f: \x81 followed directly by "ft" would be read as the escape \x81f. \x84tze
// needs no split, since t is not a hex digit. Keep this in mind when editing any of the help
// texts.
constexpr const char* CHECK_HELP =
    "Aufruf: vorka-records check [VERZEICHNIS...] [--json] [--cp850]\n"
    "\n"
    "Pr\x81" "ft VORKA.DAT und VORKA.SIK im Verzeichnis (ohne Angabe im aktuellen): den\n"
    "Satzaufbau jeder Datei, ihre S\x84tze und ob VORKA.DAT genau die Umstellung von\n"
    "VORKA.SIK ist; sonst den ersten abweichenden Satz, Feld f\x81r Feld. Liegt neben\n"
    "VORKA.DAT im Satzaufbau 04 eine VORKA.S05, pr\x81" "ft es die R\x81" "ckstellung: welche\n"
    "S\x84tze aus VORKA.SIK und welche aus VORKA.S05 stammen.\n"
    "Mit mehreren Verzeichnissen (oder --json) eine Zeile je Verzeichnis und eine\n"
    "Zusammenfassung.\n"
    "\n"
    "  --json   ein JSON-Objekt je Verzeichnis (JSON Lines, UTF-8), sonst nichts; die\n"
    "           Zusammenfassung auf der Standardfehlerausgabe\n"
    "  --cp850  die Bytes der Codepage 850 ausgeben (sonst der Zeichensatz der Locale)\n"
    "\n"
    "Ende mit 0, wenn jedes VORKA.DAT die vollst\x84ndige und genaue Umstellung von VORKA.SIK\n"
    "(oder R\x81" "ckstellung von VORKA.S05) ist, mit 1, wenn nicht (oder wenn es nichts zu\n"
    "vergleichen gibt), mit 2 bei falschem Aufruf oder wenn eine Datei nicht gelesen\n"
    "werden kann.\n";

constexpr const char* PREFLIGHT_HELP =
    "Aufruf: vorka-records preflight [VERZEICHNIS...] [--json]\n"
    "\n"
    "Sagt vor der Umstellung, was vorka04to05 in jedem Verzeichnis (ohne Angabe im\n"
    "aktuellen) tun w\x81rde, und \x84ndert nichts: bereit (mit S\x84tzen, Bytes, Art der\n"
    "Sicherung und Platz), schon umgestellt, zur\x81" "ckgestellt oder die Probleme, die den\n"
    "Lauf scheitern lie\xE1" "en. Eine Zeile je Verzeichnis und eine Zusammenfassung.\n"
    "\n"
    "  --json  ein JSON-Objekt je Verzeichnis (JSON Lines, UTF-8), sonst nichts; die\n"
    "          Zusammenfassung auf der Standardfehlerausgabe\n"
    "\n"
    "Ende mit 0, wenn jedes Verzeichnis bereit oder schon umgestellt ist, mit 1, wenn\n"
    "eines ein Problem hat, mit 2 bei falschem Aufruf.\n";

constexpr const char* LIST_HELP =
    "Aufruf: vorka-records list DATEI [--from N] [--count M] [--layout 04|05] [--utf8|--cp850]\n"
    "\n"
    "Zeigt die S\x84tze der Datei als Tabelle, einen je Zeile: Nummer, beide Texte, beide\n"
    "Werte und im Satzaufbau 05 den Zusatztext. Ein Text ohne Null-Byte in seinem Feld\n"
    "endet mit \xAF, Steuerzeichen erscheinen als \xFA. Auf einem Terminal passt die Tabelle\n"
    "in seine Breite: zu lange Texte sind gek\x81rzt und enden mit ~.\n"
    "\n"
    "  --from N        ab Satz N (der erste Satz ist 1)\n"
    "  --count M       h\x94" "chstens M S\x84tze\n"
    "  --layout 04|05  diesen Satzaufbau annehmen, statt ihn zu erkennen\n"
    "  --utf8          UTF-8 ausgeben (sonst der Zeichensatz der Locale)\n"
    "  --cp850         die Bytes der Codepage 850 ausgeben\n"
    "\n"
    "Ende mit 0, mit 1 bei einer besch\x84" "digten Datei im Satzaufbau 05 (die fehlerhaften\n"
    "S\x84tze nennt die Standardfehlerausgabe), mit 2 bei falschem Aufruf oder wenn die\n"
    "Datei nicht gelesen werden kann.\n";

constexpr const char* CSV_HELP =
    "Aufruf: vorka-records csv DATEI [--layout 04|05]\n"
    "\n"
    "Gibt die S\x84tze der Datei als CSV aus (RFC 4180, UTF-8, eine Kopfzeile): Nummer,\n"
    "beide Texte, beide Werte und im Satzaufbau 05 den Zusatztext. Auf einem Terminal\n"
    "erscheinen Steuerzeichen als \xFA, in einer Pipe oder Datei bleiben die Daten, wie sie sind.\n"
    "\n"
    "  --layout 04|05  diesen Satzaufbau annehmen, statt ihn zu erkennen\n"
    "\n"
    "Ende mit 0, mit 1 bei einer besch\x84" "digten Datei im Satzaufbau 05 (die fehlerhaften\n"
    "S\x84tze nennt die Standardfehlerausgabe), mit 2 bei falschem Aufruf oder wenn die\n"
    "Datei nicht gelesen werden kann.\n";

constexpr const char* BROWSE_HELP =
    "Aufruf: vorka-records browse DATEI\n"
    "\n"
    "Zeigt die S\x84tze der Datei in einer Liste. Pfeiltasten, Bild auf/ab, Pos1 und Ende\n"
    "bewegen, ein Buchstabe oder eine Ziffer springt zum n\x84" "chsten Satz, dessen erster\n"
    "Text damit beginnt, Enter zeigt alle Felder des Satzes, Esc beendet. / sucht einen\n"
    "Text im ersten und zweiten Text der S\x84tze (gro\xE1 und klein gleich), F3 sucht weiter.\n"
    "\n"
    "Ende mit 0, mit 2 bei falschem Aufruf oder wenn die Datei nicht gelesen werden kann.\n";

// Exit status when the output cannot be written, as for a file that cannot be read.
constexpr int OUTPUT_FAILED = 2;

// HELP is 'h' so that -h and --help give the same code. The others count up from 1000, beyond any
// character, so they cannot collide with a short option or with the '?' and ':' that getopt_long
// returns for errors.
enum Option { HELP = 'h', FROM = 1000, COUNT, LAYOUT, UTF8, CP850, JSON };

// What a command line asked for, once parsed.
struct Request {
    // The words left over once the options are taken out: directories for check and preflight, the
    // file for the others.
    std::vector<std::string> arguments;
    // Set by --from, --count and --layout; a part whose option is not given keeps the default of
    // Selection.
    Selection selection;
    bool utf8 = false;
    bool cp850 = false;
    bool json = false;
    // Takes precedence over running the command and over the check on the number of arguments.
    bool help = false;
};

// Exit status of a command over many directories: the worst of theirs.
struct Worst {
    // Starts at success, so a command whose directories all succeed returns 0.
    int status = 0;
    // Relies on a higher status being the worse one: after 1, a later 0 leaves 1 and a later 2
    // raises it to 2.
    void take(int other) { status = std::max(status, other); }
};

// One row of the COMMANDS table. A new command needs a row and a run function; parse and run read
// everything else they need from here.
struct Command {
    const char* name;
    const char* help;
    // Holds no end marker; parse appends the one getopt_long needs.
    std::vector<option> options;
    std::size_t least;  // arguments besides the options
    std::size_t most;
    bool csv;           // its data is UTF-8 in a pipe or a file
    // Called after parse has accepted the request, so the number of arguments already lies between
    // least and most. Its return value becomes the exit status unless writing the output fails.
    int (*run)(const Request& request, Output& out, Output& errors);
};

// The directories a command is given, the current one when none.
std::vector<std::string> directories(const Request& request) {
    return request.arguments.empty() ? std::vector<std::string>{"."} : request.arguments;
}

// One directory without --json gets the detailed text of check_pair. Several directories, or
// --json with any number, get one report each and a summary.
int run_check(const Request& request, Output& out, Output& errors) {
    const std::vector<std::string> dirs = directories(request);
    if (dirs.size() == 1 && !request.json) return check_pair(dirs[0], out, errors);
    ReportWriter writer(check_verdicts(), request.json, out, errors);
    Worst worst;
    // A directory that fails does not stop the loop; its status goes into worst and the next one
    // is still checked.
    for (const std::string& dir : dirs) {
        DirectoryReport report;
        worst.take(check_directory(dir, report));
        writer.write(report);
    }
    writer.summary();
    return worst.status;
}

// Unlike check, a single directory also goes through the report writer, so the form is the same
// for any number.
int run_preflight(const Request& request, Output& out, Output& errors) {
    ReportWriter writer(preflight_verdicts(), request.json, out, errors);
    Worst worst;
    for (const std::string& dir : directories(request)) {
        const DirectoryReport report = preflight_directory(dir);
        // Every verdict other than PREFLIGHT_PROBLEM counts as ready for the exit status.
        worst.take(report.verdict == PREFLIGHT_PROBLEM ? PREFLIGHT_PROBLEMS : PREFLIGHT_ALL_READY);
        writer.write(report);
    }
    writer.summary();
    return worst.status;
}

int run_list(const Request& request, Output& out, Output& errors) {
    // arguments[0] exists because the table asks for exactly one argument, and run answers --help
    // before it gets here.
    return list_records(request.arguments[0], request.selection, out, errors);
}

// The table gives csv no --from or --count, so the layout is the one part of the selection a user
// can change here.
int run_csv(const Request& request, Output& out, Output& errors) {
    return csv_records(request.arguments[0], request.selection, out, errors);
}

// Leaves the Output it is given unused; run still flushes it afterwards.
int run_browse(const Request& request, Output&, Output& errors) { return browse_file(request.arguments[0], errors); }

// The null third member makes getopt_long return the fourth as its result instead of storing it
// through a pointer. The option constants below work the same way.
const option HELP_OPTION{"help", no_argument, nullptr, HELP};
const option LAYOUT_OPTION{"layout", required_argument, nullptr, LAYOUT};
const option CP850_OPTION{"cp850", no_argument, nullptr, CP850};
const option JSON_OPTION{"json", no_argument, nullptr, JSON};
// The largest std::size_t, so the test for too many arguments cannot succeed.
constexpr std::size_t ANY_NUMBER = static_cast<std::size_t>(-1);

// Built before main; an allocation failure this early ends the program, as it should.
const Command COMMANDS[] = {  // NOLINT(cert-err58-cpp)
    {"preflight", PREFLIGHT_HELP, {HELP_OPTION, JSON_OPTION}, 0, ANY_NUMBER, false, run_preflight},
    {"check", CHECK_HELP, {HELP_OPTION, JSON_OPTION, CP850_OPTION}, 0, ANY_NUMBER, false, run_check},
    {"list", LIST_HELP,
     {HELP_OPTION, LAYOUT_OPTION, {"from", required_argument, nullptr, FROM},
      {"count", required_argument, nullptr, COUNT}, {"utf8", no_argument, nullptr, UTF8}, CP850_OPTION},
     1, 1, false, run_list},
    {"csv", CSV_HELP, {HELP_OPTION, LAYOUT_OPTION}, 1, 1, true, run_csv},
    {"browse", BROWSE_HELP, {HELP_OPTION}, 1, 1, false, run_browse},
};

// A usage error: one line naming what is wrong, one pointing to the help.
int usage_error(Output& errors, const std::string& where, const std::string& what) {
    // `where` is the program alone or the program with its command, so the second line points to
    // the matching help, such as "vorka-records list --help".
    errors.text(where + ": " + what + "\n");
    errors.text("Hilfe: " + where + " --help\n");
    return USAGE_ERROR;
}

// Accepts a whole decimal number of at least `least`. std::from_chars skips no blanks and takes no
// plus sign, so " 5" and "+5" are refused, as is an empty text. "12x" fails because the scan stops
// before the end, and a number too large for 64 bits fails with an error code. "-1" parses but
// falls below the limit; value is then already overwritten, so use it only after true.
bool parse_count(const char* text, std::int64_t least, std::int64_t& value) {
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    return error == std::errc{} && stop == end && stop != text && value >= least;
}

// The value of an option, checked; an empty text when it is fine, else what is wrong.
std::string take_option(int code, const char* value, Request& request) {
    // Options without a value arrive with a null pointer, from which a std::string must not be
    // built. The cases below that read value belong to options declared with required_argument, so
    // there it is not null.
    const std::string quoted = value == nullptr ? std::string() : std::string("\"") + value + "\"";
    switch (code) {
    case FROM:
        if (!parse_count(value, 1, request.selection.from)) {
            return "--from braucht eine Satznummer ab 1, nicht " + quoted;
        }
        break;
    case COUNT:
        if (!parse_count(value, 0, request.selection.count)) return "--count braucht eine Anzahl ab 0, nicht " + quoted;
        break;
    case LAYOUT:
        if (std::strcmp(value, "04") == 0) {
            request.selection.layout = Layout::old04;
        } else if (std::strcmp(value, "05") == 0) {
            request.selection.layout = Layout::new05;
        } else {
            return "--layout ist 04 oder 05, nicht " + quoted;
        }
        break;
    // The flags are just recorded here; conflicts between them are judged in parse after the whole
    // scan, so their order on the command line does not matter.
    case UTF8: request.utf8 = true; break;
    case CP850: request.cp850 = true; break;
    case JSON: request.json = true; break;
    case HELP: request.help = true; break;
    }
    return {};
}

// What is wrong with the option `given` that getopt_long refused with `code`. A long option
// is named by the word as given (getopt_long keeps the code of a known one that was given a
// value it does not take), a short one by its letter.
std::string wrong_option(int code, std::string_view given) {
    if (code == ':') return std::string(given) + " braucht einen Wert";
    if (!given.starts_with("--")) return std::string("unbekannte Option -") + static_cast<char>(optopt);
    const std::size_t equals = given.find('=');
    // For "--json=1", optopt holds the code of JSON and the text before the equals sign is named:
    // "--json braucht keinen Wert". For "--foo=1" it is 0, and the word is reported as unknown.
    if (optopt != 0 && equals != std::string_view::npos) {
        return std::string(given.substr(0, equals)) + " braucht keinen Wert";
    }
    return "unbekannte Option " + std::string(given);
}

// Parses a command's options and arguments (argv[0] is the command's name). An empty text
// when they are fine, else what is wrong.
std::string parse(const Command& command, int argc, char** argv, Request& request) {
    // A copy, because the table row is const and the list needs an end marker.
    std::vector<option> options = command.options;
    // getopt_long finds the end of the list by this entry of zeros; without it the search would
    // run past the vector.
    options.push_back({nullptr, 0, nullptr, 0});
    opterr = 0;  // the messages are ours
    optind = 0;  // starts the scan afresh
    // The leading colon in ":h" makes a missing value come back as ':' rather than '?', which lets
    // wrong_option tell the two apart.
    for (int code; (code = getopt_long(argc, argv, ":h", options.data(), nullptr)) != -1;) {
        if (code == '?' || code == ':') return wrong_option(code, argv[optind - 1]);
        std::string wrong = take_option(code, optarg, request);
        // The first bad option ends the scan, so "list --from 0 --help" reports the number and
        // shows no help.
        if (!wrong.empty()) return wrong;
    }
    // From optind on stand the words that are not options, including those after a bare "--".
    for (int i = optind; i < argc; ++i) request.arguments.emplace_back(argv[i]);
    if (request.utf8 && request.cp850) return "--utf8 und --cp850 schlie\xE1" "en sich aus";
    if (request.json && request.cp850) return "--json und --cp850 schlie\xE1" "en sich aus";
    // Must come before the argument counts, or "list --help" would be refused for its missing
    // file.
    if (request.help) return {};
    if (request.arguments.size() < command.least) return "DATEI fehlt";
    // Names the first surplus word: with most at 1 and two files given, that is arguments[1], the
    // second file.
    if (request.arguments.size() > command.most) return "zu viele Argumente: " + request.arguments[command.most];
    return {};
}

// What a command writes to standard output in: the locale's character set unless an option
// says otherwise; CSV data in UTF-8 unless a terminal shows it.
Charset output_charset(const Command& command, const Request& request, Charset locale) {
    // JSON leaves as the UTF-8 it is built in: code page 850 passes bytes unchanged.
    if (request.json && !request.help) return Charset::cp850;
    // The order of this test and the next is free, since parse refuses both options together.
    if (request.cp850) return Charset::cp850;
    if (request.utf8) return Charset::utf8;
    // Help is left out because it is text for the user, not CSV data. An isatty result other than
    // 1 counts as a pipe or a file.
    if (command.csv && !request.help && ::isatty(STDOUT_FILENO) != 1) return Charset::utf8;
    return locale;
}

}  // namespace

// Returns the exit status of the whole program.
int run(int argc, char** argv) {
    const Charset locale = locale_charset();
    Output errors(STDERR_FILENO, locale);
    Output out(STDOUT_FILENO, locale);
    const std::string program = "vorka-records";
    if (argc < 2) return usage_error(errors, program, "Befehl fehlt (preflight, check, list, csv oder browse)");
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h") {
        out.text(PROGRAM_HELP);
        // The flush result decides the status, so help that could not be written does not end with
        // 0.
        return out.flush() ? 0 : OUTPUT_FAILED;
    }
    if (first == "--version") {
        // The version macro has to be a string literal, since it is joined to its neighbours at
        // compile time.
        out.text(program + " " VORKA_RECORDS_VERSION "\n");
        return out.flush() ? 0 : OUTPUT_FAILED;
    }
    for (const Command& command : COMMANDS) {
        if (first != command.name) continue;
        const std::string where = program + " " + command.name;
        Request request;
        // Shifted by one so that the command's name takes the place of argv[0], which getopt_long
        // skips.
        const std::string wrong = parse(command, argc - 1, argv + 1, request);
        if (!wrong.empty()) return usage_error(errors, where, wrong);
        // A second Output on standard output, because the character set is known only after
        // parsing. `out` has been given no text on this path, so the two do not mix.
        Output listing(STDOUT_FILENO, output_charset(command, request, locale));
        if (request.help) {
            listing.text(command.help);
            return listing.flush() ? 0 : OUTPUT_FAILED;
        }
        // Held back until the flush: a check that found an exact pair still ends with 2 when its
        // output could not be written.
        const int status = command.run(request, listing, errors);
        if (!listing.flush()) {
            errors.text(std::string("vorka-records: Die Ausgabe konnte nicht geschrieben werden: ") +
                        converter::reason(listing.error()) + ".\n");
            return OUTPUT_FAILED;
        }
        return status;
    }
    // Reached when no row of the table matched; the leading dash merely chooses the wording.
    const std::string what = first.starts_with("-") ? "unbekannte Option " : "unbekannter Befehl ";
    return usage_error(errors, program, what + std::string(first));
}

}  // namespace records
