#include "textsamples/synthesis.h"

#include <cmath>

#include "sampling/calibration.h"
#include "textsamples/truncate.h"

uint16_t carrier_half_period(uint32_t carrier, int32_t speed) {
    const float rate = samples_per_usec(static_cast<uint32_t>(speed));
    // The period in microseconds and then in samples, each rounded to single
    // precision. A carrier of 0 (which the flows never pass) is taken as an
    // infinite period rather than divided by; its half period truncates to 0.
    const float period_usec =
        carrier == 0 ? HUGE_VALF
                     : static_cast<float>(1000000.0L / static_cast<long double>(carrier));
    const float period_samples =
        static_cast<float>(static_cast<long double>(rate) * static_cast<long double>(period_usec));
    // Half of it in units of 1/256 sample, kept to 16 bits: only the low bits
    // take effect for carriers so slow that a period spans 512 samples.
    return static_cast<uint16_t>(
        truncate_toward_zero(static_cast<long double>(period_samples) * 0.5L * 256.0L));
}

void fill_carrier(uint16_t half_period, uint8_t* buffer, uint16_t length) {
    // A phase accumulator in 1/256 sample: every sample adds 256, and once it
    // passes the half period the level flips, at most once per sample. Level
    // and phase run on from byte to byte, one continuous wave that begins
    // with a light half period. 16-bit integer work only.
    bool light = true;
    uint16_t phase = 0;
    for (uint16_t index = 0; index < length; ++index) {
        uint8_t byte = 0;
        for (uint8_t mask = 0x80; mask != 0; mask = static_cast<uint8_t>(mask >> 1)) {
            if (light) byte = static_cast<uint8_t>(byte | mask);
            phase = static_cast<uint16_t>(phase + 256);  // modulo 65536
            if (phase > half_period) {
                light = !light;
                phase = static_cast<uint16_t>(phase - half_period);  // modulo 65536
            }
        }
        buffer[index] = byte;
    }
}

void synthesize_carrier(uint32_t carrier, int32_t speed, uint8_t* buffer, uint16_t length) {
    fill_carrier(carrier_half_period(carrier, speed), buffer, length);
}

uint64_t duration_bytes(uint32_t duration_us, float rate) {
    // Microseconds times samples per microsecond, exact in extended precision
    // for every 32-bit duration, 8 samples a byte. A rate that is no number
    // of samples (infinite, from a speed of 0) gives the out-of-range
    // result, whose low 32 bits are 0: no byte, as it always gave.
    const int64_t bytes = truncate_toward_zero(static_cast<long double>(duration_us) *
                                               static_cast<long double>(rate) * 0.125L);
    return bytes < 0 ? static_cast<uint32_t>(bytes) : static_cast<uint64_t>(bytes);
}

void synthesize_waveform(const uint32_t* durations, int32_t carrier, int32_t speed, uint8_t* buffer,
                         uint16_t& length) {
    const float rate = samples_per_usec(static_cast<uint32_t>(speed));
    // The whole preset length gets the carrier before the gating decides
    // how much of it is sent.
    synthesize_carrier(static_cast<uint32_t>(carrier), speed, buffer, length);

    // Marks keep the carrier, spaces clear it, in whole bytes of 8 samples;
    // each entry is truncated on its own, with nothing carried to the next.
    // Every entry is gated in order until the preset length is full: there
    // the gating stops, and that is the length sent.
    const uint16_t limit = length;
    uint16_t position = 0;
    uint8_t gate = 0xFF;
    for (const uint32_t* entry = durations; *entry != 0 && position < limit; ++entry) {
        const uint64_t bytes = duration_bytes(*entry, rate);
        const uint16_t room = static_cast<uint16_t>(limit - position);
        const uint16_t end = static_cast<uint16_t>(position + (bytes < room ? bytes : room));
        for (; position < end; ++position) {
            buffer[position] = static_cast<uint8_t>(buffer[position] & gate);
        }
        // An entry of 0 bytes still switches between mark and space.
        gate = static_cast<uint8_t>(~gate);
    }
    length = position;
}

uint64_t gated_bytes(const uint32_t* durations, int32_t speed) {
    const float rate = samples_per_usec(static_cast<uint32_t>(speed));
    // At most 262144 entries of under 2^53 bytes each: no wrap.
    uint64_t bytes = 0;
    for (const uint32_t* entry = durations; *entry != 0; ++entry) {
        bytes += duration_bytes(*entry, rate);
    }
    return bytes;
}
