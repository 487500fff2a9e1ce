#include "irtool/protocols/identify.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>

namespace {

// The largest deviation of a run from the nominal one of the frame's own
// encoding, in thousandths of the nominal; the most when the encoding has
// other runs than those read.
uint64_t deviation(const Track& k, const IdentifiedFrame& frame) {
    const std::vector<uint32_t> nominal = family_of(frame.fields.protocol).encode(frame.fields);
    if (nominal.size() != frame.last_run - frame.first_run + 1) {
        return std::numeric_limits<uint64_t>::max();
    }
    uint64_t largest = 0;
    for (size_t n = 0; n < nominal.size(); ++n) {
        const uint64_t actual = k.d[frame.first_run + n];
        const uint64_t expected = nominal[n] == 0 ? 1 : nominal[n];
        const uint64_t difference = actual > expected ? actual - expected : expected - actual;
        largest = std::max(largest, difference * 1000 / expected);
    }
    return largest;
}

// The rule stated in identify.h: more runs, then the closer fit.
bool better(const Track& k, const IdentifiedFrame& candidate, const IdentifiedFrame& best) {
    const size_t runs = candidate.last_run - candidate.first_run;
    const size_t best_runs = best.last_run - best.first_run;
    if (runs != best_runs) return runs > best_runs;
    return deviation(k, candidate) < deviation(k, best);
}

}  // namespace

std::vector<IdentifiedFrame> identify_frames(const IrSignal& signal, bool with_symbols) {
    Track k{signal.durations_us, run_start_times(signal)};
    std::vector<IdentifiedFrame> frames;
    IdentifiedFrame best, candidate;
    size_t i = 0;
    while (i < k.d.size()) {
        const IdentifiedFrame* previous = frames.empty() ? nullptr : &frames.back();
        bool found = false;
        for (const ProtocolFamily* family : protocol_table()) {
            DecodeStop stop;
            if (!family->decode(k, i, previous, candidate, stop)) continue;
            if (!found || better(k, candidate, best)) std::swap(best, candidate);
            found = true;
        }
        if (found) {
            i = best.last_run + 2;
            // A long signal holds many frames: no spare room kept in each, and
            // no symbols at all where no picture wants them.
            if (with_symbols) {
                best.symbols.shrink_to_fit();
            } else {
                std::vector<FrameSymbol>().swap(best.symbols);
            }
            frames.push_back(std::move(best));
            best = IdentifiedFrame{};
        } else {
            i += 2;
        }
    }
    return frames;
}

std::string decode_stop_text(const IrSignal& signal, Protocol protocol, size_t first) {
    Track k{signal.durations_us, run_start_times(signal)};
    const ProtocolFamily& family = family_of(protocol);
    IdentifiedFrame frame;
    DecodeStop stop;
    if (family.decode(k, first, nullptr, frame, stop)) return "";
    char text[160];
    if (stop.run < k.d.size()) {
        std::snprintf(text, sizeof text, "%s: run %zu (%s of %" PRIu32 " us): %s", family.title,
                      stop.run, stop.run % 2 == 0 ? "mark" : "space", k.d[stop.run], stop.what);
    } else {
        std::snprintf(text, sizeof text, "%s: run %zu (past the end): %s", family.title, stop.run,
                      stop.what);
    }
    return text;
}
