// vorka-records on arbitrary file contents, in-process: the file is written to a private
// directory and `list`, `csv` or `check` reads it, their output going to memory files.
//
// Input: the command (0 list, 1 csv, 2 check), a flags byte (bit 0: UTF-8 output; bits 1-2:
// layout detected, forced 04 or forced 05; bits 4-5 for check: one byte of the data file
// changed, its last record missing, one record too many, or no backup), the first record
// shown and how many (list and csv), for check the place and the value of the byte changed,
// then the file's contents.
//
// Checked: list output is valid in its encoding (code page 850 or UTF-8) and holds no control
// character besides its line ends, one line for each record shown, numbered; csv parses back
// after RFC 4180 to the records' numbers, texts (up to their zero byte) and values; check of
// a backup and its exact conversion says 0, and with one byte of the data file changed says
// 1 and names that byte's record (likewise a missing record, one too many, a missing backup).
#include <sys/mman.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "converter/records.h"
#include "fuzz/fuzz_check.h"
#include "records/check.h"
#include "records/listing.h"
#include "records/output.h"

namespace {

constexpr std::size_t OLD = converter::OLD_RECORD_SIZE;
constexpr std::size_t NEW = converter::NEW_RECORD_SIZE;

// A directory of our own for the run's files, made once and removed at the end: no one else
// can plant a name there. Its name is kept where no destructor can take it before the end.
char made_directory[4096];

void remove_directory() {
    for (const char* file : {"/VORKA.DAT", "/VORKA.SIK"}) {
        ::unlink((std::string(made_directory) + file).c_str());
    }
    ::rmdir(made_directory);
}

std::string directory() {
    if (made_directory[0] == '\0') {
        const char* tmp = std::getenv("TMPDIR");
        const std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vorka-fuzz-XXXXXX";
        FUZZ_CHECK(pattern.size() < sizeof made_directory, "TMPDIR is too long");
        pattern.copy(made_directory, pattern.size());
        FUZZ_CHECK(::mkdtemp(made_directory) != nullptr, "no private directory for the files");
        std::atexit(remove_directory);
    }
    return made_directory;
}

void write_file(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0, "the file cannot be written");
    FUZZ_CHECK(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "short write");
    ::close(fd);
}

// An output going to a memory file, and what it received. Made once for each encoding (its
// buffer is large), emptied before each use.
struct Captured {
    explicit Captured(bool utf8) : output(fd, utf8 ? records::Charset::utf8 : records::Charset::cp850) {}
    int fd = ::memfd_create("vorka-fuzz-output", MFD_CLOEXEC);
    records::Output output;
    void clear() const {
        FUZZ_CHECK(::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0, "the output cannot be emptied");
    }
    std::string bytes() const {
        std::string all;
        char chunk[65536];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
            FUZZ_CHECK(n >= 0, "the output cannot be read back");
            if (n == 0) return all;
            all.append(chunk, static_cast<std::size_t>(n));
            at += n;
        }
    }
};

std::string_view text_of(std::string_view record, std::size_t from, std::size_t width) {
    const std::string_view field = record.substr(from, width);
    return field.substr(0, std::min(field.find('\0'), field.size()));
}

std::int32_t value_of(std::string_view record, std::size_t from) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(record[from + i])) << (8 * i);
    return static_cast<std::int32_t>(v);
}

std::string as_output(std::string_view cp850, bool utf8) {
    return utf8 ? fuzz::reference_to_utf8(cp850) : std::string(cp850);
}

// The number of records shown: `count` at most (-1 for all) from record `from` on.
std::int64_t shown_records(std::int64_t records, std::int64_t from, std::int64_t count) {
    const std::int64_t left = std::max<std::int64_t>(0, records - (from - 1));
    return count < 0 ? left : std::min(left, count);
}

void check_list(std::string_view file, const std::string& out, bool utf8, std::int64_t from, std::int64_t count) {
    // Valid in its encoding, no control character but the line ends.
    for (std::string_view rest = out; !rest.empty();) {
        long c = static_cast<unsigned char>(rest[0]);
        std::size_t length = 1;
        if (utf8) {
            const fuzz::Utf8Front front = fuzz::utf8_front(rest);
            FUZZ_CHECK(front.value >= 0, "list output is no valid UTF-8");
            c = front.value;
            length = front.length;
        }
        FUZZ_CHECK(c == '\n' || (c >= 0x20 && c != 0x7F && !(utf8 && c >= 0x80 && c < 0xA0)),
                   "list output holds a control character");
        rest.remove_prefix(length);
    }
    FUZZ_CHECK(!out.empty() && out.back() == '\n', "list output does not end with a line end");
    std::vector<std::string_view> lines;
    for (std::string_view rest = out; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        lines.push_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    const bool new_layout = lines[0].find("Zusatz") != std::string_view::npos;
    const auto records = static_cast<std::int64_t>(file.size() / (new_layout ? NEW : OLD));
    FUZZ_CHECK(static_cast<std::int64_t>(lines.size()) == 1 + shown_records(records, from, count),
               "list shows another number of records");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string number = std::to_string(from - 1 + static_cast<std::int64_t>(i));
        const std::string_view head = lines[i].substr(0, std::min<std::size_t>(lines[i].size(), 10));
        FUZZ_CHECK(head.size() == 10 && head.substr(10 - number.size()) == number &&
                       head.find_first_not_of(' ') == 10 - number.size(),
                   "a list line does not start with its record's number");
    }
}

