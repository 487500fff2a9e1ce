// Nanoseconds per sample of a whole capture and a whole transmission, and per
// write of a whole speed measurement, on the simulated PC without trace or
// emitter files. All three loops make one port access per sample, and one
// calibration figure serves them all, so their costs should be alike.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/remote_press.h"
#include "platform/backend_table.h"
#include "platform/platform.h"
#include "platform/simulated_pc.h"
#include "sampling/calibration.h"
#include "sampling/capture.h"
#include "sampling/sample_buffer.h"

namespace {

// Reports nanoseconds per sample over all iterations, `samples` per iteration.
void per_sample(benchmark::State& state, double samples) {
    state.counters["per_sample"] = benchmark::Counter(
        samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Port accesses of one run of `body`, counted on the virtual clock.
template <typename Body>
double accesses_of(Body body) {
    const double access_ns = SimulatedPcConfig{}.access_ns;
    const double before = simulated_pc_now_ns();
    body();
    return (simulated_pc_now_ns() - before) / access_ns;
}

// A press of the built-in remote: its lead-in is waited out, then the full
// window of 240,000 samples is read. Per sample counts every status read.
void BM_Capture(benchmark::State& state) {
    SimulatedPcConfig config;
    config.remote = builtin_remote_signal();
    if (!start_simulated_pc(config)) {
        state.SkipWithError("simulated PC did not start");
        return;
    }
    uint16_t length = 0;
    CaptureResult result = CaptureResult::no_signal;
    const double reads = accesses_of([&] { result = capture_samples(sample_buffer, length); });
    if (result != CaptureResult::captured) {
        state.SkipWithError("the remote was not seen");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(capture_samples(sample_buffer, length));
        benchmark::ClobberMemory();
    }
    stop_simulated_pc();
    per_sample(state, reads);
}
BENCHMARK(BM_Capture)->Unit(benchmark::kMicrosecond);

// The worst case for the host's branch prediction: a window of noise, each
// sample light or dark at random.
void BM_CaptureNoise(benchmark::State& state) {
    SimulatedPcConfig config;
    config.source = ReceiverSource::bits;
    config.receiver_bits.resize(1 + SAMPLE_BUFFER_SIZE);
    config.receiver_bits[0] = 0x01;  // seven dark samples, then the first light
    uint32_t x = 12345;
    for (size_t i = 1; i < config.receiver_bits.size(); ++i) {
        x = x * 1103515245u + 12345u;
        config.receiver_bits[i] = static_cast<uint8_t>(x >> 16);
    }
    if (!start_simulated_pc(config)) {
        state.SkipWithError("simulated PC did not start");
        return;
    }
    uint16_t length = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(capture_samples(sample_buffer, length));
        benchmark::ClobberMemory();
    }
    stop_simulated_pc();
    per_sample(state, 8.0 + SAMPLE_BUFFER_SIZE * 8.0);
}
BENCHMARK(BM_CaptureNoise)->Unit(benchmark::kMicrosecond);

// The longest transmission: 29999 bytes of a captured press.
void BM_Transmit(benchmark::State& state) {
    if (!capture_remote_press(state)) return;
    for (auto _ : state) {
        benchmark::DoNotOptimize(transmit_samples(sample_buffer, MAX_PLAY_BYTES));
    }
    stop_simulated_pc();
    per_sample(state, MAX_PLAY_BYTES * 8.0);
}
BENCHMARK(BM_Transmit)->Unit(benchmark::kMicrosecond);

// A whole measurement: 16 passes of 800 writes, per write.
void BM_MeasureCpuSpeed(benchmark::State& state) {
    if (!start_simulated_pc(SimulatedPcConfig{})) {
        state.SkipWithError("simulated PC did not start");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(measure_cpu_speed());
    stop_simulated_pc();
    per_sample(state, CALIBRATION_PASSES * CALIBRATION_BYTES * 8.0);
}
BENCHMARK(BM_MeasureCpuSpeed)->Unit(benchmark::kMicrosecond);

// The same three loops over a bare backend whose operations only count, so
// that the figures show the program's loops alone: what they cost beyond the
// simulated PC's own work per access.
uint64_t bare_accesses = 0;
uint8_t bare_read(uint16_t) { return (++bare_accesses & 1) != 0 ? 0xFF : 0xEF; }
void bare_write(uint16_t, uint8_t value) { bare_accesses += value; }
void bare_mask() {}
bool bare_claim(uint16_t, PortUse) { return true; }

class BareBackend {
public:
    BareBackend() : previous_(platform_ops()) {
        install_platform_ops({bare_read, bare_write, bare_mask, bare_mask, bare_claim});
    }
    ~BareBackend() { install_platform_ops(previous_); }

private:
    PlatformOps previous_;
};

void BM_BareCapture(benchmark::State& state) {
    BareBackend bare;
    uint16_t length = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(capture_samples(sample_buffer, length));
        benchmark::ClobberMemory();
    }
    per_sample(state, 2.0 + SAMPLE_BUFFER_SIZE * 8.0);
}
BENCHMARK(BM_BareCapture)->Unit(benchmark::kMicrosecond);

void BM_BareTransmit(benchmark::State& state) {
    BareBackend bare;
    for (auto _ : state) {
        benchmark::DoNotOptimize(transmit_samples(sample_buffer, MAX_PLAY_BYTES));
    }
    per_sample(state, MAX_PLAY_BYTES * 8.0);
}
BENCHMARK(BM_BareTransmit)->Unit(benchmark::kMicrosecond);

void BM_BareMeasureCpuSpeed(benchmark::State& state) {
    BareBackend bare;
    for (auto _ : state) benchmark::DoNotOptimize(measure_cpu_speed());
    per_sample(state, CALIBRATION_PASSES * CALIBRATION_BYTES * 8.0);
}
BENCHMARK(BM_BareMeasureCpuSpeed)->Unit(benchmark::kMicrosecond);

}  // namespace
