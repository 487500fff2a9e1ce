// The lirc backend's receiving: one signal from the device in LIRC_MODE_MODE2
// at each capture start.
#include <errno.h>
#include <linux/lirc.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/lirc_device.h"
#include "platform/signal_runs.h"
#include "platform/signals.h"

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
        // Pulses at even places; two of a kind in a row are one. (take()
        // hands on no space before the first pulse.)
        uint64_t no_lead_in = 0;
        join_run(durations_, pulse, us, no_lead_in);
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

}  // namespace

// A capture start: waits in real time, at most LIRC_SIGNAL_WAIT_MS, for a
// signal to begin, and takes it whole. A signal that ends the program, held
// back by the capture's span, ends the wait: the capture then sees no light
// and the span ends at once.
bool receive(uint32_t& carrier_hz, std::vector<uint32_t>& durations_us) {
    durations_us.clear();
    if (device.fd < 0 || !device.receiving) return false;
    drain();
    SignalTaker taker(durations_us, device.measures_carrier);
    const int64_t start = device.system.now_us();
    const int64_t deadline = start + int64_t{LIRC_SIGNAL_WAIT_MS} * 1000;
    // However a device behaves, the wait ends: the signal's own limit past
    // the wait for it to begin.
    const int64_t last_call = deadline + static_cast<int64_t>(LIRC_SIGNAL_MAX_US);
    int64_t heard_at = start;  // when the device last gave something
    bool going = true;
    while (going) {
        const int64_t now = device.system.now_us();
        if (now >= last_call) break;
        if (ending_signal_pending()) {
            durations_us.clear();
            return false;
        }
        // No signal yet: the deadline decides. Once it has begun, silence
        // ends it on a device that reports no timeout; once it has ended, a
        // carrier report is waited for a little.
        int64_t until = deadline;
        if (taker.ended()) {
            until = heard_at + int64_t{LIRC_CARRIER_REPORT_WAIT_MS} * 1000;
        } else if (taker.started()) {
            until = heard_at + int64_t{LIRC_SILENCE_MS} * 1000;
        }
        if (now >= until) break;
        const int wait_ms =
            static_cast<int>(std::min<int64_t>((until - now + 999) / 1000, LIRC_SIGNAL_CHECK_MS));
        const int ready = device.system.wait_readable(device.fd, wait_ms);
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        if (ready < 0) {
            const int error = errno;
            end_if_device_gone(error);
            report_device_error(error);
            break;
        }
        uint32_t values[256];
        const ssize_t got = device.system.read(device.fd, values, sizeof values);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got <= 0) {
            const int error = got < 0 ? errno : EIO;
            end_if_device_gone(error);
            report_device_error(error);
            break;
        }
        heard_at = device.system.now_us();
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

}  // namespace lirc
