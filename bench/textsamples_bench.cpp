// Decoding a whole capture into text lines, and synthesizing a whole
// playback from a text sample file: microseconds per run and nanoseconds per
// sample. None of it touches the port, so no backend is needed.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "sampling/sample_buffer.h"
#include "textsamples/decoder.h"
#include "textsamples/synthesis.h"
#include "textsamples/text_file.h"

namespace {

constexpr double SAMPLES_PER_BYTE = 8.0;

void per_sample(benchmark::State& state, double samples) {
    state.counters["per_sample"] = benchmark::Counter(
        samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// An NEC-style frame as a table: a 9000/4500 us header, 32 bits of a 560 us
// mark and a 560 or 1690 us space, a closing mark; 0-terminated.
std::vector<uint32_t> nec_frame() {
    std::vector<uint32_t> durations{9000, 4500};
    const uint32_t code = 0x20DF10EF;
    for (int bit = 31; bit >= 0; --bit) {
        durations.push_back(560);
        durations.push_back(((code >> bit) & 1) != 0 ? 1690 : 560);
    }
    durations.push_back(560);
    durations.push_back(0);
    return durations;
}

// A full window of MAX_PLAY_BYTES bytes holding one frame at 38000 Hz and
// the default speed, dark after it, as a capture of a remote would.
std::vector<uint8_t> captured_frame() {
    std::vector<uint8_t> window(MAX_PLAY_BYTES);
    uint16_t length = MAX_PLAY_BYTES;
    synthesize_waveform(nec_frame().data(), 38000, DEFAULT_SPEED_FILE, window.data(), length);
    std::fill(window.begin() + length, window.end(), 0);
    window.back() = 0x80;  // the capture length reaches the end of the window
    return window;
}

void decode_window(benchmark::State& state, const std::vector<uint8_t>& window, uint32_t carrier) {
    std::FILE* sink = std::fopen("/dev/null", "wb");
    if (sink == nullptr) {
        state.SkipWithError("/dev/null cannot be opened");
        return;
    }
    TextWriter writer(sink);
    for (auto _ : state) {
        decode_pulses(carrier, DEFAULT_SPEED_FILE, window.data(), MAX_PLAY_BYTES, writer);
        benchmark::ClobberMemory();
    }
    std::fclose(sink);
    per_sample(state, MAX_PLAY_BYTES * SAMPLES_PER_BYTE);
}

// 239,992 samples of a recorded frame: 68 runs, 68 lines.
void BM_DecodeFrame(benchmark::State& state) { decode_window(state, captured_frame(), 38000); }
BENCHMARK(BM_DecodeFrame)->Unit(benchmark::kMicrosecond);

// The worst case for lines written: noise, each sample light or dark at
// random, at a carrier so high that the threshold is 0 samples.
void BM_DecodeNoise(benchmark::State& state) {
    std::vector<uint8_t> window(MAX_PLAY_BYTES);
    std::mt19937 random(1);
    for (uint8_t& byte : window) byte = static_cast<uint8_t>(random());
    decode_window(state, window, 2000000);
}
BENCHMARK(BM_DecodeNoise)->Unit(benchmark::kMicrosecond);

// The carrier over the whole preset length, 29999 bytes.
void BM_CarrierFill(benchmark::State& state) {
    for (auto _ : state) {
        synthesize_carrier(38000, DEFAULT_SPEED_FILE, sample_buffer, MAX_PLAY_BYTES);
        benchmark::ClobberMemory();
    }
    per_sample(state, MAX_PLAY_BYTES * SAMPLES_PER_BYTE);
}
BENCHMARK(BM_CarrierFill)->Unit(benchmark::kMicrosecond);

// The fill and the gating of `durations` (0 added) at 38000 Hz and the
// default speed, in nanoseconds per sample of the fill and per byte sent.
void synthesize_table(benchmark::State& state, std::vector<uint32_t> durations) {
    durations.push_back(0);
    uint16_t length = 0;
    for (auto _ : state) {
        length = MAX_PLAY_BYTES;
        synthesize_waveform(durations.data(), 38000, DEFAULT_SPEED_FILE, sample_buffer, length);
        benchmark::DoNotOptimize(length);
        benchmark::ClobberMemory();
    }
    state.counters["bytes_sent"] = length;
    state.counters["per_byte"] = benchmark::Counter(
        length, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    per_sample(state, MAX_PLAY_BYTES * SAMPLES_PER_BYTE);
}

// A full table as the reader once bounded it: 255 entries of 560 and 1690 us,
// 21123 bytes.
void BM_SynthesizeFullTable(benchmark::State& state) {
    std::vector<uint32_t> durations;
    for (int i = 0; i < 255; ++i) durations.push_back(i % 2 == 0 ? 560 : 1690);
    synthesize_table(state, durations);
}
BENCHMARK(BM_SynthesizeFullTable)->Unit(benchmark::kMicrosecond);

// An air conditioner's 600 entries: 430 us marks, spaces of 430 and 1290 us;
// all of them sent, 28800 bytes.
void BM_Synthesize600Entries(benchmark::State& state) {
    std::vector<uint32_t> durations;
    for (int i = 0; i < 600; ++i) durations.push_back(i % 4 == 3 ? 1290 : 430);
    synthesize_table(state, durations);
}
BENCHMARK(BM_Synthesize600Entries)->Unit(benchmark::kMicrosecond);

}  // namespace
