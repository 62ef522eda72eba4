// browse's search over the records' texts: both texts whole (not the list's cut columns),
// upper and lower case alike with the umlauts, after the current record and round; across
// the chunks the file is read in.
#include <string>

#include <gtest/gtest.h>

#include "records/browse.h"
#include "records/layout.h"
#include "tests/converter/scratch.h"

namespace {

TEST(BrowseSearch, FindsTheNextRecordWithTheTextInEitherTextRoundTheEnd) {
    scratch::Directory dir;
    std::string bytes;
    const auto add = [&](const std::string& first, const std::string& second) {
        bytes += scratch::old_record(first, second, 1, 2, 'Q');  // 'Q' behind the zero bytes: never searched
    };
    add("M\x81ller, Anna", "K\x94ln");                                              // 1
    add("Schmidt, Otto", "Berlin");                                                 // 2
    add("Gro\xE1mann, \x8E" "nne, Hauptstra\xE1" "e 7, Hinterhaus oben", "M\x9Anchen");  // 3: a long first text
    add("MEYER, \x99ZKAN", "K\x99LN");                                              // 4
    add(std::string(51, 'z'), std::string(13, 'y'));                               // 5: both fields full
    add("Weiss, Karl", "Gie\xE1" "en");                                              // 6: ss and sharp s
    scratch::write_file(dir / "VORKA.DAT", bytes);

    records::RecordFile file;
    records::FileLayout layout;
    records::Problem problem;
    ASSERT_TRUE(records::open_detected(dir / "VORKA.DAT", {}, file, layout, problem)) << problem.message;
    ASSERT_EQ(layout.records, 6);

    struct Case {
        const char* text;
        int after;
        int found;
    };
    const Case cases[] = {
        {"k\x94ln", 0, 1},              // the second text, lower case ö finds Ö
        {"K\x99LN", 1, 4},              // upper case finds lower, after the current record
        {"k\x94ln", 4, 1},              // round past the end
        {"m\x81ller", 1, 1},            // only the current record has it: found last
        {"oben", 0, 3},                 // beyond the list's 38 columns of the first text
        {"\x84nne", 0, 3},              // ä finds Ä
        {"M\x9Anchen", 0, 3},
        {"m\x81nchen", 3, 3},
        {"\xE1mann", 0, 3},             // ß finds ß
        {"SSMANN", 0, 3},               // ss in either case finds ß,
        {"gross", 0, 3},
        {"WEI\xE1", 0, 6},              // and ß finds ss
        {"giessen", 0, 6},
        {"wei\xE1s", 0, 0},             // ß and one s is no ss
        {"yyyyyyyyyyyyy", 0, 5},        // a text without a zero byte, whole
        {"QQ", 0, 0},                   // the bytes behind a zero byte are not text
        {"ln" "Berlin", 0, 0},          // no hit spans two texts
        {"otto", 0, 2},
        {"", 0, 0},
        {"nirgends", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(records::find_record(file, layout, c.text, c.after, problem), c.found);
    }
}

TEST(BrowseSearch, FindsAcrossChunksAndRoundTheEndInALargeFile) {
    scratch::Directory dir;
    // Three chunks' worth of records; the text only in the second and the last but one.
    const int count = 3 * 16384 + 7;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(count) * 72);
    for (int i = 1; i <= count; ++i) {
        const bool marked = i == 20000 || i == count - 1;
        bytes += scratch::old_record(marked ? "Stra\xE1" "e" : "Weg", marked ? "N\x81rnberg" : "Ort", 1, 2);
    }
    scratch::write_file(dir / "VORKA.DAT", bytes);
    records::RecordFile file;
    records::FileLayout layout;
    records::Problem problem;
    ASSERT_TRUE(records::open_detected(dir / "VORKA.DAT", {}, file, layout, problem)) << problem.message;
    EXPECT_EQ(records::find_record(file, layout, "N\x9ARNBERG", 0, problem), 20000);
    EXPECT_EQ(records::find_record(file, layout, "n\x81rnberg", 20000, problem), count - 1);
    EXPECT_EQ(records::find_record(file, layout, "n\x81rnberg", count - 1, problem), 20000);
    EXPECT_EQ(records::find_record(file, layout, "n\x81rnberg", count, problem), 20000);
    EXPECT_EQ(records::find_record(file, layout, "Gasse", 30000, problem), 0);
}

}  // namespace
