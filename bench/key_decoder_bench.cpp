// What reading keys costs: the decoder over typical input, and an idle poll of the real
// keyboard (the interactive elements ask every 10 ms while no key is waiting).

#include <unistd.h>

#include <span>
#include <string_view>

#include <benchmark/benchmark.h>

#include "console/platform/key_decoder.h"
#include "console/platform/posix.h"

namespace {

using console::platform::decode_key;
using console::platform::DecodeStatus;
using console::platform::InputCharset;
using console::platform::KeyboardFacts;

constexpr KeyboardFacts utf8_terminal{127, InputCharset::utf8};

std::span<const unsigned char> bytes_of(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Decodes all of `input`; returns the number of keys.
int decode_all(std::span<const unsigned char> input) {
    int keys = 0;
    while (!input.empty()) {
        const auto front = decode_key(input, true, utf8_terminal);
        if (front.status == DecodeStatus::key) ++keys;
        input = input.subspan(front.used);
    }
    return keys;
}

void run(benchmark::State& state, std::string_view text, int keys_in_text) {
    const auto input = bytes_of(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(input.data());
        benchmark::DoNotOptimize(decode_all(input));
    }
    state.SetItemsProcessed(state.iterations() * keys_in_text);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_DecodeTypedText(benchmark::State& state) {
    run(state, "Der Kunde zahlt bar.\r", 21);
}
BENCHMARK(BM_DecodeTypedText);

void BM_DecodeUmlauts(benchmark::State& state) {
    run(state, "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f\xc3\x84\xc3\x96\xc3\x9c\xe2\x96\x91", 8);
}
BENCHMARK(BM_DecodeUmlauts);

void BM_DecodeCursorAndFunctionKeys(benchmark::State& state) {
    run(state, "\x1b[A\x1b[B\x1bOC\x1b[1;5D\x1b[3~\x1b[24;2~\x1bOP\x1b[[E\x1b[7^\x1b[6~", 10);
}
BENCHMARK(BM_DecodeCursorAndFunctionKeys);

// key_ready with nothing waiting: standard input is an empty pipe, as a quiet terminal is.
void BM_KeyReadyIdle(benchmark::State& state) {
    int quiet[2];
    if (pipe(quiet) != 0 || dup2(quiet[0], STDIN_FILENO) < 0) {
        state.SkipWithError("no pipe for standard input");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(console::platform::posix::key_ready());
    close(quiet[1]);
}
BENCHMARK(BM_KeyReadyIdle);

}  // namespace
