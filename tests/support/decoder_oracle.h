// The text recording's decoder as a plain walk over every sample, one state
// change at a time: the oracle that the decoder, which takes whole bytes
// where it can, is checked against (tests and fuzzing).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "textsamples/decoder.h"
#include "textsamples/truncate.h"

inline std::vector<DecodedRun> runs_sample_by_sample(uint32_t carrier, float rate,
                                                     const std::vector<uint8_t>& bytes) {
    const long double periods = carrier == 0 ? HUGE_VALL : 3.0L / carrier;
    const uint32_t limit = static_cast<uint16_t>(truncate_toward_zero(rate * periods * 1e6L));
    auto run = [rate](int level, uint32_t samples, bool final) {
        const long double usec = static_cast<long double>(samples) / rate;
        if (final) return DecodedRun{level, samples, true, true, truncate_to_int32(usec)};
        const bool written = usec > 1.0L;
        return DecodedRun{level, samples, false, written,
                          written ? truncate_to_int32(static_cast<float>(usec)) : 0};
    };
    std::vector<DecodedRun> runs;
    bool in_mark = true;
    uint32_t mark_count = 0, gap_count = 0;
    for (uint8_t byte : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool light = ((byte >> bit) & 1) != 0;
            if (in_mark) {
                ++mark_count;
                if (light) {
                    gap_count = 0;
                } else if (++gap_count > limit) {
                    runs.push_back(run(1, mark_count - gap_count, false));
                    mark_count = 0;
                    in_mark = false;
                }
            } else if (++gap_count, light) {
                runs.push_back(run(0, gap_count, false));
                gap_count = 0;
                mark_count = 1;
                in_mark = true;
            }
        }
    }
    runs.push_back(run(in_mark ? 1 : 0, in_mark ? mark_count : gap_count, true));
    return runs;
}

inline bool same_run(const DecodedRun& a, const DecodedRun& b) {
    return a.level == b.level && a.samples == b.samples && a.final == b.final &&
           a.written == b.written && a.usec == b.usec;
}
