// Any Linux IR device (/dev/lircN) behind an emulated parallel port on the
// simulated PC's virtual clock.
//
// Both LPT1 and LPT2 lead to the one device. The interval timer, the trace
// and the emitter file are the simulated PC's, so the speed measurement and
// every conversion between samples and microseconds come out as they do
// there. A capture start (D1 raised) takes one signal from the device in
// LIRC_MODE_MODE2, waiting in real time for it, and the capture's status
// reads then see it on the virtual clock as the simulated remote would be
// seen: the lead-in dark, each pulse a square wave at the carrier, each space
// dark. A transmission's emitter samples are turned back into pulses and
// spaces, and written in LIRC_MODE_PULSE with the carrier and duty cycle
// measured from them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/simulated_pc.h"

struct LircConfig {
    std::string device = "/dev/lirc0";  // QUIVOX_LIRC_DEVICE
    // Hertz: the carrier of a received signal when the device does not
    // measure it, and of a transmission without one. QUIVOX_LIRC_CARRIER.
    uint32_t carrier_hz = 38000;
};

// The few calls into the kernel that the backend makes, so that tests can run
// it over a fake. Each returns what the system call returns (-1 with errno set
// on failure).
struct LircSystem {
    int (*open)(const char* path, int flags);
    int (*close)(int fd);
    int (*ioctl)(int fd, unsigned long request, void* arg);
    ssize_t (*read)(int fd, void* buffer, size_t size);
    ssize_t (*write)(int fd, const void* buffer, size_t size);
    // Waits at most `timeout_ms` milliseconds for `fd` to have something to
    // read: 1 when it has, 0 when the time ran out (poll's answer).
    int (*wait_readable)(int fd, int timeout_ms);
    // Microseconds of the host's monotonic clock.
    int64_t (*now_us)();
    // Waits `us` microseconds of real time.
    void (*pause_us)(uint32_t us);
};

// The kernel's own calls.
const LircSystem& kernel_lirc_system();

// Milliseconds of real time that a capture waits for a signal to begin.
constexpr int LIRC_SIGNAL_WAIT_MS = 10000;
// A space of at least this many microseconds ends a received signal.
constexpr uint32_t LIRC_SIGNAL_END_US = 100000;
// Milliseconds of real time without anything from a device that reports no
// timeout, after which a signal that has begun counts as ended.
constexpr int LIRC_SILENCE_MS = 500;
// Milliseconds of real time that a capture waits, once its signal has ended,
// for the carrier report of a device that measures the carrier and has not
// yet sent it: mceusb's follows the device's timeout.
constexpr int LIRC_CARRIER_REPORT_WAIT_MS = 100;
// The most a received signal keeps: 10 s in all, 65535 durations.
constexpr uint64_t LIRC_SIGNAL_MAX_US = 10000000;
constexpr size_t LIRC_SIGNAL_MAX_DURATIONS = 65535;
// After a read or write fails, the device is looked at every 20 ms for up to
// this many milliseconds of real time for whether it has gone (unplugged, its
// driver unloaded): a USB device's last transfer fails a moment before the
// kernel takes the device away.
constexpr int LIRC_GONE_WAIT_MS = 500;
// The most one write to the device holds: older kernels take at most 256
// values (an odd count, so 255), every kernel half a second in all. A longer
// transmission is written in parts, each ending on a pulse, with the space
// after it waited out in real time.
constexpr size_t LIRC_WRITE_MAX_DURATIONS = 255;
constexpr uint64_t LIRC_WRITE_MAX_US = 500000;

// The longest carrier period, in nanoseconds, that the emitter's samples are
// taken to carry (10 kHz; IR carriers run from about 30 to 500 kHz). Slower
// flicker is a signal of its own: each run of light is a pulse.
constexpr double LIRC_LONGEST_CARRIER_PERIOD_NS = 100000;

// A transmission as the device takes it.
struct LircPulses {
    uint32_t carrier_hz = 0;    // 0: the marks held no carrier (steady light)
    uint32_t duty_percent = 0;  // of the carrier's period that is light, 1 to 99
    // Microseconds, pulse first, an odd count ending on a pulse; empty when
    // the emitter never lit.
    std::vector<uint32_t> durations_us;
};

// Turns `count` emitter samples (bit 7 of byte 0 first, 1 = light), one every
// `sample_ns` nanoseconds, into pulses and spaces. A pulse is a run of carrier
// from its first light sample to the end of its last, ended by a dark gap
// longer than the carrier's period; the carrier and duty cycle are measured
// over the pulses' whole periods.
void emitter_samples_to_pulses(const uint8_t* samples, uint64_t count, double sample_ns,
                               LircPulses& pulses);

// Installs the lirc backend over the simulated PC set up by `simulated`
// (access time, lead-in, trace and emitter files; its receiver settings are
// not used). The device is opened on the first claim. Returns false (with
// one line on standard error) if it cannot start.
bool start_lirc(const LircConfig& config, const SimulatedPcConfig& simulated);
// The same over another implementation of the kernel's calls.
bool start_lirc_with(const LircConfig& config, const SimulatedPcConfig& simulated,
                     const LircSystem& system);
// Completes the simulated PC's files and closes the device. Safe to call more
// than once.
void stop_lirc();
