// vorka-records over a site, page cache warm: preflight over 1,000 directories of small data
// files (40 records of the sample; nine in ten in the old layout, one in ten converted), as
// lines and as JSON, and check over 1,000 converted directories. The whole program over the
// same tree: `time vorka-records preflight site0* >/dev/null` in the work directory.
//
//   make bench && build/bench/bench/site_bench
//
// Environment: VORKA_BENCH_DIR  directory for the tree (default: a new directory
//                               vorka-site-bench-XXXXXX in the current directory, removed at
//                               the end)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_files.h"
#include "converter/convert_file.h"
#include "records/check.h"
#include "records/preflight.h"
#include "records/site.h"
#include "samples/sample_data.h"

namespace {

constexpr int DIRECTORIES = 1000;

bool write_file(const std::string& path, const std::string& data) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = bench::write_all(fd, data.data(), data.size());
    return ::close(fd) == 0 && written;
}

// The converter run in `directory`, in this process.
bool convert_in(const std::string& directory) {
    char previous[4096];
    if (::getcwd(previous, sizeof previous) == nullptr || ::chdir(directory.c_str()) != 0) return false;
    std::snprintf(converter::data_file_name, sizeof converter::data_file_name, "VORKA.DAT");
    std::snprintf(converter::backup_file_name, sizeof converter::backup_file_name, "VORKA.SIK");
    std::snprintf(converter::temp_file_name, sizeof converter::temp_file_name, "VORKA.XYX");
    converter::new_record = {};  // as in a program of its own: a run starts on zero bytes
    const bool converted = converter::convert_file().outcome == converter::Outcome::converted;
    return ::chdir(previous) == 0 && converted;
}

// The tree `prefix`0000 .. `prefix`0999, made once; every `converted_every`-th one converted.
std::vector<std::string> make_tree(const std::string& prefix, int converted_every, benchmark::State& state) {
    std::vector<converter::Layout04Record> records(40);
    sample::records(0, records.size(), records.data());
    const std::string old_file(reinterpret_cast<const char*>(records.data()), records.size() * sizeof records[0]);
    std::vector<std::string> dirs;
    for (int i = 0; i < DIRECTORIES; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%04d", prefix.c_str(), i);
        dirs.emplace_back(name);
        struct stat status {};
        if (::stat(name, &status) == 0) continue;  // made by an earlier run of the benchmark
        if (::mkdir(name, 0755) != 0 || !write_file(dirs.back() + "/VORKA.DAT", old_file) ||
            (i % converted_every == 0 && !convert_in(dirs.back()))) {
            state.SkipWithError("cannot make the tree of directories");
            return {};
        }
    }
    return dirs;
}

bool enter(benchmark::State& state) {
    if (!bench::enter_work_directory("vorka-site-bench-").empty()) return true;
    state.SkipWithError("no work directory");
    return false;
}

// Preflight of every directory and its line or JSON object, as the program writes them.
void preflight_tree(benchmark::State& state, bool json) {
    if (!enter(state)) return;
    const std::vector<std::string> dirs = make_tree("site", 10, state);
    if (dirs.empty()) return;
    std::int64_t ready = 0;
    for (auto _ : state) {
        std::string out;
        ready = 0;
        for (const std::string& dir : dirs) {
            const records::DirectoryReport report = records::preflight_directory(dir);
            ready += report.verdict == records::PREFLIGHT_READY ? 1 : 0;
            out += json ? records::report_json(report) : records::report_line(report);
        }
        benchmark::DoNotOptimize(out.data());
    }
    if (ready != DIRECTORIES - DIRECTORIES / 10) state.SkipWithError("not every old directory was ready");
    state.counters["directories"] = DIRECTORIES;
}

void BM_PreflightLines(benchmark::State& state) { preflight_tree(state, false); }
void BM_PreflightJson(benchmark::State& state) { preflight_tree(state, true); }

void BM_CheckConverted(benchmark::State& state) {
    if (!enter(state)) return;
    const std::vector<std::string> dirs = make_tree("done", 1, state);
    if (dirs.empty()) return;
    std::int64_t exact = 0;
    for (auto _ : state) {
        exact = 0;
        for (const std::string& dir : dirs) {
            records::DirectoryReport report;
            exact += records::check_directory(dir, report) == records::CHECK_EXACT ? 1 : 0;
            benchmark::DoNotOptimize(report.verdict.data());
        }
    }
    if (exact != DIRECTORIES) state.SkipWithError("not every directory was exact");
    state.counters["directories"] = DIRECTORIES;
}

BENCHMARK(BM_PreflightLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreflightJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckConverted)->Unit(benchmark::kMillisecond);

}  // namespace