// RFC 4180: records ended by CR LF, fields separated by commas, a field with a comma, a quote,
// CR or LF quoted and its quotes doubled.
std::vector<std::vector<std::string>> parse_csv(std::string_view text) {
    std::vector<std::vector<std::string>> rows;
    while (!text.empty()) {
        std::vector<std::string> row;
        for (;;) {
            std::string field;
            if (!text.empty() && text[0] == '"') {
                text.remove_prefix(1);
                for (;;) {
                    FUZZ_CHECK(!text.empty(), "csv: a quoted field does not end");
                    if (text[0] == '"') {
                        if (text.size() > 1 && text[1] == '"') {
                            field += '"';
                            text.remove_prefix(2);
                            continue;
                        }
                        text.remove_prefix(1);
                        break;
                    }
                    field += text[0];
                    text.remove_prefix(1);
                }
            } else {
                while (!text.empty() && text[0] != ',' && text[0] != '\r' && text[0] != '\n') {
                    FUZZ_CHECK(text[0] != '"', "csv: a quote inside an unquoted field");
                    field += text[0];
                    text.remove_prefix(1);
                }
            }
            row.push_back(field);
            FUZZ_CHECK(!text.empty(), "csv: the last line has no CR LF");
            if (text[0] == ',') {
                text.remove_prefix(1);
                continue;
            }
            FUZZ_CHECK(text.substr(0, 2) == "\r\n", "csv: a field is followed by neither a comma nor CR LF");
            text.remove_prefix(2);
            break;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void check_csv(std::string_view file, const std::string& out, bool utf8, std::int64_t from, std::int64_t count) {
    const std::vector<std::vector<std::string>> rows = parse_csv(out);
    FUZZ_CHECK(!rows.empty(), "csv without a header");
    const bool new_layout = rows[0].size() == 6;
    FUZZ_CHECK(new_layout || rows[0].size() == 5, "csv header of another width");
    const std::size_t size = new_layout ? NEW : OLD;
    const auto records = static_cast<std::int64_t>(file.size() / size);
    FUZZ_CHECK(static_cast<std::int64_t>(rows.size()) == 1 + shown_records(records, from, count),
               "csv holds another number of records");
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string>& row = rows[i];
        FUZZ_CHECK(row.size() == rows[0].size(), "a csv line of another width than its header");
        const auto number = from - 1 + static_cast<std::int64_t>(i);
        const std::string_view record = file.substr(static_cast<std::size_t>(number - 1) * size, size);
        FUZZ_CHECK(row[0] == std::to_string(number), "a csv record number differs");
        FUZZ_CHECK(row[1] == as_output(text_of(record, 0, 51), utf8), "a csv first text differs");
        FUZZ_CHECK(row[2] == as_output(text_of(record, 51, 13), utf8), "a csv second text differs");
        FUZZ_CHECK(row[3] == std::to_string(value_of(record, 64)), "a csv first value differs");
        FUZZ_CHECK(row[4] == std::to_string(value_of(record, 68)), "a csv second value differs");
        if (new_layout) FUZZ_CHECK(row[5] == as_output(text_of(record, 72, 9), utf8), "a csv added text differs");
    }
}

// The converter's conversion of a backup, byte by byte, from a record buffer of zero bytes.
std::string converted(std::string_view backup) {
    std::string out;
    unsigned char carried[NEW] = {};
    for (std::size_t at = 0; at + OLD <= backup.size(); at += OLD) {
        const auto* old_record = reinterpret_cast<const unsigned char*>(backup.data() + at);
        const auto text = [&](std::size_t begin, std::size_t width) {
            for (std::size_t i = begin; i < begin + width; ++i) {
                carried[i] = old_record[i];
                if (old_record[i] == 0) break;
            }
        };
        text(0, 51);
        text(51, 13);
        std::memcpy(carried + 64, old_record + 64, 8);
        std::memcpy(carried + 72, "??.??.??", 9);
        out.append(reinterpret_cast<const char*>(carried), NEW);
    }
    return out;
}

struct Outputs {
    Captured out;
    Captured errors;
};

Outputs& outputs(bool utf8) {
    static Outputs in_utf8{Captured(true), Captured(true)};
    static Outputs in_cp850{Captured(false), Captured(false)};
    Outputs& chosen = utf8 ? in_utf8 : in_cp850;
    chosen.out.clear();
    chosen.errors.clear();
    return chosen;
}

int run_check(bool utf8, std::string& said) {
    Outputs& o = outputs(utf8);
    const int status = records::check_pair(directory(), o.out.output, o.errors.output);
    FUZZ_CHECK(o.out.output.flush() && o.errors.output.flush(), "check's output cannot be written");
    said = o.out.bytes();
    FUZZ_CHECK(o.errors.bytes().empty(), "check reports a problem with readable files");
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader in(data, size);
    const std::uint8_t command = in.byte() % 3;
    const std::uint8_t flags = in.byte();
    const bool utf8 = (flags & 1) != 0;
    records::Selection selection;
    if (((flags >> 1) & 3) == 1) selection.layout = records::Layout::old04;
    if (((flags >> 1) & 3) == 2) selection.layout = records::Layout::new05;
    selection.from = 1 + in.byte() % 8;
    selection.count = (flags & 8) != 0 ? in.byte() % 8 : -1;
    const std::uint32_t change = in.u32();
    const std::string_view file = fuzz::chars(in.rest());

    if (command < 2) {
        const std::string path = directory() + "/VORKA.DAT";
        write_file(path, file);
        Outputs& o = outputs(utf8);
        const int status = command == 0 ? records::list_records(path, selection, o.out.output, o.errors.output)
                                        : records::csv_records(path, selection, o.out.output, o.errors.output);
        FUZZ_CHECK(o.out.output.flush() && o.errors.output.flush(), "the output cannot be written");
        // A file the converter's rule finds damaged is listed in the new layout all the same,
        // with its own status, unless a layout is forced.
        const bool damaged = !selection.layout.has_value() &&
                             converter::scan_layout05(file.data(), file.size()).verdict == converter::Layout05Verdict::damaged;
        FUZZ_CHECK(status == (damaged ? records::LISTED_DAMAGED : records::LISTED), "a readable file is not listed");
        if (command == 0) {
            check_list(file, o.out.bytes(), utf8, selection.from, selection.count);
        } else {
            check_csv(file, o.out.bytes(), utf8, selection.from, selection.count);
        }
        return 0;
    }

    // check: the backup and its exact conversion, then the same with one byte changed.
    const std::string data_file = converted(file);
    write_file(directory() + "/VORKA.SIK", file);
    write_file(directory() + "/VORKA.DAT", data_file);
    const converter::Layout05Scan backup = converter::scan_layout05(file.data(), file.size());
    std::string said;
    const int status = run_check(utf8, said);
    // A backup that cannot be told is compared as the old file it is written as.
    if ((backup.verdict == converter::Layout05Verdict::not_converted ||
         backup.verdict == converter::Layout05Verdict::undecided) &&
        file.size() >= OLD) {
        FUZZ_CHECK(status == records::CHECK_EXACT, "check of an exact pair does not say 0");
    } else if (backup.verdict == converter::Layout05Verdict::converted || file.size() < OLD) {
        FUZZ_CHECK(status == records::CHECK_NOT_EXACT, "check compares with a backup that is no old file");
    }
    if (status != records::CHECK_EXACT) return 0;
    const std::size_t count = data_file.size() / NEW;
    switch ((flags >> 4) & 3) {
    case 1:  // the data file lacks the last record (an empty one is in no layout)
        if (count == 1) break;
        write_file(directory() + "/VORKA.DAT", std::string_view(data_file).substr(0, data_file.size() - NEW));
        FUZZ_CHECK(run_check(utf8, said) == records::CHECK_NOT_EXACT, "check of a short data file does not say 1");
        FUZZ_CHECK(said.find("Satz " + std::to_string(count) + " fehlt") != std::string::npos,
                   "check does not name the missing record");
        return 0;
    case 2:  // the data file has one record too many
        write_file(directory() + "/VORKA.DAT", data_file + data_file.substr(0, NEW));
        FUZZ_CHECK(run_check(utf8, said) == records::CHECK_NOT_EXACT, "check of a long data file does not say 1");
        FUZZ_CHECK(said.find("Satz " + std::to_string(count + 1) + " ist zu viel") != std::string::npos,
                   "check does not name the record too many");
        return 0;
    case 3:  // no backup
        ::unlink((directory() + "/VORKA.SIK").c_str());
        FUZZ_CHECK(run_check(utf8, said) == records::CHECK_NOT_EXACT, "check without a backup does not say 1");
        FUZZ_CHECK(said.find("VORKA.SIK gibt es nicht") != std::string::npos, "check does not say the backup is missing");
        return 0;
    default: break;
    }
    std::string changed = data_file;
    const std::size_t at = (change & 0xFFFFFF) % changed.size();
    const auto by = static_cast<char>(1 + (change >> 24) % 255);
    changed[at] = static_cast<char>(changed[at] ^ by);
    write_file(directory() + "/VORKA.DAT", changed);
    FUZZ_CHECK(run_check(utf8, said) == records::CHECK_NOT_EXACT, "check of a changed pair does not say 1");
    const std::string record = "Satz " + std::to_string(at / NEW + 1) + " ";
    FUZZ_CHECK(said.find(record) != std::string::npos, "check does not name the record with the changed byte");
    return 0;
}
