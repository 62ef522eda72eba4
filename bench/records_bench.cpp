// vorka-records on large files, page cache warm:
//   - the layout verdict on a million converted records in memory;
//   - check on a pair made by the converter (VORKA.DAT 1 GiB by default) beside cmp on two
//     identical copies of VORKA.DAT, and beside cmp on two files of the pair's sizes;
//   - list and csv of a million records into a file, in both layouts;
//   - browse: loading a million records into the selection list's entries (time and memory),
//     and the list's answer to a type-ahead key over those entries; browse's first screen and
//     its redraw after a resize, and a search that finds nothing.
//
//   make bench && build/bench/bench/records_bench
//
// Environment: VORKA_BENCH_DIR  directory for the files (default: a new directory
//                               vorka-records-bench-XXXXXX in the current directory, removed
//                               at the end)
//              VORKA_BENCH_MIB  size of the converted VORKA.DAT of the pair in MiB (default 1024)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_files.h"
#include "console/console.h"
#include "console/platform/terminal.h"
#include "converter/convert_file.h"
#include "converter/records.h"
#include "records/browse.h"
#include "records/check.h"
#include "records/layout.h"
#include "records/listing.h"
#include "records/output.h"
#include "samples/sample_data.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t MILLION = 1'000'000;
std::string work_directory;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

using bench::write_all;

// `records` sample records in the old layout.
bool write_sample(const char* name, std::int64_t records) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::vector<converter::Layout04Record> block(16384);
    bool written = true;
    for (std::int64_t done = 0; written && done < records;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(records - done, 16384));
        sample::records(static_cast<std::uint64_t>(done), n, block.data());
        written = write_all(fd, reinterpret_cast<const char*>(block.data()), n * sizeof block[0]);
        done += static_cast<std::int64_t>(n);
    }
    return ::close(fd) == 0 && written;
}

// Reads a whole file once, so that the measurements find it in the page cache.
void warm(const char* name) {
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    static std::vector<char> buffer(1 << 20);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
}

std::int64_t size_of(const char* name) {
    std::error_code error;
    const auto size = std::filesystem::file_size(name, error);
    return error ? -1 : static_cast<std::int64_t>(size);
}

// The work directory, made the first time a benchmark needs it; removed at the end unless
// it was given.
bool enter_work_directory(benchmark::State& state) {
    static int done = 0;  // 0: not yet, 1: ready, -1: failed
    if (done != 0) return done == 1;
    done = -1;
    work_directory = bench::enter_work_directory("vorka-records-bench-");
    if (work_directory.empty()) {
        state.SkipWithError("cannot make a work directory");
        return false;
    }
    done = 1;
    return true;
}

// The pair, made by the converter from sample records, and the two files cmp compares:
// SAME, a copy of VORKA.DAT, and PREFIX, its first bytes in the size of VORKA.SIK.
bool make_pair(benchmark::State& state) {
    static int done = 0;
    if (done != 0) return done == 1;
    done = -1;
    if (!enter_work_directory(state)) return false;
    const char* mib_setting = std::getenv("VORKA_BENCH_MIB");
    const std::int64_t mib = mib_setting != nullptr ? std::atoll(mib_setting) : 1024;
    const std::int64_t records = mib * 1024 * 1024 / 84;
    std::fprintf(stderr, "writing and converting %lld records in %s ...\n", static_cast<long long>(records),
                 work_directory.c_str());
    std::strcpy(converter::data_file_name, "VORKA.DAT");
    std::strcpy(converter::backup_file_name, "VORKA.SIK");
    std::strcpy(converter::temp_file_name, "VORKA.XYX");
    ::unlink("VORKA.SIK");
    if (!write_sample("VORKA.DAT", records) || converter::convert_file().outcome != converter::Outcome::converted) {
        state.SkipWithError("cannot make the pair");
        return false;
    }
    std::error_code error;
    std::filesystem::copy_file("VORKA.DAT", "SAME", std::filesystem::copy_options::overwrite_existing, error);
    if (!error) std::filesystem::copy_file("VORKA.DAT", "PREFIX", std::filesystem::copy_options::overwrite_existing, error);
    if (error || ::truncate("PREFIX", static_cast<off_t>(size_of("VORKA.SIK"))) != 0) {
        state.SkipWithError("cannot copy VORKA.DAT");
        return false;
    }
    done = 1;
    return true;
}

