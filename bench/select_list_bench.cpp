// The selection list on long lists: type-ahead search and full-window redraws.
//
// Each iteration is one call of select_from_list on a terminal that has a key waiting
// until the call is over: `keys_per_call` keys from a repeating script, then Esc. Output
// is counted and dropped and pauses return at once, so what is measured is the list's own
// work per key: the search through the entries and the redraw of a 25-row window of 78
// columns.
#include <cstddef>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "console/console.h"
#include "console/platform/terminal.h"

namespace {

using console::platform::KeyPress;

constexpr int keys_per_call = 1000;

std::vector<KeyPress> script;
std::size_t keys_read = 0;
bool esc_sent = false;
std::size_t bytes_written = 0;

// The list ends only once no key is waiting: after the Esc, one poll finds none.
bool key_ready() noexcept {
    if (!esc_sent) return true;
    esc_sent = false;
    return false;
}
KeyPress next_key() noexcept {
    if (keys_read == keys_per_call) {
        keys_read = 0;
        esc_sent = true;
        return {-1, 27};
    }
    return script[keys_read++ % script.size()];
}
void count_bytes(const char*, std::size_t count) noexcept { bytes_written += count; }
void no_pause(int) noexcept {}

constexpr console::platform::Terminal bench_terminal{key_ready, next_key, count_bytes, no_pause};

// "entry 1" ... "entry N", except the middle one, "Mitte", and the last, "Zuletzt".
struct Entries {
    std::vector<std::string> texts;
    std::vector<const char*> table;
    explicit Entries(int count) {
        texts.reserve(static_cast<std::size_t>(count));
        for (int i = 1; i <= count; ++i) texts.push_back("entry " + std::to_string(i));
        texts[static_cast<std::size_t>(count / 2 - 1)] = "Mitte";
        texts.back() = "Zuletzt";
        table.push_back(nullptr);
        for (const std::string& text : texts) table.push_back(text.c_str());
    }
};

void run_calls(benchmark::State& state, std::vector<KeyPress> keys) {
    const Entries entries(static_cast<int>(state.range(0)));
    script = std::move(keys);
    keys_read = 0;
    bytes_written = 0;
    console::list_items = entries.table.data();
    console::platform::install_terminal(&bench_terminal);
    for (auto _ : state) {
        const char* result =
            console::select_from_list(nullptr, static_cast<int>(entries.texts.size()), 1, 25, 1, 76);
        benchmark::DoNotOptimize(result);
    }
    console::platform::install_terminal(nullptr);
    console::list_items = nullptr;
    state.SetItemsProcessed(state.iterations() * keys_per_call);
    state.counters["bytes_per_key"] = benchmark::Counter(
        static_cast<double>(bytes_written) / static_cast<double>(state.iterations() * keys_per_call));
}

// z and m in turn: each search runs through about half the list and moves the window.
void BM_TypeAheadFoundAndRedrawn(benchmark::State& state) { run_calls(state, {{-1, 'z'}, {-1, 'm'}}); }

// No entry starts with q: each search runs through the whole list and draws nothing.
void BM_TypeAheadNoMatch(benchmark::State& state) { run_calls(state, {{-1, 'q'}}); }

// Cursor down: a redraw of all 25 rows per key, no search.
void BM_RedrawOnCursorDown(benchmark::State& state) { run_calls(state, {{224, 80}}); }

BENCHMARK(BM_TypeAheadFoundAndRedrawn)->Arg(1000)->Arg(100000);
BENCHMARK(BM_TypeAheadNoMatch)->Arg(1000)->Arg(100000);
BENCHMARK(BM_RedrawOnCursorDown)->Arg(1000)->Arg(100000);

}  // namespace
