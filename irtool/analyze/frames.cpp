#include "irtool/analyze/frames.h"

#include <algorithm>

namespace analyze {

std::vector<double> clean_durations(const std::vector<uint32_t>& durations_us) {
    // Signed runs, marks positive, so that dropping a 0 joins its neighbours.
    std::vector<double> signed_runs;
    bool mark = true;
    for (uint32_t d : durations_us) {
        double run = mark ? double(d) : -double(d);
        mark = !mark;
        if (d == 0) continue;
        if (!signed_runs.empty() && (signed_runs.back() > 0) == (run > 0)) {
            signed_runs.back() += run;
        } else {
            signed_runs.push_back(run);
        }
    }
    std::vector<double> runs;
    for (double r : signed_runs) {
        if (runs.empty() && r < 0) continue;
        runs.push_back(r < 0 ? -r : r);
    }
    return runs;
}

double frame_gap_threshold(const std::vector<std::vector<double>>& captures) {
    std::vector<double> all;
    for (const auto& runs : captures) all.insert(all.end(), runs.begin(), runs.end());
    if (all.empty()) return 4000;
    std::nth_element(all.begin(), all.begin() + long(all.size() / 2), all.end());
    return std::max(4000.0, 10 * all[all.size() / 2]);
}

std::vector<RawFrame> split_frames(const std::vector<double>& runs, double threshold) {
    std::vector<RawFrame> frames;
    RawFrame frame;
    for (size_t i = 0; i < runs.size(); ++i) {
        bool space = i % 2 == 1;
        if (space && runs[i] >= threshold) {
            frame.gap_us = runs[i];
            frames.push_back(std::move(frame));
            frame = RawFrame{};
            frame.first_run = i + 1;
            continue;
        }
        frame.runs.push_back(runs[i]);
    }
    if (!frame.runs.empty()) {
        // A capture ending on a space ends its last frame with that gap.
        if (frame.runs.size() % 2 == 0) {
            frame.gap_us = frame.runs.back();
            frame.runs.pop_back();
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

}  // namespace analyze
