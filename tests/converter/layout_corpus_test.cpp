// The layout verdict measured on a corpus: files of the old layout of every kind the tests
// make, at sizes that are and are not multiples of 504 bytes (where both layouts fit whole),
// and files of the new layout as the conversion writes them and as the application writes
// them (dates, empty and short added texts, mixed), whole, torn and broken. No file of the
// new layout may be converted again, and no file of the old layout taken as converted; the
// table of kinds and verdicts is printed.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/records.h"
#include "samples/sample_data.h"
#include "tests/converter/scratch.h"

namespace {

using converter::Layout05Verdict;

// One old record of a kind, by its number in the file.
using OldKind = std::string (*)(int);

std::string sample(int i) {
    const converter::Layout04Record record = sample::record(static_cast<std::uint64_t>(i));
    return {reinterpret_cast<const char*>(&record), sizeof record};
}
std::string sample_zero_values(int i) {
    std::string record = sample(i);
    std::memset(record.data() + 64, 0, 8);
    return record;
}
constexpr const char* SHORT_NAMES[] = {"Ute", "Anna", "Uwe", "Petra", "Klaus", "Hans", "Jan", "Eva"};
constexpr const char* TOWNS[] = {"Ulm", "Bonn", "Kiel", "Jena", "Hof", "Gera"};
std::string short_texts(int i) { return scratch::old_record(SHORT_NAMES[i % 8], TOWNS[i % 6], 1000 + i, 50 * i); }
std::string short_texts_zero_values(int i) { return scratch::old_record(SHORT_NAMES[i % 8], TOWNS[i % 6], 0, 0); }
std::string umlauts(int i) {
    constexpr const char* NAMES[] = {"M\x81ller", "K\x94hler", "Wei\xE1", "B\x94hm", "\x99zt\x81rk", "J\x84ger"};
    constexpr const char* PLACES[] = {"K\x94ln", "L\x81" "beck", "F\x81rth", "L\x94rrach"};
    return scratch::old_record(NAMES[i % 6], PLACES[i % 4], 20000 + i, 0);
}
std::string medium_texts_zero_values(int i) {
    return scratch::old_record(std::string("Bauer, Ute ") + std::to_string(i % 10), "Osnabr\x81" "ck", 0, 0);
}
std::string full_texts(int i) {
    return scratch::old_record(std::string(50, static_cast<char>('A' + i % 26)), std::string(12, 'z'), i, -i);
}
std::string unterminated_texts(int i) {
    return scratch::old_record(std::string(51, 'T'), std::string(13, 'O'), static_cast<std::uint32_t>(i), 9);
}
std::string empty_records(int) { return scratch::old_record("", "", 0, 0); }
// A file with many records of zero bytes, as an application leaves deleted ones.
std::string sample_among_zero_records(int i) { return i % 5 == 0 ? sample(i) : std::string(72, '\0'); }
std::string random_values(int i) {
    const std::uint32_t value = static_cast<std::uint32_t>(i) * 2654435761u;
    return scratch::old_record(SHORT_NAMES[i % 8], "", value, ~value);
}

struct Kind {
    const char* name;
    OldKind record;
};
const Kind OLD_KINDS[] = {
    {"sample data (umlauts, texts behind terminators)", sample},
    {"sample data, zero values", sample_zero_values},
    {"short texts", short_texts},
    {"short texts, zero values", short_texts_zero_values},
    {"umlauts", umlauts},
    {"texts of 12 to 13 characters, zero values", medium_texts_zero_values},
    {"full texts", full_texts},
    {"texts without terminator", unterminated_texts},
    {"empty texts, zero values", empty_records},
    {"sample data among records of zero bytes", sample_among_zero_records},
    {"short texts, random values", random_values},
};

std::string old_file(const Kind& kind, int records) {
    std::string file;
    for (int i = 0; i < records; ++i) file += kind.record(i);
    return file;
}

// The added texts an application writes into the new layout, record by record.
using AddedText = std::string (*)(int);
std::string date(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%02d.%02d", 1 + i % 28, 1 + i % 12, (25 + i) % 100);
    return text;
}
std::string empty_text(int) { return ""; }
std::string short_date(int i) { return std::to_string(1 + i % 9) + ".1.25"; }
std::string blank(int) { return " "; }
std::string mixed(int i) {
    switch (i % 4) {
    case 0: return date(i);
    case 1: return "";
    case 2: return short_date(i);
    default: return "offen";
    }
}
struct AddedKind {
    const char* name;
    AddedText text;
};
const AddedKind ADDED_KINDS[] = {
    {"dates", date}, {"empty added texts", empty_text}, {"short dates", short_date}, {"blanks", blank}, {"mixed", mixed},
};

// The file as the application writes it: the conversion's records with their added text
// replaced, written as a text into a buffer that keeps what a longer one left behind it.
std::string application_file(const std::string& old, AddedText added) {
    std::string file = scratch::convert_slowly(old);
    char buffer[9] = {};
    for (std::size_t at = 0, i = 0; at < file.size(); at += 84, ++i) {
        const std::string text = added(static_cast<int>(i));
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        std::memcpy(file.data() + at + 72, buffer, sizeof buffer);
    }
    return file;
}

// Damage as a writer leaves it: a set filler byte, a control character, an added text
// without terminator.
void break_record(std::string& file, std::size_t record, int how) {
    const std::size_t at = record * 84;
    switch (how % 3) {
    case 0: file[at + 82] = 'x'; break;
    case 1: file[at + 3] = '\x07'; break;
    default: std::memset(file.data() + at + 72, '9', 9); break;
    }
}

const char* verdict_name(Layout05Verdict verdict) {
    switch (verdict) {
    case Layout05Verdict::not_converted: return "not converted";
    case Layout05Verdict::converted: return "converted";
    case Layout05Verdict::damaged: return "damaged";
    case Layout05Verdict::undecided: return "undecided";
    }
    return "?";
}

class Corpus {
public:
    // A file of a kind, with the verdicts it may get; fed to the scanner in pieces of 5 records.
    // Counted in the table under the kind (a file may be counted under two kinds).
    void add(const std::string& kind, const std::string& file, bool new_layout, bool must_be_decided) {
        const converter::Layout05Scan whole = converter::scan_layout05(file.data(), file.size());
        std::vector<converter::Layout05Record> records(file.size() / 84);
        if (!records.empty()) std::memcpy(records.data(), file.data(), records.size() * 84);
        converter::Layout05Scanner scanner(static_cast<std::int64_t>(file.size()));
        for (std::size_t at = 0; at < records.size() && scanner.take(&records[at], std::min<std::size_t>(5, records.size() - at));) {
            at += 5;
        }
        EXPECT_TRUE(scanner.settled());
        EXPECT_EQ(scanner.result().verdict, whole.verdict) << kind << ", " << file.size() << " bytes, in pieces";

        const Layout05Verdict v = whole.verdict;
        if (new_layout) {
            EXPECT_NE(v, Layout05Verdict::not_converted) << kind << ", " << file.size() << " bytes: converted again";
        } else {
            EXPECT_TRUE(v == Layout05Verdict::not_converted || v == Layout05Verdict::undecided)
                << kind << ", " << file.size() << " bytes: an old file taken as " << verdict_name(v);
        }
        if (must_be_decided) {
            EXPECT_NE(v, Layout05Verdict::undecided) << kind << ", " << file.size() << " bytes";
        }
        ++table_[(new_layout ? "05 " : "04 ") + kind][static_cast<int>(v)];
    }

