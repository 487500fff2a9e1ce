// The runs of a signal as both programs take them apart: the runs of light
// in samples (an emitter's, a capture's) and the carrier period they show,
// and marks and spaces joined where two of a kind follow each other.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

// A run of light samples: the index of its first sample and of the first
// dark sample after it (or of the end of the samples).
struct LightRun {
    uint32_t start;
    uint32_t end;
};

// The most samples find_light_runs looks at: far more than any capture or
// transmission holds (29999 bytes of 8 samples), and the indices of a run
// stay 32 bits, so that the runs of a whole transmission take little room.
constexpr uint64_t MAX_LIGHT_RUN_SAMPLES = UINT32_MAX;

// Every run of light in the first `count` samples of `samples` (bit 7 of
// byte 0 first, 1 = light), into `runs`: whole bytes of 0x00 or 0xFF take
// one step. Past MAX_LIGHT_RUN_SAMPLES samples the rest is not looked at.
void find_light_runs(const uint8_t* samples, uint64_t count, std::vector<LightRun>& runs);

// The median distance, in samples, from the start of one run of light to
// the start of the next: inside the marks, which are the most of any signal
// with a carrier, one carrier period. 0 with fewer than two runs.
uint32_t median_run_spacing(const std::vector<LightRun>& runs);

// Adds a run of `length` (a mark or a space) to `runs`, marks and spaces
// alternating from a mark: a run of the kind of the last one is joined to
// it (held at the most a whole Length holds), and a space before the first
// mark is added to `lead_in` instead. True when it was joined.
template <typename Length, typename Total>
bool join_run(std::vector<Length>& runs, bool mark, Length length, Total& lead_in) {
    if (runs.empty()) {
        if (mark) {
            runs.push_back(length);
        } else {
            lead_in += length;
        }
        return false;
    }
    const bool last_is_mark = runs.size() % 2 == 1;
    if (last_is_mark != mark) {
        runs.push_back(length);
        return false;
    }
    Length& last = runs.back();
    if constexpr (std::is_integral_v<Length>) {
        last = last > std::numeric_limits<Length>::max() - length
                   ? std::numeric_limits<Length>::max()
                   : last + length;
    } else {
        last += length;
    }
    return true;
}
