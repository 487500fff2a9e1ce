#include "platform/lirc.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/lirc.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/signals.h"

namespace {

// ---- The kernel's calls -------------------------------------------------

int kernel_open(const char* path, int flags) { return ::open(path, flags); }
int kernel_close(int fd) { return ::close(fd); }
int kernel_ioctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }
ssize_t kernel_read(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }
ssize_t kernel_write(int fd, const void* buffer, size_t size) { return ::write(fd, buffer, size); }

int kernel_wait_readable(int fd, int timeout_ms) {
    pollfd one{fd, POLLIN, 0};
    return ::poll(&one, 1, timeout_ms);
}

int64_t kernel_now_us() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void kernel_pause_us(uint32_t us) {
    timespec rest{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

const LircSystem kernel_system = {
    kernel_open,  kernel_close,         kernel_ioctl,  kernel_read,
    kernel_write, kernel_wait_readable, kernel_now_us, kernel_pause_us,
};

// ---- State --------------------------------------------------------------

// How the carrier of the last received signal was found, for the console's
// one line about it.
enum class CarrierSource { unsaid, measured, unreported, assumed };

struct Device {
    bool running = false;
    LircSystem system = kernel_system;
    LircConfig config;
    int fd = -1;
    uint32_t features = 0;
    bool receiving = false;         // MODE2 reception set up
    bool measures_carrier = false;  // carrier reports enabled
    bool sending = false;           // LIRC_MODE_PULSE set for sending
    uint32_t own_timeout_us = 0;    // the receive timeout to put back at close; 0: unchanged
    CarrierSource carrier_said = CarrierSource::unsaid;
    LircPulses pulses;  // the transmission being written
};

Device device;

// ---- Errors -------------------------------------------------------------

// Whatever the flow has printed so far comes first.
__attribute__((format(printf, 1, 2))) void report(const char* format, ...) {
    std::fflush(stdout);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

// What the user can do about a device that failed with `error`.
const char* remedy_for(int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return "load the IR device's driver (to try without hardware: sudo modprobe "
                   "rc-loopback), or name another device with QUIVOX_LIRC_DEVICE";
        case EACCES:
        case EPERM:
            return "join the group that owns the device, usually video (sudo usermod -aG video "
                   "$USER, then log in again), or grant access with a udev rule";
        case ENOTTY:
        case EINVAL:
            return "it is not a LIRC device: set QUIVOX_LIRC_DEVICE to one, such as /dev/lirc0";
        default: return "check the device and its driver (QUIVOX_LIRC_DEVICE names the device)";
    }
}

void report_device_error(int error) {
    report("quivox: cannot use %s: %s; %s\n", device.config.device.c_str(), std::strerror(error),
           remedy_for(error));
}

// False, for the caller to return: the device lacks what `use` needs.
bool report_missing_feature(const char* what) {
    report(
        "quivox: cannot use %s: it cannot %s (LIRC_GET_FEATURES 0x%08x); name a device "
        "that can with QUIVOX_LIRC_DEVICE\n",
        device.config.device.c_str(), what, device.features);
    return false;
}

// Whether the device has gone after a call failed with `error`: the kernel
// then refuses every call on it with ENODEV.
bool device_gone(int error) {
    if (error == ENODEV) return true;
    constexpr int LOOK_US = 20000;
    for (int waited_us = 0; waited_us < LIRC_GONE_WAIT_MS * 1000; waited_us += LOOK_US) {
        uint32_t features = 0;
        if (device.system.ioctl(device.fd, LIRC_GET_FEATURES, &features) != 0 && errno == ENODEV) {
            return true;
        }
        device.system.pause_us(LOOK_US);
    }
    return false;
}

// A device gone during a flow can serve no flow after it either: the program
// ends after one line with exit status 1 (the trace and emitter files are
// completed on the way out).
[[noreturn]] void end_for_lost_device() {
    report(
        "quivox: lost %s: %s; plug the IR device in again (or load its driver) and start "
        "quivox again\n",
        device.config.device.c_str(), std::strerror(ENODEV));
    std::exit(1);
}

// ---- Claiming the device ------------------------------------------------

void close_device() {
    if (device.fd < 0) return;
    if (device.own_timeout_us != 0) {
        device.system.ioctl(device.fd, LIRC_SET_REC_TIMEOUT, &device.own_timeout_us);
        device.own_timeout_us = 0;
    }
    device.system.close(device.fd);
    device.fd = -1;
    device.receiving = device.sending = device.measures_carrier = false;
}

bool open_device() {
    const int fd =
        device.system.open(device.config.device.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        report_device_error(errno);
        return false;
    }
    uint32_t features = 0;
    if (device.system.ioctl(fd, LIRC_GET_FEATURES, &features) != 0) {
        const int error = errno;
        device.system.close(fd);
        report_device_error(error);
        return false;
    }
    device.fd = fd;
    device.features = features;
    return true;
}

// A device's receive timeout ends a signal as a long space does, and one
// shorter than LIRC_SIGNAL_END_US cuts a held button's repeats off (mceusb's
// is 12.7 ms once the decoders of the transceiver's own remote are on). It is
// raised to that where the device allows, and put back when the device is
// closed.
void raise_receive_timeout() {
    uint32_t timeout = 0;
    uint32_t least = 0;
    uint32_t most = 0;
    if (device.system.ioctl(device.fd, LIRC_GET_REC_TIMEOUT, &timeout) != 0 ||
        timeout >= LIRC_SIGNAL_END_US ||
        device.system.ioctl(device.fd, LIRC_GET_MIN_TIMEOUT, &least) != 0 ||
        device.system.ioctl(device.fd, LIRC_GET_MAX_TIMEOUT, &most) != 0 ||
        least > LIRC_SIGNAL_END_US || most < LIRC_SIGNAL_END_US) {
        return;
    }
    uint32_t raised = LIRC_SIGNAL_END_US;
    if (device.system.ioctl(device.fd, LIRC_SET_REC_TIMEOUT, &raised) == 0) {
        device.own_timeout_us = timeout;
    }
}

// A signal that ends the program puts a raised timeout back first.
void put_timeout_back_at_end() {
    if (device.fd < 0 || device.own_timeout_us == 0) return;
    uint32_t own = device.own_timeout_us;
    device.system.ioctl(device.fd, LIRC_SET_REC_TIMEOUT, &own);
}

const SignalCleanup lirc_cleanup = {put_timeout_back_at_end, nullptr, nullptr};

// MODE2 reception, once per run, with carrier reports where the device
// measures the carrier and the receive timeout no shorter than the space
// that ends a signal where it can be set.
bool set_up_receiving() {
    if (device.receiving) return true;
    if ((device.features & LIRC_CAN_REC_MODE2) == 0) return report_missing_feature("receive");
    uint32_t mode = LIRC_MODE_MODE2;
    if (device.system.ioctl(device.fd, LIRC_SET_REC_MODE, &mode) != 0) {
        report_device_error(errno);
        return false;
    }
    if ((device.features & LIRC_CAN_MEASURE_CARRIER) != 0) {
        uint32_t on = 1;
        device.measures_carrier =
            device.system.ioctl(device.fd, LIRC_SET_MEASURE_CARRIER_MODE, &on) == 0;
    }
    if ((device.features & LIRC_CAN_SET_REC_TIMEOUT) != 0) raise_receive_timeout();
    device.receiving = true;
    return true;
}

bool set_up_sending() {
    if (device.sending) return true;
    if ((device.features & LIRC_CAN_SEND_PULSE) == 0) return report_missing_feature("send");
    uint32_t mode = LIRC_MODE_PULSE;
    if (device.system.ioctl(device.fd, LIRC_SET_SEND_MODE, &mode) != 0) {
        report_device_error(errno);
        return false;
    }
    device.sending = true;
    return true;
}

// Both ports lead to the one device; the speed measurement needs only that
// it is there.
bool lirc_claim(uint16_t, PortUse use) {
    if (device.fd < 0 && !open_device()) return false;
    switch (use) {
        case PortUse::receive: return set_up_receiving();
        case PortUse::send: return set_up_sending();
        case PortUse::any: break;
    }
    return true;
}

// ---- Receiving ----------------------------------------------------------

// Discards what the device took in before this capture (our own
// transmissions come back on a loopback device). Bounded, in case a device
// never stops.
void drain() {
    uint32_t values[256];
    for (int reads = 0; reads < 4096; ++reads) {
        if (device.system.read(device.fd, values, sizeof values) <= 0) return;
    }
}

// One signal as it comes from the device: the durations from its first pulse
// up to a timeout, an overflow or a long space, and the device's carrier
// report, which may come after that end.
class SignalTaker {
public:
    SignalTaker(std::vector<uint32_t>& durations, bool wants_report)
        : durations_(durations), wants_report_(wants_report) {}

    // Takes one MODE2 value; false once nothing more of the signal can come.
    bool take(uint32_t value) {
        const uint32_t us = LIRC_VALUE(value);
        if (ended_) return take_after_end(value);
        switch (LIRC_MODE2(value)) {
            case LIRC_MODE2_PULSE: add(true, us); break;
            case LIRC_MODE2_SPACE:
                if (us >= LIRC_SIGNAL_END_US && started()) return end();
                if (started()) add(false, us);
                break;
            case LIRC_MODE2_FREQUENCY:
                // The first report after the signal's first pulse is the
                // signal's: rc-loopback, for one, marks the idle space after it
                // as a carrier report too. One before that pulse is an earlier
                // signal's: mceusb hands a report on only with the next thing
                // its device sends when the device sends it on its own.
                if (carrier_hz_ == 0 && started()) carrier_hz_ = us;
                break;
            case LIRC_MODE2_TIMEOUT:
            case LIRC_MODE2_OVERFLOW: return started() ? end() : true;
            default: break;
        }
        if (total_us_ < LIRC_SIGNAL_MAX_US && durations_.size() < LIRC_SIGNAL_MAX_DURATIONS) {
            return true;
        }
        return end();
    }

    bool started() const { return !durations_.empty(); }
    bool ended() const { return ended_; }
    uint32_t carrier_hz() const { return carrier_hz_; }

    // The signal ends on a pulse.
    void finish() {
        if (durations_.size() % 2 == 0 && !durations_.empty()) durations_.pop_back();
    }

private:
    // The signal is over; true while its carrier report may still come:
    // mceusb's comes after the device's timeout.
    bool end() {
        ended_ = true;
        return wants_report_ && carrier_hz_ == 0;
    }

    bool take_after_end(uint32_t value) {
        switch (LIRC_MODE2(value)) {
            case LIRC_MODE2_FREQUENCY: carrier_hz_ = LIRC_VALUE(value); return false;
            case LIRC_MODE2_PULSE:
            case LIRC_MODE2_SPACE: return false;  // the next signal's
            default: return true;
        }
    }

    void add(bool pulse, uint32_t us) {
        if (us == 0) return;
        total_us_ += us;
        // Pulses at even places; two of a kind in a row are one.
        const bool last_is_pulse = durations_.size() % 2 == 1;
        if (started() && last_is_pulse == pulse) {
            durations_.back() += us;
        } else if (pulse || started()) {
            durations_.push_back(us);
        }
    }

    std::vector<uint32_t>& durations_;
    const bool wants_report_;
    bool ended_ = false;
    uint32_t carrier_hz_ = 0;
    uint64_t total_us_ = 0;
};

// Says once on the console where the carrier came from.
void say_carrier(CarrierSource source, uint32_t carrier_hz) {
    if (device.carrier_said == source) return;
    device.carrier_said = source;
    if (source == CarrierSource::measured) {
        report("quivox: note: %s measures the carrier: %u Hz\n", device.config.device.c_str(),
               carrier_hz);
    } else if (source == CarrierSource::unreported) {
        report(
            "quivox: note: %s sent no carrier report for the signal; assuming %u Hz "
            "(QUIVOX_LIRC_CARRIER)\n",
            device.config.device.c_str(), carrier_hz);
    } else {
        report(
            "quivox: note: %s does not measure the carrier; assuming %u Hz "
            "(QUIVOX_LIRC_CARRIER)\n",
            device.config.device.c_str(), carrier_hz);
    }
}

// A capture start: waits in real time, at most LIRC_SIGNAL_WAIT_MS, for a
// signal to begin, and takes it whole.
bool lirc_receive(uint32_t& carrier_hz, std::vector<uint32_t>& durations_us) {
    durations_us.clear();
    if (device.fd < 0 || !device.receiving) return false;
    drain();
    SignalTaker taker(durations_us, device.measures_carrier);
    const int64_t start = device.system.now_us();
    const int64_t deadline = start + int64_t{LIRC_SIGNAL_WAIT_MS} * 1000;
    // However a device behaves, the wait ends: the signal's own limit past
    // the wait for it to begin.
    const int64_t last_call = deadline + static_cast<int64_t>(LIRC_SIGNAL_MAX_US);
    bool going = true;
    while (going && device.system.now_us() < last_call) {
        int wait_ms = taker.ended() ? LIRC_CARRIER_REPORT_WAIT_MS : LIRC_SILENCE_MS;
        if (!taker.started()) {
            const int64_t left_us = deadline - device.system.now_us();
            if (left_us <= 0) break;
            wait_ms = static_cast<int>((left_us + 999) / 1000);
        }
        const int ready = device.system.wait_readable(device.fd, wait_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            const int error = errno;
            if (device_gone(error)) end_for_lost_device();
            report_device_error(error);
            break;
        }
        if (ready == 0) {
            // Silence: no signal yet (the deadline decides), the end of one
            // from a device that reports no timeout, or no carrier report.
            if (taker.started()) break;
            continue;
        }
        uint32_t values[256];
        const ssize_t got = device.system.read(device.fd, values, sizeof values);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got <= 0) {
            const int error = got < 0 ? errno : EIO;
            if (device_gone(error)) end_for_lost_device();
            report_device_error(error);
            break;
        }
        const size_t count = static_cast<size_t>(got) / sizeof values[0];
        for (size_t i = 0; i < count && going; ++i) going = taker.take(values[i]);
    }
    taker.finish();
    if (!taker.started()) return false;
    if (device.measures_carrier && taker.carrier_hz() > 0) {
        carrier_hz = taker.carrier_hz();
        say_carrier(CarrierSource::measured, carrier_hz);
    } else {
        carrier_hz = device.config.carrier_hz;
        say_carrier(device.measures_carrier ? CarrierSource::unreported : CarrierSource::assumed,
                    carrier_hz);
    }
    return true;
}

// ---- Sending ------------------------------------------------------------

// Writes `count` durations (an odd count, ending on a pulse) in one call; the
// kernel returns once they have been sent.
bool write_part(const uint32_t* durations, size_t count) {
    const size_t size = count * sizeof durations[0];
    const ssize_t written = device.system.write(device.fd, durations, size);
    if (written == static_cast<ssize_t>(size)) return true;
    const int error = written < 0 ? errno : EIO;
    if (device_gone(error)) end_for_lost_device();
    report("quivox: cannot send on %s: %s\n", device.config.device.c_str(), std::strerror(error));
    return false;
}

void lirc_send(const uint8_t* samples, uint64_t count, double sample_ns) {
    if (device.fd < 0 || !device.sending) return;
    LircPulses& pulses = device.pulses;
    emitter_samples_to_pulses(samples, count, sample_ns, pulses);
    if (pulses.durations_us.empty()) return;

    const uint32_t carrier = pulses.carrier_hz != 0 ? pulses.carrier_hz : device.config.carrier_hz;
    if ((device.features & LIRC_CAN_SET_SEND_CARRIER) != 0) {
        uint32_t value = carrier;
        if (device.system.ioctl(device.fd, LIRC_SET_SEND_CARRIER, &value) != 0) {
            report("quivox: note: %s refused the carrier of %u Hz: %s\n",
                   device.config.device.c_str(), carrier, std::strerror(errno));
        }
    }
    if ((device.features & LIRC_CAN_SET_SEND_DUTY_CYCLE) != 0 && pulses.duty_percent != 0) {
        uint32_t value = pulses.duty_percent;
        device.system.ioctl(device.fd, LIRC_SET_SEND_DUTY_CYCLE, &value);  // a refusal is harmless
    }

    // In parts the kernel takes, each ending on a pulse; the space after a
    // part is waited out before the next.
    const std::vector<uint32_t>& d = pulses.durations_us;
    size_t first = 0;
    while (first < d.size()) {
        size_t end = first + 1;  // one pulse at least
        uint64_t total = d[first];
        while (end + 1 < d.size() && end + 2 - first <= LIRC_WRITE_MAX_DURATIONS &&
               total + d[end] + d[end + 1] <= LIRC_WRITE_MAX_US) {
            total += d[end] + d[end + 1];
            end += 2;
        }
        if (!write_part(d.data() + first, end - first)) return;
        if (end < d.size()) device.system.pause_us(d[end]);
        first = end + 1;
    }
}

const SimulatedPeripheral lirc_peripheral = {lirc_claim, lirc_receive, lirc_send};

}  // namespace

