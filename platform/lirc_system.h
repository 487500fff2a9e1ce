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

// What stands at the path QUIVOX_LIRC_DEVICE names, for the remedy of a
// device that cannot be used.
enum class DeviceKind {
    unknown,       // not known: the error alone decides
    missing,       // nothing there
    not_a_device,  // a regular file, a directory, a FIFO, a socket, a block device
    lirc,          // a character device of the kernel's lirc driver
    other_driver,  // a character device of another driver (a terminal, /dev/null)
    no_driver,     // a character device whose driver is not loaded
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
    // What stands at `path`; null: unknown.
    DeviceKind (*kind_of)(const char* path) = nullptr;
};

// The kernel's own calls.
const LircSystem& kernel_lirc_system();

// Milliseconds of real time that a capture waits for a signal to begin.
constexpr int LIRC_SIGNAL_WAIT_MS = 10000;
// The longest the backend waits on the device, or between the parts of a
// transmission, before it looks again whether a signal that ends the
// program is pending (a recording or playback holds it back until its span
// ends): Ctrl-C ends a recording's wait, or a long playback, within this
// many milliseconds and what the span then still does.
constexpr int LIRC_SIGNAL_CHECK_MS = 50;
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
// A write the device refuses for now (EAGAIN: its transmitter busy) is
// tried again every LIRC_SEND_RETRY_PAUSE_US microseconds for up to this
// many milliseconds of real time before the transmission counts as failed.
constexpr int LIRC_SEND_RETRY_MS = 500;
constexpr uint32_t LIRC_SEND_RETRY_PAUSE_US = 10000;
