// The rollback of a large migrated VORKA.DAT (1 GiB of layout-05 records by default) beside
// the conversion of the same records and the disk work of a plain copy: the rollback of an
// untouched migration (every record compared with the conversion of VORKA.SIK and taken
// from it), the rollback without VORKA.SIK (every record from the data file), the rollback
// with both files out of the page cache, and the conversion that made the migration. Then the
// record rule alone, in memory.
//
//   make bench && VORKA_BENCH_MIB=1024 build/bench/bench/rollback_bench
//
// Environment: VORKA_BENCH_DIR  directory for the files (default: a new directory
//                               vorka-rollback-XXXXXX in the current directory, removed at the end)
//              VORKA_BENCH_MIB  size of the layout-05 data file in MiB (default 1024)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_files.h"
#include "converter/convert_file.h"
#include "converter/rollback_file.h"
#include "converter/rollback_records.h"
#include "samples/sample_data.h"

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t old_size = 0;  // bytes of the layout-04 file (whole records)
std::int64_t new_size = 0;  // bytes of the layout-05 file

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool sync_directory() {
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

void conversion_names() {
    std::strcpy(converter::data_file_name, "VORKA.DAT");
    std::strcpy(converter::backup_file_name, "VORKA.SIK");
    std::strcpy(converter::temp_file_name, "VORKA.XYX");
}

void rollback_names() {
    std::strcpy(converter::data_file_name, "VORKA.DAT");
    std::strcpy(converter::backup_file_name, "VORKA.S05");
    std::strcpy(converter::temp_file_name, "VORKA.XYX");
    std::strcpy(converter::old_backup_file_name, "VORKA.SIK");
}

// The layout-04 sample as VORKA.DAT, converted: the migrated directory every way starts
// from (VORKA.DAT in layout 05, VORKA.SIK in layout 04), made once for the whole run.
bool make_migration() {
    const char* mib_setting = std::getenv("VORKA_BENCH_MIB");
    const std::int64_t mib = mib_setting != nullptr ? std::atoll(mib_setting) : 1024;
    const auto records = static_cast<std::uint64_t>(mib * 1024 * 1024 / 84);
    old_size = static_cast<std::int64_t>(records * 72);
    new_size = static_cast<std::int64_t>(records * 84);
    const int fd = ::open("VORKA.DAT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    std::vector<converter::Layout04Record> block(16384);
    for (std::uint64_t done = 0; done < records;) {
        const std::size_t n = records - done < block.size() ? static_cast<std::size_t>(records - done) : block.size();
        sample::records(done, n, block.data());
        if (!bench::write_all(fd, reinterpret_cast<const char*>(block.data()), n * 72)) return false;
        done += n;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) return false;
    conversion_names();
    converter::new_record = {};
    return converter::convert_file().outcome == converter::Outcome::converted && sync_directory();
}

bool set_up(benchmark::State& state) {
    static int done = 0;  // 0: not yet, 1: ready, -1: failed
    if (done == 0) {
        done = -1;
        const std::string directory = bench::enter_work_directory("vorka-rollback-");
        if (directory.empty()) {
            state.SkipWithError("cannot make a work directory");
            return false;
        }
        std::fprintf(stderr, "writing and converting the data file in %s ...\n", directory.c_str());
        if (!make_migration()) {
            state.SkipWithError("cannot write and convert VORKA.DAT");
            return false;
        }
        done = 1;
    }
    return done == 1;
}

bool file_has_size(const char* name, std::int64_t size) {
    struct stat status {};
    return ::stat(name, &status) == 0 && status.st_size == size;
}

bool drop_from_cache(const char* name) {
    const int fd = ::open(name, O_RDONLY);
    const bool dropped = fd >= 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    if (fd >= 0) ::close(fd);
    return dropped;
}

// Each way starts from the migrated directory, everything synced, and puts it back by renames.
bool migrated(bool cold = false) {
    ::sync();
    if (!file_has_size("VORKA.DAT", new_size) || !file_has_size("VORKA.SIK", old_size)) return false;
    return !cold || (drop_from_cache("VORKA.DAT") && drop_from_cache("VORKA.SIK"));
}

double roll_back_once() {
    rollback_names();
    const Clock::time_point start = Clock::now();
    const converter::RollbackResult result = converter::roll_back_file();
    const double seconds = seconds_since(start);
    const bool ok = result.run.outcome == converter::Outcome::converted;
    return ::rename("VORKA.S05", "VORKA.DAT") == 0 && ok ? seconds : -1;
}

double roll_back_cold_once() { return migrated(true) ? roll_back_once() : -1; }

// Without VORKA.SIK: every record is the data file's.
double roll_back_alone_once() {
    if (::rename("VORKA.SIK", "VORKA.OLD") != 0) return -1;
    const double seconds = roll_back_once();
    return ::rename("VORKA.OLD", "VORKA.SIK") == 0 ? seconds : -1;
}

// The conversion that made the migration: VORKA.SIK as the layout-04 VORKA.DAT.
double convert_once() {
    if (::rename("VORKA.DAT", "VORKA.KEEP") != 0 || ::rename("VORKA.SIK", "VORKA.DAT") != 0) return -1;
    ::sync();
    conversion_names();
    converter::new_record = {};
    const Clock::time_point start = Clock::now();
    const bool ok = converter::convert_file().outcome == converter::Outcome::converted;
    const double seconds = seconds_since(start);
    return ok && ::rename("VORKA.KEEP", "VORKA.DAT") == 0 ? seconds : -1;
}

// The disk work of the rollback without its records: both files read, a file of the result's
// size written and synced, the directory synced.
double copy_once() {
    static char block[16384 * 84];
    const Clock::time_point start = Clock::now();
    const int data = ::open("VORKA.DAT", O_RDONLY);
    const int old = ::open("VORKA.SIK", O_RDONLY);
    const int temp = ::open("VORKA.XYX", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = data >= 0 && old >= 0 && temp >= 0;
    for (ssize_t n; ok && (n = ::read(data, block, sizeof block)) != 0;) {
        const std::size_t old_bytes = static_cast<std::size_t>(n) / 84 * 72;
        ok = n > 0 && ::read(old, block, old_bytes) == static_cast<ssize_t>(old_bytes) &&
             bench::write_all(temp, block, old_bytes);
    }
    ok = ok && ::fsync(temp) == 0;
    ok = ::close(data) == 0 && ::close(old) == 0 && ::close(temp) == 0 && ok;
    ok = ok && sync_directory();
    const double seconds = seconds_since(start);
    return ::unlink("VORKA.XYX") == 0 && ok ? seconds : -1;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One round of every way per iteration, in an order that rotates, so that a machine busy with
// other work slows all of them alike. The iteration time is the rollback of the untouched
// migration; the counters give the medians in milliseconds and the ratios to the copy.
struct Way {
    const char* counter;
    double (*once)();
};
const Way ways[] = {
    {"copy_ms", copy_once},
    {"rollback_ms", roll_back_once},
    {"rollback_alone_ms", roll_back_alone_once},
    {"rollback_cold_ms", roll_back_cold_once},
    {"convert_ms", convert_once},
};
constexpr int WAYS = sizeof ways / sizeof ways[0];
constexpr int ROLLBACK = 1;

void BM_RollbackVsConvert(benchmark::State& state) {
    if (!set_up(state)) return;
    std::vector<double> times[WAYS];
    int round = 0;
    for (auto _ : state) {
        for (int k = 0; k < WAYS; ++k) {
            const int way = (round + k) % WAYS;
            if (!migrated()) {
                state.SkipWithError("the migrated directory is not as it was");
                return;
            }
            const double seconds = ways[way].once();
            if (seconds < 0) {
                state.SkipWithError(ways[way].counter);
                return;
            }
            times[way].push_back(seconds);
        }
        state.SetIterationTime(times[ROLLBACK].back());
        ++round;
    }
    double medians[WAYS];
    for (int way = 0; way < WAYS; ++way) medians[way] = median(times[way]);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * new_size);
    state.counters["MiB"] = static_cast<double>(new_size) / (1024.0 * 1024.0);
    for (int way = 0; way < WAYS; ++way) state.counters[ways[way].counter] = medians[way] * 1000;
    for (int way = ROLLBACK; way < WAYS; ++way) {
        std::string ratio = ways[way].counter;
        ratio.replace(ratio.size() - 3, 3, "_x_copy");
        state.counters[ratio] = medians[way] / medians[0];
    }
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mib"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The record rule alone, in memory: an untouched chunk, every record compared and taken from
// the backup.
void BM_RollbackRecords(benchmark::State& state) {
    std::vector<converter::Layout04Record> old(16384);
    std::vector<converter::Layout05Record> data(old.size());
    std::vector<converter::Layout04Record> out(old.size());
    sample::records(0, old.size(), old.data());
    converter::Layout05Record carried{};
    converter::build_records(old.data(), old.size(), data.data(), carried);
    for (auto _ : state) {
        converter::Rollback rollback(static_cast<std::int64_t>(data.size()), static_cast<std::int64_t>(old.size()));
        rollback.take(data.data(), old.data(), data.size(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        if (rollback.counts().from_data != 0) state.SkipWithError("a record was not taken from the backup");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size() * 84));
}

}  // namespace

BENCHMARK(BM_RollbackRecords);
BENCHMARK(BM_RollbackVsConvert)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