// ---- Emitter samples into pulses ----------------------------------------

namespace {

// A run of light samples, [start, end).
struct LightRun {
    uint64_t start;
    uint64_t end;
};

// Every run of light, byte by byte: whole bytes of 0x00 or 0xFF take one
// step.
void find_light_runs(const uint8_t* samples, uint64_t count, std::vector<LightRun>& runs) {
    runs.clear();
    bool in_run = false;
    uint64_t start = 0;
    for (uint64_t byte_index = 0; byte_index * 8 < count; ++byte_index) {
        const uint8_t byte = samples[byte_index];
        const uint64_t base = byte_index * 8;
        if ((byte == 0x00 && !in_run) || (byte == 0xFF && in_run && base + 8 <= count)) continue;
        for (int bit = 0; bit < 8 && base + static_cast<uint64_t>(bit) < count; ++bit) {
            const bool light = ((byte >> (7 - bit)) & 1) != 0;
            if (light == in_run) continue;
            const uint64_t at = base + static_cast<uint64_t>(bit);
            if (light) {
                start = at;
            } else {
                runs.push_back({start, at});
            }
            in_run = light;
        }
    }
    if (in_run) runs.push_back({start, count});
}

// The carrier's period in samples: the median distance from the start of one
// light run to the start of the next, which inside the marks (the most of
// any signal with a carrier) is one period. 0 for none: a period longer than
// LIRC_LONGEST_CARRIER_PERIOD_NS is no IR carrier, so each run of light is a
// mark of its own.
uint64_t carrier_period_samples(const std::vector<LightRun>& runs, double sample_ns) {
    if (runs.size() < 2) return 0;
    std::vector<uint64_t> distances;
    distances.reserve(runs.size() - 1);
    for (size_t i = 1; i < runs.size(); ++i) distances.push_back(runs[i].start - runs[i - 1].start);
    std::nth_element(distances.begin(), distances.begin() + distances.size() / 2, distances.end());
    const uint64_t period = distances[distances.size() / 2];
    return static_cast<double>(period) * sample_ns <= LIRC_LONGEST_CARRIER_PERIOD_NS ? period : 0;
}

}  // namespace

