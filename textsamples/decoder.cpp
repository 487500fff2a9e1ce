#include "textsamples/decoder.h"

#include <cmath>

#include "sampling/calibration.h"
#include "textsamples/duration_line.h"
#include "textsamples/truncate.h"

namespace {

// A run that ended inside the signal: `samples` at `rate` samples per
// microsecond. Runs of 1.0 microsecond or less have no line; the others are
// rounded to single precision before they are truncated.
DecodedRun ended_run(int level, uint32_t samples, float rate) {
    const long double usec = static_cast<long double>(samples) / static_cast<long double>(rate);
    DecodedRun run{level, samples, false, usec > 1.0L, 0};
    if (run.written) run.usec = truncate_to_int32(static_cast<float>(usec));
    return run;
}

}  // namespace

uint16_t find_preamble(const uint8_t* samples, uint16_t length) {
    uint32_t zero_run = 0;
    for (uint16_t i = 0; i < length; ++i) {
        zero_run = samples[i] == 0 ? zero_run + 1 : 0;
        // Deliberately one less than the index where the run begins: the byte
        // in which the burst ends is left out. A run from byte 0 wraps to
        // 65535, one from byte 1 gives 0; the recording flow checks for both.
        if (zero_run == 3) return static_cast<uint16_t>(i - 3);
    }
    return length;
}

int32_t estimate_carrier(int32_t speed, const uint8_t* samples, uint16_t preamble) {
    return estimate_carrier_at_rate(samples_per_usec(static_cast<uint32_t>(speed)), samples,
                                    preamble);
}

int32_t estimate_carrier_at_rate(float rate, const uint8_t* samples, uint16_t preamble) {
    // Nothing to measure: no division by a span of 0 samples.
    if (preamble == 0) return 0;
    uint8_t level = 0;  // the level before the first sample is taken as dark
    uint32_t changes = 0;
    for (uint16_t i = 0; i < preamble; ++i) {
        const uint8_t byte = samples[i];
        for (uint8_t mask = 0x80; mask != 0; mask = static_cast<uint8_t>(mask >> 1)) {
            const uint8_t sample = (byte & mask) != 0 ? 1 : 0;
            if (sample != level) {
                ++changes;
                level = sample;
            }
        }
    }
    // Samples per second over the preamble's samples is the reciprocal of
    // its duration in seconds; each carrier cycle gives two level changes.
    const long double per_second = static_cast<long double>(rate) * 1000000.0L;
    const long double carrier = (per_second / (static_cast<long double>(preamble) * 8.0L)) *
                                static_cast<long double>(changes) * 0.5L;
    return truncate_to_int32(carrier);
}

void decode_pulses(uint32_t carrier, int32_t speed, const uint8_t* samples, uint16_t length,
                   TextWriter& out) {
    decode_pulses_at_rate(carrier, samples_per_usec(static_cast<uint32_t>(speed)), samples, length,
                          out);
}

void decode_pulses_at_rate(uint32_t carrier, float rate, const uint8_t* samples, uint16_t length,
                           TextWriter& out) {
    decode_runs(carrier, rate, samples, length, [&out](const DecodedRun& run) {
        if (!run.written) return;
        write_duration_line(out, run.level, run.usec);
    });
}

void decode_runs(uint32_t carrier, float rate, const uint8_t* samples, uint16_t length,
                 const std::function<void(const DecodedRun&)>& sink) {
    // Three carrier periods in samples, kept in 16 bits. The recording flow
    // passes at least 1 Hz; a carrier of 0 gives the threshold that an
    // infinite period truncates to, 0, without dividing by zero.
    const long double three_periods_s =
        carrier == 0 ? HUGE_VALL : 3.0L / static_cast<long double>(carrier);
    const uint16_t threshold = static_cast<uint16_t>(
        truncate_toward_zero(static_cast<long double>(rate) * three_periods_s * 1000000.0L));
    const uint32_t limit = threshold;
    // With a limit of 7 samples or more no dark stretch inside a byte ends a
    // mark: only the dark carried in from the bytes before can.
    const bool whole_bytes = limit >= 7;

    bool in_mark = true;
    uint32_t mark_count = 0;  // samples of the current mark, its bridged dark phases included
    uint32_t gap_count = 0;   // dark samples since the last light; in a space, its samples
    for (uint16_t i = 0; i < length; ++i) {
        const uint32_t byte = samples[i];
        // A byte at a time where the outcome is plain: each of these gives
        // the counts and the run that the sample-by-sample walk below would.
        if (byte == 0) {
            if (!in_mark) {
                gap_count += 8;
                continue;
            }
            if (gap_count + 8 > limit) {
                // The mark ends inside this byte, at whichever sample takes
                // the gap past the limit; mark_count - gap_count is the same
                // at every one of them.
                sink(ended_run(1, mark_count - gap_count, rate));
                mark_count = 0;
                in_mark = false;
            } else {
                mark_count += 8;
            }
            gap_count += 8;
            continue;
        }
        const uint32_t leading_dark = static_cast<uint32_t>(__builtin_clz(byte)) - 24;
        uint32_t mask = 0x80;
        if (!in_mark) {
            // The space ends at the first light sample, which is counted in
            // it and again as the first sample of the mark.
            sink(ended_run(0, gap_count + leading_dark + 1, rate));
            in_mark = true;
            mark_count = 1;
            gap_count = 0;
            mask = 0x40u >> leading_dark;
            if (whole_bytes) {
                mark_count = 8 - leading_dark;
                gap_count = static_cast<uint32_t>(__builtin_ctz(byte));
                continue;
            }
        } else if (whole_bytes && gap_count + leading_dark <= limit) {
            mark_count += 8;
            gap_count = static_cast<uint32_t>(__builtin_ctz(byte));
            continue;
        }
        for (; mask != 0; mask >>= 1) {
            const bool light = (byte & mask) != 0;
            if (in_mark) {
                ++mark_count;
                if (light) {
                    gap_count = 0;
                } else if (++gap_count > limit) {
                    // The mark ended at its last light sample; the dark ones
                    // after it go to the space.
                    sink(ended_run(1, mark_count - gap_count, rate));
                    mark_count = 0;
                    in_mark = false;
                }
            } else {
                ++gap_count;
                if (light) {
                    // The light sample that ends the space is counted in it
                    // and again as the first sample of the next mark.
                    sink(ended_run(0, gap_count, rate));
                    gap_count = 0;
                    mark_count = 1;
                    in_mark = true;
                }
            }
        }
    }
    // The run in progress, whatever its length, truncated directly.
    const uint32_t final_count = in_mark ? mark_count : gap_count;
    const long double usec = static_cast<long double>(final_count) / static_cast<long double>(rate);
    sink(DecodedRun{in_mark ? 1 : 0, final_count, true, true, truncate_to_int32(usec)});
}
