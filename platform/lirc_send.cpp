// The lirc backend's sending: a transmission's emitter samples written to
// the device in LIRC_MODE_PULSE, with their carrier and duty cycle.
#include <errno.h>
#include <linux/lirc.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/lirc_device.h"
#include "platform/signals.h"

namespace lirc {

namespace {

void report_send_failure(int error) {
    report("quivox: cannot send on %s: %s\n", device.config.device.c_str(), std::strerror(error));
}

// Writes `count` durations (an odd count, ending on a pulse) in one call; the
// kernel returns once they have been sent. A device that refuses for now
// (EAGAIN) is tried again for up to LIRC_SEND_RETRY_MS.
bool write_part(const uint32_t* durations, size_t count) {
    const size_t size = count * sizeof durations[0];
    const int64_t give_up_at = device.system.now_us() + int64_t{LIRC_SEND_RETRY_MS} * 1000;
    for (;;) {
        const ssize_t written = device.system.write(device.fd, durations, size);
        if (written == static_cast<ssize_t>(size)) return true;
        const int error = written < 0 ? errno : EIO;
        const bool for_now = error == EAGAIN || error == EINTR;
        if (for_now && device.system.now_us() < give_up_at && !ending_signal_pending()) {
            device.system.pause_us(LIRC_SEND_RETRY_PAUSE_US);
            continue;
        }
        end_if_device_gone(error);
        report_send_failure(error);
        return false;
    }
}

// Waits out `us` microseconds of real time, a slice at a time; false as soon
// as a signal that ends the program is pending.
bool pause_unless_ending(uint64_t us) {
    constexpr uint64_t SLICE_US = uint64_t{LIRC_SIGNAL_CHECK_MS} * 1000;
    while (us > 0) {
        if (ending_signal_pending()) return false;
        const uint64_t slice = std::min(us, SLICE_US);
        device.system.pause_us(static_cast<uint32_t>(slice));
        us -= slice;
    }
    return true;
}

bool send_pulses(const LircPulses& pulses) {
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
    // part is waited out before the next. A signal that ends the program
    // stops it between two parts.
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
        if (ending_signal_pending() || !write_part(d.data() + first, end - first)) return false;
        if (end < d.size() && !pause_unless_ending(d[end])) return false;
        first = end + 1;
    }
    return true;
}

}  // namespace

bool send(const uint8_t* samples, uint64_t count, double sample_ns) {
    // Not set up for sending: the span was no transmission of a flow.
    if (device.fd < 0 || !device.sending) return true;
    LircPulses& pulses = device.pulses;
    try {
        emitter_samples_to_pulses(samples, count, sample_ns, pulses);
    } catch (const std::bad_alloc&) {
        // This runs as the span ends, where nothing may be thrown.
        report_send_failure(ENOMEM);
        return false;
    }
    return pulses.durations_us.empty() || send_pulses(pulses);
}

}  // namespace lirc