void emitter_samples_to_pulses(const uint8_t* samples, uint64_t count, double sample_ns,
                               LircPulses& pulses) {
    pulses.carrier_hz = 0;
    pulses.duty_percent = 0;
    pulses.durations_us.clear();
    static std::vector<LightRun> runs;
    find_light_runs(samples, count, runs);
    if (runs.empty()) return;
    const uint64_t period = carrier_period_samples(runs, sample_ns);

    // Marks: runs joined across dark gaps no longer than a period. The
    // carrier and duty cycle are measured over each mark's whole periods,
    // from its first light run's start to its last's.
    uint64_t cycles = 0;
    uint64_t cycle_samples = 0;
    uint64_t cycle_light = 0;
    const long double us_per_sample = static_cast<long double>(sample_ns) / 1000.0L;
    const uint64_t origin = runs[0].start;
    // Each edge at its own whole microsecond after the first, so that no
    // rounding adds up along the signal.
    const auto edge_us = [&](uint64_t sample) {
        return static_cast<uint64_t>(
            std::llround(static_cast<long double>(sample - origin) * us_per_sample));
    };
    uint64_t last_edge = 0;
    const auto add_duration = [&](uint64_t sample) {
        const uint64_t edge = edge_us(sample);
        // The device refuses 0; a run shorter than a microsecond lasts one.
        const uint64_t us = edge > last_edge ? edge - last_edge : 1;
        pulses.durations_us.push_back(static_cast<uint32_t>(std::min<uint64_t>(us, UINT32_MAX)));
        last_edge = std::max(edge, last_edge + 1);
    };
    size_t first = 0;
    while (first < runs.size()) {
        size_t last = first;
        uint64_t light = 0;
        while (last + 1 < runs.size() && runs[last + 1].start - runs[last].end <= period) {
            light += runs[last].end - runs[last].start;
            ++last;
        }
        if (last > first) {
            cycles += last - first;
            cycle_samples += runs[last].start - runs[first].start;
            cycle_light += light;
        }
        if (first != 0) add_duration(runs[first].start);  // the space before this mark
        add_duration(runs[last].end);
        first = last + 1;
    }
    if (cycles != 0 && cycle_samples != 0 && sample_ns > 0) {
        const long double seconds = static_cast<long double>(cycle_samples) * sample_ns * 1e-9L;
        pulses.carrier_hz = static_cast<uint32_t>(
            std::min<long double>(std::llround(static_cast<long double>(cycles) / seconds), 1e9L));
        const long double duty = 100.0L * static_cast<long double>(cycle_light) /
                                 static_cast<long double>(cycle_samples);
        pulses.duty_percent = static_cast<uint32_t>(
            std::min<long double>(std::max<long double>(std::llround(duty), 1), 99));
    }
}

const LircSystem& kernel_lirc_system() { return kernel_system; }

bool start_lirc(const LircConfig& config, const SimulatedPcConfig& simulated) {
    return start_lirc_with(config, simulated, kernel_system);
}

bool start_lirc_with(const LircConfig& config, const SimulatedPcConfig& simulated,
                     const LircSystem& system) {
    stop_lirc();
    device.system = system;
    device.config = config;
    device.carrier_said = CarrierSource::unsaid;
    if (!start_simulated_pc(simulated, &lirc_peripheral)) return false;
    add_signal_cleanup(&lirc_cleanup);
    device.running = true;
    return true;
}

void stop_lirc() {
    if (!device.running) return;
    device.running = false;
    stop_simulated_pc();
    {
        SignalsHeld held;
        close_device();
    }
    remove_signal_cleanup(&lirc_cleanup);
}
