// The conversion of a large VORKA.DAT (256 MiB by default), side by side with the disk work
// of a plain copy (file after file, and in one pass): the run as it is (the backup a second
// name of the old file), the run forced to copy its backup (in the kernel, or written by the
// run itself as it streams), the run without early writeback, and the run with the old file
// out of the page cache; then the record-at-a-time loop that seeks before every read and
// write; and the conversion of records in memory alone.
//
//   make bench && build/bench/bench/converter_bench
//
// Environment: VORKA_BENCH_DIR  directory for the files (default: a new directory
//                               vorka-bench-XXXXXX in the current directory, removed at the end)
//              VORKA_BENCH_MIB  size of the data file in MiB (default 256)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_files.h"
#include "converter/convert_file.h"
#include "converter/file_io.h"
#include "converter/records.h"
#include "samples/sample_data.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string work_directory;
std::int64_t data_size = 0;  // bytes of the layout-04 data file (whole records)

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool sync_directory() {
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

using bench::write_all;

// Writes the layout-04 sample data as VORKA.DAT, synced, once for the whole run.
bool make_data_file() {
    const char* mib_setting = std::getenv("VORKA_BENCH_MIB");
    const std::int64_t mib = mib_setting != nullptr ? std::atoll(mib_setting) : 256;
    const std::uint64_t records = static_cast<std::uint64_t>(mib) * 1024 * 1024 / 72;
    data_size = static_cast<std::int64_t>(records * 72);

    const int fd = ::open("VORKA.DAT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    std::vector<converter::Layout04Record> block(16384);
    for (std::uint64_t done = 0; done < records;) {
        const std::size_t n = records - done < block.size() ? static_cast<std::size_t>(records - done) : block.size();
        sample::records(done, n, block.data());
        if (!write_all(fd, reinterpret_cast<const char*>(block.data()), n * 72)) return false;
        done += n;
    }
    return ::fsync(fd) == 0 && ::close(fd) == 0 && sync_directory();
}

// Makes the work directory and the data file the first time a benchmark needs them; the
// directory is removed when the program ends (unless it was given).
bool set_up(benchmark::State& state) {
    static int done = 0;  // 0: not yet, 1: ready, -1: failed
    if (done == 0) {
        done = -1;
        work_directory = bench::enter_work_directory("vorka-bench-");
        if (work_directory.empty()) {
            state.SkipWithError("cannot make a work directory");
            return false;
        }
        std::strcpy(converter::data_file_name, "VORKA.DAT");
        std::strcpy(converter::backup_file_name, "VORKA.SIK");
        std::strcpy(converter::temp_file_name, "VORKA.XYX");
        ::unlink("VORKA.SIK");
        std::fprintf(stderr, "writing the data file in %s ...\n", work_directory.c_str());
        if (!make_data_file()) {
            state.SkipWithError("cannot write VORKA.DAT");
            return false;
        }
        done = 1;
    }
    return done == 1;
}

// Every variant leaves the old file as VORKA.SIK: putting it back as VORKA.DAT restores the
// starting point with the old file still in the page cache. Everything is synced first, so
// no variant pays for writeback left over from another.
bool restore_data_file(benchmark::State& state, bool cold = false) {
    if (!set_up(state)) return false;
    if (::access("VORKA.SIK", F_OK) == 0 && ::rename("VORKA.SIK", "VORKA.DAT") != 0) {
        state.SkipWithError("cannot put VORKA.SIK back as VORKA.DAT");
        return false;
    }
    ::unlink("VORKA.XYX");
    ::sync();
    struct stat status {};
    if (::stat("VORKA.DAT", &status) != 0 || status.st_size != data_size) {
        state.SkipWithError("VORKA.DAT is not the layout-04 data file");
        return false;
    }
    if (cold) {
        const int fd = ::open("VORKA.DAT", O_RDONLY);
        const bool dropped = fd >= 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
        if (fd >= 0) ::close(fd);
        if (!dropped) {
            state.SkipWithError("cannot drop VORKA.DAT from the page cache");
            return false;
        }
    }
    return true;
}

// The same disk work without any conversion: the data file copied to the backup, a file of
// the converted size written as the temporary file, both synced, the rename, the directory
// synced. Seconds, or -1 when a call failed.
double copy_once() {
    static char block[1 << 20];
    const std::int64_t converted_size = data_size / 72 * 84;
    const Clock::time_point start = Clock::now();
    const int data = ::open("VORKA.DAT", O_RDONLY);
    const int backup = ::open("VORKA.SIK", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int temp = ::open("VORKA.XYX", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = data >= 0 && backup >= 0 && temp >= 0;
    for (ssize_t n; ok && (n = ::read(data, block, sizeof block)) != 0;) {
        ok = n > 0 && write_all(backup, block, static_cast<std::size_t>(n));
    }
    for (std::int64_t left = converted_size; ok && left > 0;) {
        const std::size_t n = left < static_cast<std::int64_t>(sizeof block) ? static_cast<std::size_t>(left)
                                                                             : sizeof block;
        ok = write_all(temp, block, n);
        left -= static_cast<std::int64_t>(n);
    }
    ok = ok && ::fsync(backup) == 0 && ::fsync(temp) == 0;
    ok = ::close(data) == 0 && ::close(backup) == 0 && ::close(temp) == 0 && ok;
    ok = ok && sync_directory() && ::rename("VORKA.XYX", "VORKA.DAT") == 0 && sync_directory();
    return ok ? seconds_since(start) : -1;
}

// The same copy in one pass, as the conversion reads and writes: each block of the data file
// to the backup, and a block of the converted size to the temporary file.
double copy_interleaved_once() {
    static char block[16384 * 84];
    constexpr std::size_t old_block = 16384 * 72;
    const Clock::time_point start = Clock::now();
    const int data = ::open("VORKA.DAT", O_RDONLY);
    const int backup = ::open("VORKA.SIK", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int temp = ::open("VORKA.XYX", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = data >= 0 && backup >= 0 && temp >= 0;
    for (ssize_t n; ok && (n = ::read(data, block, old_block)) != 0;) {
        ok = n > 0 && write_all(backup, block, static_cast<std::size_t>(n)) &&
             write_all(temp, block, static_cast<std::size_t>(n) / 72 * 84);
    }
    ok = ok && ::fsync(backup) == 0 && ::fsync(temp) == 0;
    ok = ::close(data) == 0 && ::close(backup) == 0 && ::close(temp) == 0 && ok;
    ok = ok && sync_directory() && ::rename("VORKA.XYX", "VORKA.DAT") == 0 && sync_directory();
    return ok ? seconds_since(start) : -1;
}

double convert_once() {
    const Clock::time_point start = Clock::now();
    const converter::RunResult result = converter::convert_file();
    return result.outcome == converter::Outcome::converted ? seconds_since(start) : -1;
}

// The run as on a file system where the cheaper ways to the backup are refused.
int refuse_link(const char*, const char*) { return errno = EXDEV, -1; }
int refuse_clone(int, int) { return errno = EOPNOTSUPP, -1; }
ssize_t refuse_copy(int, off_t*, int, off_t*, std::size_t, unsigned) { return errno = EXDEV, -1; }

// The backup a copy (a clone where the file system has them, else copied in the kernel).
double convert_copying_backup_once() {
    converter::sys::calls.link = refuse_link;
    const double seconds = convert_once();
    converter::sys::calls = converter::sys::real_calls();
    return seconds;
}

// The backup written by the run as it streams the data file: the run before the backup
// cost nothing.
double convert_streaming_backup_once() {
    converter::sys::calls.link = refuse_link;
    converter::sys::calls.clone = refuse_clone;
    converter::sys::calls.copy_file_range = refuse_copy;
    const double seconds = convert_once();
    converter::sys::calls = converter::sys::real_calls();
    return seconds;
}

// Without early writeback, so that the final fsyncs write everything.
double convert_without_early_writeback_once() {
    converter::sys::calls.sync_file_range = [](int, off_t, off_t, unsigned) { return 0; };
    const double seconds = convert_once();
    converter::sys::calls = converter::sys::real_calls();
    return seconds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double copy_median = 0;  // seconds, the faster copy, for the ratio of the record-at-a-time loop

// Each iteration is one round of the ways to the same files, each from the same starting
// point, in an order that rotates from round to round so that a machine busy with other work
// slows all of them alike. The iteration time is the run as it is. The counters give the
// medians in milliseconds and the ratios of the runs to the faster copy.
struct Way {
    const char* counter;
    double (*once)();
    bool cold;  // the old file dropped from the page cache first
};
const Way ways[] = {
    {"copy_ms", copy_once, false},
    {"copy_1pass_ms", copy_interleaved_once, false},
    {"convert_ms", convert_once, false},
    {"copy_backup_ms", convert_copying_backup_once, false},
    {"stream_backup_ms", convert_streaming_backup_once, false},
    {"no_writeback_ms", convert_without_early_writeback_once, false},
    {"cold_ms", convert_once, true},
};
constexpr int WAYS = sizeof ways / sizeof ways[0];
constexpr int CONVERT = 2;

void BM_ConvertVsCopy(benchmark::State& state) {
    std::vector<double> times[WAYS];
    int round = 0;
    for (auto _ : state) {
        for (int k = 0; k < WAYS; ++k) {
            const int way = (round + k) % WAYS;
            if (!restore_data_file(state, ways[way].cold)) return;
            const double seconds = ways[way].once();
            if (seconds < 0) {
                state.SkipWithError(way < CONVERT ? "copying failed" : "the conversion failed");
                return;
            }
            times[way].push_back(seconds);
        }
        state.SetIterationTime(times[CONVERT].back());
        ++round;
    }
    double medians[WAYS];
    for (int way = 0; way < WAYS; ++way) medians[way] = median(times[way]);
    copy_median = std::min(medians[0], medians[1]);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * data_size);
    state.counters["MiB"] = static_cast<double>(data_size) / (1024.0 * 1024.0);
    for (int way = 0; way < WAYS; ++way) state.counters[ways[way].counter] = medians[way] * 1000;
    for (int way = CONVERT; way < WAYS; ++way) {
        std::string ratio = ways[way].counter;
        ratio.replace(ratio.size() - 3, 3, "_x_copy");
        state.counters[ratio] = medians[way] / copy_median;
    }
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mib"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The record loop as first written: stdio streams, an absolute seek before every read and
// every write (which makes stdio flush its buffer on each one), one record at a time. Given
// the same syncs and rename at the end as the others, so only the loop differs.
void BM_RecordAtATime(benchmark::State& state) {
    for (auto _ : state) {
        if (!restore_data_file(state)) return;
        const Clock::time_point start = Clock::now();
        std::FILE* data = std::fopen("VORKA.DAT", "rb+");
        std::FILE* backup = std::fopen("VORKA.SIK", "wb");
        std::FILE* temp = std::fopen("VORKA.XYX", "wb");
        if (data == nullptr || backup == nullptr || temp == nullptr) {
            state.SkipWithError("cannot open the files");
            return;
        }
        converter::Layout04Record old_record{};
        const long records = static_cast<long>(data_size / 72);
        for (long i = 1; i <= records; ++i) {
            std::fseek(data, (i - 1) * 72, SEEK_SET);
            std::fread(&old_record, 72, 1, data);
            std::fseek(backup, (i - 1) * 72, SEEK_SET);
            std::fwrite(&old_record, 72, 1, backup);
            converter::build_record(old_record, converter::new_record);
            std::fseek(temp, (i - 1) * 84, SEEK_SET);
            std::fwrite(&converter::new_record, 84, 1, temp);
        }
        bool ok = std::fflush(backup) == 0 && std::fflush(temp) == 0;
        ok = ok && ::fsync(fileno(backup)) == 0 && ::fsync(fileno(temp)) == 0;
        ok = std::fclose(data) == 0 && std::fclose(backup) == 0 && std::fclose(temp) == 0 && ok;
        ok = ok && sync_directory() && ::rename("VORKA.XYX", "VORKA.DAT") == 0 && sync_directory();
        const double seconds = seconds_since(start);
        if (!ok) {
            state.SkipWithError("the record loop failed");
            return;
        }
        state.SetIterationTime(seconds);
        if (copy_median > 0) state.counters["x_copy"] = seconds / copy_median;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * data_size);
}

// The conversion alone, in memory: what the processor adds to the disk work.
void BM_BuildRecords(benchmark::State& state) {
    std::vector<converter::Layout04Record> in(16384);
    std::vector<converter::Layout05Record> out(in.size());
    sample::records(0, in.size(), in.data());
    for (auto _ : state) {
        converter::build_records(in.data(), in.size(), out.data(), converter::new_record);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size() * 72));
}

}  // namespace

BENCHMARK(BM_BuildRecords);
BENCHMARK(BM_ConvertVsCopy)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordAtATime)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
