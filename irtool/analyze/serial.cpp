// The serial template: a level per bit time, or bytes framed as a UART
// frames them (a start mark, eight data bits, stop spaces).
#include <algorithm>
#include <cmath>

#include "irtool/analyze/templates.h"

namespace analyze {

using namespace templates;

Reading read_serial(const CaptureFrames& captures) {
    Reading r;
    bool clean = false;
    double unit = 0;
    if (!start_levels(captures, r, clean, unit)) return r;
    const int most = 16;  // bit times in one run: a byte of like bits and its stop bits
    std::vector<Observation> observations;
    for (const auto& frames : captures)
        for (const RawFrame& raw : frames) {
            HalfRuns h = count_halves(raw.runs, unit, clean ? 2.0 : 0.25 * unit, most, false);
            for (size_t k = 0; k < raw.runs.size(); ++k)
                if (h.halves[k] > 0) observations.push_back({raw.runs[k], k % 2 == 0, h.halves[k]});
        }
    if (observations.empty()) {
        r.summary = "no runs of whole bit times";
        return r;
    }
    Timing timing = settled(fit_timing(observations), clean);
    double u = timing.unit_us;
    r.unit_us = u;
    r.timing = timing;
    double tolerance = clean ? 2.0 : level_tolerance(timing);

    // Levels per frame (1 = light) from the first run of whole bit times to
    // the last of them, and the runs before and after.
    struct Levels {
        size_t first = 0, end = 0;
        std::vector<uint8_t> level;
        size_t padded = 0;  // dark levels taken from the gap
    };
    std::vector<std::vector<Levels>> levels;
    for (const auto& frames : captures) {
        std::vector<Levels> per_frame;
        for (const RawFrame& raw : frames) {
            HalfRuns h = count_halves(raw.runs, u, tolerance, most, false);
            Levels l;
            size_t k = 0;
            while (k < raw.runs.size() && (h.halves[k] == 0 || k % 2 == 1)) ++k;
            l.first = k;
            for (; k < raw.runs.size() && h.halves[k] > 0; ++k)
                for (int c = 0; c < h.halves[k]; ++c) l.level.push_back(k % 2 == 0 ? 1 : 0);
            // It ends on a mark: a space is not part of the levels.
            if (k % 2 == 0 && k > l.first) {
                --k;
                l.level.resize(l.level.size() - size_t(h.halves[k]));
            }
            l.end = k;
            per_frame.push_back(std::move(l));
        }
        levels.push_back(std::move(per_frame));
    }

    // Bytes as a UART frames them: a start bit (light), eight data bits,
    // at least one stop bit (dark) before the next start; the last byte's
    // dark bits run on into the gap. `stops` per byte but the last.
    auto uart = [](const std::vector<uint8_t>& level, std::vector<uint8_t>& data,
                   std::vector<int>& stops) {
        data.clear();
        stops.clear();
        size_t i = 0;
        while (i < level.size()) {
            if (level[i] != 1) return false;
            for (int b = 0; b < 8; ++b) {
                size_t at = i + 1 + size_t(b);
                data.push_back(at < level.size() ? uint8_t(1 - level[at]) : 1);
            }
            i += 9;
            if (i >= level.size()) break;
            int stop = 0;
            while (i < level.size() && level[i] == 0) {
                ++stop;
                ++i;
            }
            if (stop == 0 || i >= level.size()) return false;
            stops.push_back(stop);
        }
        return data.size() >= 16;
    };
    bool framed = true;
    for (const auto& per_frame : levels)
        for (const Levels& l : per_frame) {
            std::vector<uint8_t> data;
            std::vector<int> stops;
            if (!l.level.empty() && !uart(l.level, data, stops)) framed = false;
        }

    if (!framed) {
        // The dark levels at a frame's end run on into its gap: frames sent
        // alike are as long as the longest of them, with the gap to spare.
        std::vector<size_t> longest;
        for (const auto& per_frame : levels)
            for (size_t f = 0; f < per_frame.size(); ++f) {
                if (longest.size() <= f) longest.resize(f + 1, 0);
                longest[f] = std::max(longest[f], per_frame[f].level.size());
            }
        for (size_t c = 0; c < levels.size(); ++c)
            for (size_t f = 0; f < levels[c].size(); ++f) {
                Levels& l = levels[c][f];
                size_t missing = longest[f] - l.level.size();
                if (l.level.empty() || missing == 0 ||
                    captures[c][f].gap_us < double(missing + 1) * u)
                    continue;
                l.level.resize(longest[f], 0);
                l.padded = missing;
            }
    }
    r.coding = Coding::serial;
    r.msb_first = !framed;
    BitCode code;
    if (framed) {  // a UART's 0 is light
        code.symbols = {{nominal(true, 1, u)}, {nominal(false, 1, u)}};
    } else {
        code.symbols = {{nominal(false, 1, u)}, {nominal(true, 1, u)}};
    }
    r.bit_codes = {code};
    for (size_t c = 0; c < captures.size(); ++c) {
        std::vector<FrameReading> readings;
        for (size_t f = 0; f < captures[c].size(); ++f) {
            const RawFrame& raw = captures[c][f];
            const Levels& l = levels[c][f];
            FrameReading fr;
            double swallowed = 0;
            if (l.level.size() < 2) {
                for (size_t k = 0; k < raw.runs.size(); ++k)
                    push_item(fr, timing, raw.runs[k], k % 2 == 0);
                end_frame(fr, raw, timing, 0);
                readings.push_back(std::move(fr));
                continue;
            }
            for (size_t k = 0; k < l.first; ++k) push_item(fr, timing, raw.runs[k], k % 2 == 0);
            if (framed) {
                std::vector<uint8_t> data;
                std::vector<int> stops;
                uart(l.level, data, stops);
                for (size_t byte = 0; byte * 8 < data.size(); ++byte) {
                    Element start;
                    start.duration = nominal(true, 1, u);
                    fr.frame.elements.push_back(start);
                    push_bits(fr, 8, 0);
                    fr.bits.insert(fr.bits.end(), data.begin() + long(byte * 8),
                                   data.begin() + long(byte * 8 + 8));
                    if (byte < stops.size()) {
                        Element stop;
                        stop.duration = nominal(false, stops[byte], u);
                        fr.frame.elements.push_back(stop);
                    }
                }
                // The last byte's data bits after its last light one are in the gap.
                size_t sent = l.level.size();
                size_t last_start = sent;
                for (size_t i = 0, b = 0; i < sent; ++b) {
                    last_start = i;
                    i += 9;
                    if (b < stops.size()) i += size_t(stops[b]);
                }
                swallowed = double(last_start + 9 - sent) * u;
            } else {
                // A frame starts on a mark: its first level is always light,
                // a fixed mark before the bits.
                Element start;
                start.duration = nominal(true, 1, u);
                fr.frame.elements.push_back(start);
                fr.bits.assign(l.level.begin() + 1, l.level.end());
                push_bits(fr, int(fr.bits.size()), 0);
                swallowed = double(l.padded) * u;
            }
            fr.data_runs = l.end - l.first;
            for (size_t k = l.end; k < raw.runs.size(); ++k)
                push_item(fr, timing, raw.runs[k], k % 2 == 0);
            end_frame(fr, raw, timing, swallowed);
            readings.push_back(std::move(fr));
        }
        r.captures.push_back(std::move(readings));
    }
    total_up(r);
    r.summary = "bit time " + std::to_string(int(std::lround(u))) + " us" +
                (framed ? ", bytes framed as a UART" : "") + "; " + runs_read(r);
    return r;
}

}  // namespace analyze