    void print() const {
        std::printf("%-64s %9s %9s %9s %9s\n", "kind", "not conv.", "converted", "damaged", "undecided");
        for (const auto& [kind, counts] : table_) {
            std::printf("%-64s %9d %9d %9d %9d\n", kind.c_str(), counts[0], counts[1], counts[2], counts[3]);
        }
    }

private:
    std::map<std::string, std::array<int, 4>> table_;
};

// Record counts: 1 to 15 (7 and 14 old records are 504 and 1008 bytes), a few larger ones,
// multiples of 7 among them, and one beyond the sample.
const int OLD_COUNTS[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 21, 42, 100, 700, 701, 5000};
// 6, 12 and 600 new records are 504, 1008 and 50400 bytes.
const int NEW_COUNTS[] = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 42, 100, 600, 601, 5000};

TEST(LayoutCorpus, NeverConvertsANewFileAgainNorTakesAnOldOneForConverted) {
    Corpus corpus;
    for (const Kind& kind : OLD_KINDS) {
        // The sample data is told apart at every size: its values and long texts fall into
        // the new layout's text fields.
        const bool told = kind.record == sample;
        for (const int count : OLD_COUNTS) {
            const std::string old = old_file(kind, count);
            corpus.add(kind.name, old, false, told);
            // Torn: a few bytes of one more record.
            corpus.add(std::string(kind.name) + ", torn", old + kind.record(count).substr(0, 17), false, told);

            // What the conversion writes from it, whole, torn and broken: always ours.
            const std::string converted = scratch::convert_slowly(old);
            const std::string conversion = std::string("conversion of ") + kind.name;
            corpus.add(conversion, converted, true, true);
            for (const std::size_t tail : {1, 12, 60, 83}) {
                corpus.add(conversion + ", torn", converted + converted.substr(0, tail), true, true);
            }
            // A record that carries the mark is ours whatever its texts hold: broken in its
            // filler or its added text.
            std::string broken = converted;
            break_record(broken, static_cast<std::size_t>(count) / 2, count % 2 == 0 ? 0 : 2);
            corpus.add(conversion + ", a broken record", broken, true, false);
        }
    }
    // The application's files over the texts of every old kind but the one without
    // terminators: the application ends each text inside its field.
    for (const AddedKind& added : ADDED_KINDS) {
        for (const Kind& kind : OLD_KINDS) {
            if (kind.record == unterminated_texts) continue;
            const std::string name = std::string("application, ") + added.name;
            for (const int count : NEW_COUNTS) {
                const std::string file = application_file(old_file(kind, count), added.text);
                corpus.add(name, file, true, false);
                corpus.add(std::string("application, any added text, ") + kind.name, file, true, false);
                std::string broken = file;
                break_record(broken, static_cast<std::size_t>(count) / 2, count);
                corpus.add(name + ", a broken record", broken, true, false);
                if (count == 2) {
                    for (int how = 0; how < 3; ++how) {
                        std::string one_broken = file;
                        break_record(one_broken, static_cast<std::size_t>(how % 2), how);
                        corpus.add(name + ", 2 records, one broken", one_broken, true, false);
                    }
                }
            }
            // One record: torn tails of every length, and broken in every way.
            const std::string one = application_file(old_file(kind, 2), added.text);
            for (std::size_t tail = 1; tail < 84; ++tail) {
                corpus.add(name + ", 1 record, torn", one.substr(0, 84 + tail), true, false);
            }
            for (int how = 0; how < 3; ++how) {
                std::string broken = one.substr(0, 84);
                break_record(broken, 0, how);
                corpus.add(name + ", 1 record, broken", broken, true, false);
            }
        }
    }
    corpus.print();
}

}  // namespace
