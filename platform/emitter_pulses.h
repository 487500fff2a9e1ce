// A transmission's emitter samples turned back into the pulses and spaces
// a LIRC device sends, with the carrier and duty cycle measured from them.
#pragma once

#include <cstdint>
#include <vector>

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
