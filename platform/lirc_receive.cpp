// The lirc backend's receiving: one signal from the device in LIRC_MODE_MODE2
// at each capture start.
#include <errno.h>
#include <linux/lirc.h>

#include <cstdint>
#include <vector>

#include "platform/lirc_device.h"
#include "platform/signal_runs.h"

namespace lirc {

namespace {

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
// up to a timeout, an overflow or a long space.
class SignalTaker {
public:
    explicit SignalTaker(std::vector<uint32_t>& durations) : durations_(durations) {}

    // Takes one MODE2 value; false once the signal has ended.
    bool take(uint32_t value) {
        const uint32_t us = LIRC_VALUE(value);
        switch (LIRC_MODE2(value)) {
            case LIRC_MODE2_PULSE: add(true, us); break;
            case LIRC_MODE2_SPACE:
                if (us >= LIRC_SIGNAL_END_US && started()) return false;
                if (started()) add(false, us);
                break;
            case LIRC_MODE2_FREQUENCY:
                // The first report is the signal's: rc-loopback, for one, marks
                // the idle space after it as a carrier report too.
                if (carrier_hz_ == 0) carrier_hz_ = us;
                break;
            case LIRC_MODE2_TIMEOUT:
            case LIRC_MODE2_OVERFLOW: return !started();
            default: break;
        }
        return total_us_ < LIRC_SIGNAL_MAX_US && durations_.size() < LIRC_SIGNAL_MAX_DURATIONS;
    }

    bool started() const { return !durations_.empty(); }
    uint32_t carrier_hz() const { return carrier_hz_; }

    // The signal ends on a pulse.
    void finish() {
        if (durations_.size() % 2 == 0 && !durations_.empty()) durations_.pop_back();
    }

private:
    void add(bool pulse, uint32_t us) {
        if (us == 0) return;
        total_us_ += us;
        // Pulses at even places; two of a kind in a row are one. (take()
        // hands on no space before the first pulse.)
        uint64_t no_lead_in = 0;
        join_run(durations_, pulse, us, no_lead_in);
    }

    std::vector<uint32_t>& durations_;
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
    } else {
        report(
            "quivox: note: %s does not measure the carrier; assuming %u Hz "
            "(QUIVOX_LIRC_CARRIER)\n",
            device.config.device.c_str(), carrier_hz);
    }
}

// A capture start: waits in real time, at most LIRC_SIGNAL_WAIT_MS, for a
// signal to begin, and takes it whole.
}  // namespace

bool receive(uint32_t& carrier_hz, std::vector<uint32_t>& durations_us) {
    durations_us.clear();
    if (device.fd < 0 || !device.receiving) return false;
    drain();
    SignalTaker taker(durations_us);
    const int64_t start = device.system.now_us();
    const int64_t deadline = start + int64_t{LIRC_SIGNAL_WAIT_MS} * 1000;
    // However a device behaves, the wait ends: the signal's own limit past
    // the wait for it to begin.
    const int64_t last_call = deadline + static_cast<int64_t>(LIRC_SIGNAL_MAX_US);
    bool going = true;
    while (going && device.system.now_us() < last_call) {
        int wait_ms = LIRC_SILENCE_MS;
        if (!taker.started()) {
            const int64_t left_us = deadline - device.system.now_us();
            if (left_us <= 0) break;
            wait_ms = static_cast<int>((left_us + 999) / 1000);
        }
        const int ready = device.system.wait_readable(device.fd, wait_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            report_device_error(errno);
            break;
        }
        if (ready == 0) {
            // Silence: no signal yet (the deadline decides), or the end of one
            // from a device that reports no timeout.
            if (taker.started()) break;
            continue;
        }
        uint32_t values[256];
        const ssize_t got = device.system.read(device.fd, values, sizeof values);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got <= 0) {
            report_device_error(got < 0 ? errno : EIO);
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
        say_carrier(CarrierSource::assumed, carrier_hz);
    }
    return true;
}

}  // namespace lirc
