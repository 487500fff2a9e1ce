// The lirc backend's sending: a transmission's emitter samples written to
// the device in LIRC_MODE_PULSE, with their carrier and duty cycle.
#include <errno.h>
#include <linux/lirc.h>

#include <cstring>

#include "platform/lirc_device.h"

namespace lirc {

namespace {

// Writes `count` durations (an odd count, ending on a pulse) in one call; the
// kernel returns once they have been sent.
bool write_part(const uint32_t* durations, size_t count) {
    const size_t size = count * sizeof durations[0];
    const ssize_t written = device.system.write(device.fd, durations, size);
    if (written == static_cast<ssize_t>(size)) return true;
    const int error = written < 0 ? errno : EIO;
    report("quivox: cannot send on %s: %s\n", device.config.device.c_str(), std::strerror(error));
    return false;
}

}  // namespace

void send(const uint8_t* samples, uint64_t count, double sample_ns) {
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

}  // namespace lirc
