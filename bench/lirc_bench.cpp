// What the lirc backend costs a sample on the virtual clock, beside the
// simulated PC's own figures (sampling_bench.cpp: BM_Capture, BM_Transmit):
// a whole capture of the built-in remote's frame as a device delivers it, and
// a whole transmission of a captured press, conversion into pulses included,
// over a kernel whose calls return at once. A transmission on this backend
// gathers the emitter's samples as the simulated PC does for an emitter file,
// so BM_TransmitToEmitterFile is its like for like.

#include <benchmark/benchmark.h>
#include <errno.h>
#include <linux/lirc.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/remote_press.h"
#include "platform/backend_table.h"
#include "platform/emitter_pulses.h"
#include "platform/lirc.h"
#include "platform/platform.h"
#include "platform/simulated_pc.h"
#include "sampling/capture.h"
#include "sampling/sample_buffer.h"

namespace {

// The built-in remote's frame in MODE2, then the device's timeout: what a
// device hands over once the backend waits for it.
std::vector<uint32_t> frame_values;
bool frame_ready = false;

int null_open(const char*, int) { return 3; }
int null_close(int) { return 0; }
int null_ioctl(int, unsigned long request, void* arg) {
    if (request == LIRC_GET_FEATURES) {
        *static_cast<uint32_t*>(arg) = LIRC_CAN_REC_MODE2 | LIRC_CAN_SEND_PULSE |
                                       LIRC_CAN_SET_SEND_CARRIER | LIRC_CAN_SET_SEND_DUTY_CYCLE;
    }
    return 0;
}
ssize_t null_read(int, void* buffer, size_t size) {
    if (!frame_ready || size < frame_values.size() * sizeof(uint32_t)) {
        errno = EAGAIN;
        return -1;
    }
    frame_ready = false;
    std::memcpy(buffer, frame_values.data(), frame_values.size() * sizeof(uint32_t));
    return static_cast<ssize_t>(frame_values.size() * sizeof(uint32_t));
}
ssize_t null_write(int, const void*, size_t size) { return static_cast<ssize_t>(size); }
int null_wait_readable(int, int) {
    frame_ready = true;
    return 1;
}
int64_t null_now_us() { return 0; }
void null_pause_us(uint32_t) {}

const LircSystem null_system = {null_open,  null_close,         null_ioctl,  null_read,
                                null_write, null_wait_readable, null_now_us, null_pause_us};

void per_sample(benchmark::State& state, double samples) {
    state.counters["per_sample"] = benchmark::Counter(
        samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Status reads of one capture, counted on the virtual clock.
double reads_of_capture(CaptureResult& result) {
    const double before = simulated_pc_now_ns();
    uint16_t length = 0;
    result = capture_samples(sample_buffer, length);
    return (simulated_pc_now_ns() - before) / SimulatedPcConfig{}.access_ns;
}

// Per sample counts every status read, as BM_Capture does.
void BM_LircCapture(benchmark::State& state) {
    frame_values.clear();
    const RemoteSignal remote = builtin_remote_signal();
    for (size_t i = 0; i < remote.durations_us.size(); ++i) {
        frame_values.push_back(i % 2 == 0 ? LIRC_PULSE(remote.durations_us[i])
                                          : LIRC_SPACE(remote.durations_us[i]));
    }
    frame_values.push_back(LIRC_TIMEOUT(125000));
    LircConfig config;
    config.carrier_hz = remote.carrier_hz;
    const PlatformOps saved = platform_ops();
    if (!start_lirc_with(config, SimulatedPcConfig{}, null_system)) {
        state.SkipWithError("lirc backend did not start");
        return;
    }
    CaptureResult result = CaptureResult::no_signal;
    const double reads = reads_of_capture(result);
    if (result != CaptureResult::captured) {
        state.SkipWithError("the frame was not seen");
        stop_lirc();
        return;
    }
    uint16_t length = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(capture_samples(sample_buffer, length));
        benchmark::ClobberMemory();
    }
    stop_lirc();
    install_platform_ops(saved);
    per_sample(state, reads);
}
BENCHMARK(BM_LircCapture)->Unit(benchmark::kMicrosecond);

// The longest transmission, 29999 bytes of a captured press, as BM_Transmit.
void BM_LircTransmit(benchmark::State& state) {
    if (!capture_remote_press(state)) return;
    stop_simulated_pc();
    const PlatformOps saved = platform_ops();
    if (!start_lirc_with(LircConfig{}, SimulatedPcConfig{}, null_system)) {
        state.SkipWithError("lirc backend did not start");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(transmit_samples(sample_buffer, MAX_PLAY_BYTES));
    }
    stop_lirc();
    install_platform_ops(saved);
    per_sample(state, MAX_PLAY_BYTES * 8.0);
}
BENCHMARK(BM_LircTransmit)->Unit(benchmark::kMicrosecond);

// The conversion alone: a whole transmission's samples into pulses.
void BM_LircSamplesToPulses(benchmark::State& state) {
    if (!capture_remote_press(state)) return;
    stop_simulated_pc();
    const double access_ns = SimulatedPcConfig{}.access_ns;
    LircPulses pulses;
    for (auto _ : state) {
        emitter_samples_to_pulses(sample_buffer, MAX_PLAY_BYTES * 8ull, access_ns, pulses);
        benchmark::DoNotOptimize(pulses.durations_us.data());
    }
    per_sample(state, MAX_PLAY_BYTES * 8.0);
}
BENCHMARK(BM_LircSamplesToPulses)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The simulated PC gathering the same transmission for an emitter file (on
// /dev/null): the per-sample work the lirc backend shares with it.
void BM_TransmitToEmitterFile(benchmark::State& state) {
    if (!capture_remote_press(state)) return;
    stop_simulated_pc();
    SimulatedPcConfig config;
    config.emitter_path = "/dev/null";
    if (!start_simulated_pc(config)) {
        state.SkipWithError("simulated PC did not start");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(transmit_samples(sample_buffer, MAX_PLAY_BYTES));
    }
    stop_simulated_pc();
    per_sample(state, MAX_PLAY_BYTES * 8.0);
}
BENCHMARK(BM_TransmitToEmitterFile)->Unit(benchmark::kMicrosecond);

}  // namespace
