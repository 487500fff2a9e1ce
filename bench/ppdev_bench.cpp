// What the ppdev backend costs besides the device call itself: the host-clock
// timer that the speed measurement reads, and the per-sample path from
// port_write or port_read to the ioctl, over a kernel whose ioctl does
// nothing. On real hardware the sample period is bound by the device call
// (the ioctl's trip into the kernel and the bus cycle to the port); the
// kernel round trip of an ioctl on a descriptor that refuses it shows the
// first half of that.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/host_timer.h"
#include "platform/backend_table.h"
#include "platform/platform.h"
#include "platform/ppdev.h"
#include "sampling/calibration.h"
#include "sampling/capture.h"
#include "sampling/sample_buffer.h"

namespace {

// A kernel whose every call succeeds at once; status reads show dark.
int null_open(const char*, int) { return 3; }
int null_close(int) { return 0; }
int null_ioctl(int, unsigned long request, void* arg) {
    if (request == PPRSTATUS) *static_cast<unsigned char*>(arg) = 0x7F;
    return 0;
}
int null_get_scheduler(int* policy, int* priority) {
    *policy = SCHED_OTHER;
    *priority = 0;
    return 0;
}
int null_set_scheduler(int, int) { return 0; }
int null_memory() { return 0; }
int null_get_affinity(cpu_set_t* cpus) {
    CPU_ZERO(cpus);
    return 0;
}
int null_set_affinity(const cpu_set_t*) { return 0; }
int null_current_cpu() { return 0; }

const PpdevSystem null_system = {
    null_open,   null_close,  null_ioctl,        null_get_scheduler, null_set_scheduler,
    null_memory, null_memory, null_get_affinity, null_set_affinity,  null_current_cpu,
};

// The backend over the null kernel with the first port claimed, for the
// life of one benchmark.
class NullPpdev {
public:
    NullPpdev() : saved_(platform_ops()) {
        start_ppdev_with(PpdevConfig{}, null_system);
        claimed_ = port_claim(LPT1_DATA);
    }
    ~NullPpdev() {
        stop_ppdev();
        install_platform_ops(saved_);
    }
    bool claimed() const { return claimed_; }

private:
    PlatformOps saved_;
    bool claimed_ = false;
};

void per_sample(benchmark::State& state, double samples) {
    state.counters["per_sample"] = benchmark::Counter(
        samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One reading of CLOCK_MONOTONIC_RAW, through the vDSO.
void BM_HostTimerClock(benchmark::State& state) {
    HostTimer timer;
    for (auto _ : state) benchmark::DoNotOptimize(timer.now_ns());
}
BENCHMARK(BM_HostTimerClock);

// The latch and the two byte reads of one pit_elapsed, without its pause.
void BM_HostTimerLatchedRead(benchmark::State& state) {
    HostTimer timer;
    timer.write_control(PIT_ARM_MODE2);
    timer.write_count(0);
    timer.write_count(0);
    for (auto _ : state) {
        timer.write_control(PIT_LATCH0);
        benchmark::DoNotOptimize(timer.read_count());
        benchmark::DoNotOptimize(timer.read_count());
    }
}
BENCHMARK(BM_HostTimerLatchedRead);

// The null device call alone, through a pointer the compiler cannot see
// through: the baseline that the next two subtract.
void BM_NullIoctlAlone(benchmark::State& state) {
    int (*volatile call)(int, unsigned long, void*) = null_ioctl;
    unsigned char value = 0;
    for (auto _ : state) {
        call(3, PPWDATA, &value);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NullIoctlAlone);

// port_write to the data register: the table, the dispatch on the port, the
// claimed descriptor, the ioctl.
void BM_PpdevDataWrite(benchmark::State& state) {
    NullPpdev backend;
    if (!backend.claimed()) state.SkipWithError("claim failed");
    uint8_t value = 0;
    for (auto _ : state) {
        port_write(LPT1_DATA, value);
        value ^= EMITTER_ON;
    }
}
BENCHMARK(BM_PpdevDataWrite);

// port_read of the status register.
void BM_PpdevStatusRead(benchmark::State& state) {
    NullPpdev backend;
    if (!backend.claimed()) state.SkipWithError("claim failed");
    for (auto _ : state) benchmark::DoNotOptimize(port_read(LPT1_STATUS));
}
BENCHMARK(BM_PpdevStatusRead);

// The transmit loop itself over 1000 bytes (8000 samples), per sample.
void BM_PpdevTransmitLoop(benchmark::State& state) {
    NullPpdev backend;
    if (!backend.claimed()) state.SkipWithError("claim failed");
    for (uint16_t i = 0; i < 1000; ++i) sample_buffer[i] = static_cast<uint8_t>(i * 37);
    for (auto _ : state) send_sample_bytes(LPT1_DATA, sample_buffer, 1000);
    per_sample(state, 8000);
}
BENCHMARK(BM_PpdevTransmitLoop);

// A whole speed measurement (12,800 writes and 16 timer readings), per write.
void BM_PpdevSpeedMeasurement(benchmark::State& state) {
    NullPpdev backend;
    if (!backend.claimed()) state.SkipWithError("claim failed");
    int32_t speed = 0;
    for (auto _ : state) benchmark::DoNotOptimize(speed = measure_cpu_speed());
    per_sample(state, CALIBRATION_PASSES * CALIBRATION_BYTES * 8);
    state.counters["speed"] = speed;
}
BENCHMARK(BM_PpdevSpeedMeasurement);

// A real ioctl into the kernel on /dev/null, which refuses it (ENOTTY): the
// system-call trip that every sample on real hardware pays before the port's
// own bus cycle.
void BM_KernelIoctlRoundTrip(benchmark::State& state) {
    const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    unsigned char value = 0;
    for (auto _ : state) benchmark::DoNotOptimize(::ioctl(fd, PPRSTATUS, &value));
    ::close(fd);
}
BENCHMARK(BM_KernelIoctlRoundTrip);

}  // namespace
