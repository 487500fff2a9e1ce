// What the lirc backend works with: its configuration, the few calls into
// the kernel it makes (a seam, so that tests can run it over a fake), and
// the limits it keeps to.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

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
// The most a received signal keeps: 10 s in all, 65535 durations.
constexpr uint64_t LIRC_SIGNAL_MAX_US = 10000000;
constexpr size_t LIRC_SIGNAL_MAX_DURATIONS = 65535;
// The most one write to the device holds: older kernels take at most 256
// values (an odd count, so 255), every kernel half a second in all. A longer
// transmission is written in parts, each ending on a pulse, with the space
// after it waited out in real time.
constexpr size_t LIRC_WRITE_MAX_DURATIONS = 255;
constexpr uint64_t LIRC_WRITE_MAX_US = 500000;