// Seconds that `cmp a b` takes, run as a program of its own with its output dropped. Not
// `cmp -s`, which ends at once when the sizes differ.
double time_cmp(const char* a, const char* b) {
    const Clock::time_point start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execlp("cmp", "cmp", a, b, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return seconds_since(start);
}

double time_check(int& status) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const Clock::time_point start = Clock::now();
    {
        records::Output out(null, records::Charset::cp850);
        records::Output errors(null, records::Charset::cp850);
        status = records::check_pair(".", out, errors);
    }
    const double seconds = seconds_since(start);
    ::close(null);
    return seconds;
}

// Rounds of check, cmp on identical copies and cmp on files of the pair's sizes, in turn,
// so that other work on the machine slows all three alike. Medians in milliseconds, and
// the ratios of check to each cmp.
void BM_CheckVsCmp(benchmark::State& state) {
    if (!make_pair(state)) return;
    for (const char* name : {"VORKA.DAT", "VORKA.SIK", "SAME", "PREFIX"}) warm(name);
    std::vector<double> check, same, sizes;
    int status = -1;
    for (auto _ : state) {
        check.push_back(time_check(status));
        same.push_back(time_cmp("VORKA.DAT", "SAME"));
        sizes.push_back(time_cmp("VORKA.DAT", "PREFIX"));
        state.SetIterationTime(check.back());
    }
    if (status != records::CHECK_EXACT) state.SkipWithError("check did not find the pair exact");
    state.counters["DAT_MiB"] = static_cast<double>(size_of("VORKA.DAT")) / (1024.0 * 1024.0);
    state.counters["check_ms"] = median(check) * 1000;
    state.counters["cmp_same_ms"] = median(same) * 1000;
    state.counters["cmp_sizes_ms"] = median(sizes) * 1000;
    state.counters["check_x_cmp_same"] = median(check) / median(same);
    state.counters["check_x_cmp_sizes"] = median(check) / median(sizes);
}

// A million sample records in the old layout (OLD) and converted (NEW, through the
// conversion of single records in memory).
bool make_million(benchmark::State& state) {
    static int done = 0;
    if (done != 0) return done == 1;
    done = -1;
    if (!enter_work_directory(state) || !write_sample("OLD", MILLION)) {
        state.SkipWithError("cannot write OLD");
        return false;
    }
    std::vector<converter::Layout04Record> old_block(16384);
    std::vector<converter::Layout05Record> new_block(16384);
    converter::Layout05Record buffer{};
    const int fd = ::open("NEW", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool written = fd >= 0;
    for (std::int64_t first = 0; written && first < MILLION;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(MILLION - first, 16384));
        sample::records(static_cast<std::uint64_t>(first), n, old_block.data());
        converter::build_records(old_block.data(), n, new_block.data(), buffer);
        written = write_all(fd, reinterpret_cast<const char*>(new_block.data()), n * sizeof new_block[0]);
        first += static_cast<std::int64_t>(n);
    }
    if (fd < 0 || ::close(fd) != 0 || !written) {
        state.SkipWithError("cannot write NEW");
        return false;
    }
    warm("OLD");
    warm("NEW");
    done = 1;
    return true;
}

// list (range 0 == 0) or csv of OLD (range 1 == 4) or NEW into a file; records per second.
void BM_ListIntoFile(benchmark::State& state) {
    if (!make_million(state)) return;
    const bool csv = state.range(0) == 1;
    const std::string input = state.range(1) == 4 ? "OLD" : "NEW";
    std::vector<double> times;
    for (auto _ : state) {
        const int fd = ::open("LISTING", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const Clock::time_point start = Clock::now();
        int status = 0;
        {
            records::Output out(fd, csv ? records::Charset::utf8 : records::Charset::cp850);
            records::Output errors(STDERR_FILENO, records::Charset::cp850);
            status = csv ? records::csv_records(input, {}, out, errors) : records::list_records(input, {}, out, errors);
        }
        times.push_back(seconds_since(start));
        ::close(fd);
        state.SetIterationTime(times.back());
        if (status != records::LISTED) state.SkipWithError("listing failed");
    }
    ::unlink("LISTING");
    state.counters["records_per_s"] = static_cast<double>(MILLION) / median(times);
    state.SetLabel(std::string(csv ? "csv " : "list ") + input);
}

// The resident memory of this process, from /proc/self/statm.
std::int64_t resident_bytes() {
    long pages_total = 0;
    long pages_resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    if (std::fscanf(statm, "%ld %ld", &pages_total, &pages_resident) != 2) pages_resident = 0;
    std::fclose(statm);
    return static_cast<std::int64_t>(pages_resident) * ::sysconf(_SC_PAGESIZE);
}

// Everything browse does before its first screen: open, detect the layout, make the
// entries. Memory: the entries' bytes, and the growth of the resident size while they
// live, each per byte of the file.
void BM_BrowseOpen(benchmark::State& state) {
    if (!make_million(state)) return;
    const std::string input = state.range(0) == 4 ? "OLD" : "NEW";
    std::vector<double> times;
    std::int64_t growth = 0;
    for (auto _ : state) {
        const std::int64_t before = resident_bytes();
        const Clock::time_point start = Clock::now();
        records::RecordFile file;
        records::FileLayout layout;
        records::Problem problem;
        records::Entries entries;
        if (!records::open_detected(input, {}, file, layout, problem) || !entries.load(file, layout, problem)) {
            state.SkipWithError(problem.message.c_str());
            return;
        }
        times.push_back(seconds_since(start));
        state.SetIterationTime(times.back());
        growth = std::max(growth, resident_bytes() - before);
        benchmark::DoNotOptimize(entries.table());
    }
    const double file_bytes = static_cast<double>(size_of(input.c_str()));
    constexpr double entry_bytes = records::Entries::WIDTH + 1 + sizeof(const char*);
    state.counters["open_ms"] = median(times) * 1000;
    state.counters["entries_x_file"] = entry_bytes * static_cast<double>(MILLION) / file_bytes;
    state.counters["rss_growth_x_file"] = static_cast<double>(growth) / file_bytes;
    state.SetLabel(input);
}

// The selection list over a million entries on a scripted terminal: each call gets one
// search key, then Esc. The key is one that no entry starts with ('q'), so the search runs
// through all entries, or 'w', found a few records on, which moves the bar and redraws.
// Pauses return at once and output is dropped: what is measured is the list's own work.
std::vector<console::platform::KeyPress> script;
std::size_t next_in_script = 0;
bool key_ready() noexcept { return next_in_script < script.size(); }
console::platform::KeyPress next_key() noexcept { return script[next_in_script++]; }
void drop(const char*, std::size_t) noexcept {}
void no_pause(int) noexcept {}
constexpr console::platform::Terminal scripted{key_ready, next_key, drop, no_pause};

void BM_TypeAheadKey(benchmark::State& state) {
    if (!make_million(state)) return;
    records::RecordFile file;
    records::FileLayout layout;
    records::Problem problem;
    records::Entries entries;
    if (!records::open_detected("OLD", {}, file, layout, problem) || !entries.load(file, layout, problem)) {
        state.SkipWithError(problem.message.c_str());
        return;
    }
    const int key = static_cast<int>(state.range(0));
    console::list_items = entries.table();
    console::platform::install_terminal(&scripted);
    for (auto _ : state) {
        script = {{-1, key}, {-1, 27}};
        next_in_script = 0;
        benchmark::DoNotOptimize(console::select_from_list(nullptr, entries.count(), 4, 23, 2, 75));
    }
    console::platform::install_terminal(nullptr);
    console::list_items = nullptr;
    state.SetLabel(std::string("key ") + static_cast<char>(key) + ", " + std::to_string(entries.count()) + " entries");
}

// browse_file itself on a million records, on a scripted terminal of 80 by 25 whose writes
// are timed: the first screen (from the call to the write that draws the list, open and
// load included), then a resize (the screen-change count moves on during a pause) and the
// whole screen drawn again up to the list's write, then Esc.
namespace timed {
Clock::time_point resized;
Clock::time_point first_list;
Clock::time_point redrawn_list;
unsigned changes = 0;
int step = 0;  // 0: before the first screen, 1: resize due, 2: resized, 3: Esc due, 4: done
bool key_ready() noexcept { return step == 3; }
console::platform::KeyPress next_key() noexcept {
    step = 4;
    return {-1, 27};
}
void write(const char* bytes, std::size_t count) noexcept {
    if (std::string_view(bytes, count).find("\x1b[0;37;41m") == std::string_view::npos) return;  // no bar in it
    if (step == 0) {
        first_list = Clock::now();
        step = 1;
    } else if (step == 2) {
        redrawn_list = Clock::now();
        step = 3;
    }
}
void pause(int) noexcept {
    if (step != 1) return;
    resized = Clock::now();
    ++changes;
    step = 2;
}
console::platform::Size size() noexcept { return {25, 80}; }
unsigned screen_changes() noexcept { return changes; }
constexpr console::platform::Terminal terminal{key_ready, next_key, write, pause,
                                               console::platform::input_never_ends,
                                               console::platform::nothing_to_restore, size, screen_changes};
}  // namespace timed

void BM_BrowseScreens(benchmark::State& state) {
    if (!make_million(state)) return;
    std::vector<double> first, redraw;
    console::platform::install_terminal(&timed::terminal);
    for (auto _ : state) {
        timed::step = 0;
        records::Output errors(STDERR_FILENO, records::Charset::cp850);
        const Clock::time_point start = Clock::now();
        const int status = records::browse_file("OLD", errors);
        if (status != records::BROWSED || timed::step != 4) {
            state.SkipWithError("browse did not draw and redraw its list");
            break;
        }
        first.push_back(std::chrono::duration<double>(timed::first_list - start).count());
        redraw.push_back(std::chrono::duration<double>(timed::redrawn_list - timed::resized).count());
        state.SetIterationTime(first.back() + redraw.back());
    }
    console::platform::install_terminal(nullptr);
    if (first.empty()) return;
    state.counters["first_screen_ms"] = median(first) * 1000;
    state.counters["resize_redraw_ms"] = median(redraw) * 1000;
}

// A search that finds nothing: every text of a million records read from the file (page
// cache warm) and compared, from the middle round to it.
void BM_BrowseSearchNotFound(benchmark::State& state) {
    if (!make_million(state)) return;
    records::RecordFile file;
    records::FileLayout layout;
    records::Problem problem;
    if (!records::open_detected("OLD", {}, file, layout, problem)) {
        state.SkipWithError(problem.message.c_str());
        return;
    }
    const std::string text = state.range(0) == 0 ? "Xylophon" : "ost";  // "ost": no hit, many near ones
    for (auto _ : state) {
        const int found = records::find_record(file, layout, text, 500'000, problem);
        if (found != 0) {
            state.SkipWithError(found < 0 ? problem.message.c_str() : "found");
            return;
        }
    }
    state.SetLabel("\"" + text + "\", " + std::to_string(layout.records) + " records");
}

// The layout verdict on a converted file of a million sample records in memory, taken in
// chunks as the programs read them: every record is looked at (the costly case; a file in the
// old layout is settled at its start). As the conversion wrote it (argument 0), or with dates
// as added texts, as the application writes them (1). Records per second.
void BM_ScanConverted(benchmark::State& state) {
    std::vector<converter::Layout04Record> old_records(static_cast<std::size_t>(MILLION));
    sample::records(0, old_records.size(), old_records.data());
    std::vector<converter::Layout05Record> converted(old_records.size());
    converter::Layout05Record buffer{};
    converter::build_records(old_records.data(), old_records.size(), converted.data(), buffer);
    if (state.range(0) == 1) {
        for (std::size_t i = 0; i < converted.size(); ++i) {
            std::snprintf(converted[i].added_text, sizeof converted[i].added_text, "%02zu.%02zu.%02zu", 1 + i % 28,
                          1 + i % 12, i % 100);
        }
    }
    constexpr std::size_t CHUNK = 16384;
    for (auto _ : state) {
        converter::Layout05Scanner scanner(MILLION * static_cast<std::int64_t>(sizeof buffer));
        for (std::size_t first = 0; first < converted.size() && !scanner.settled(); first += CHUNK) {
            scanner.take(&converted[first], std::min(CHUNK, converted.size() - first));
        }
        const converter::Layout05Scan scan = scanner.result();
        benchmark::DoNotOptimize(scan);
        if (scan.verdict != converter::Layout05Verdict::converted) state.SkipWithError("not taken as converted");
    }
    state.counters["records_per_s"] =
        benchmark::Counter(static_cast<double>(MILLION), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_ScanConverted)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckVsCmp)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListIntoFile)
    ->ArgsProduct({{0, 1}, {4, 5}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowseOpen)->Arg(4)->Arg(5)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAheadKey)->Arg('q')->Arg('w')->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowseScreens)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowseSearchNotFound)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
