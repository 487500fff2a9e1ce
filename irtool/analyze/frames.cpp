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

FrameSplit frame_split(const std::vector<std::vector<double>>& captures) {
    FrameSplit split;
    std::vector<double> all, marks;
    for (const auto& runs : captures)
        for (size_t i = 0; i < runs.size(); ++i) {
            all.push_back(runs[i]);
            if (i % 2 == 0) marks.push_back(runs[i]);
        }
    if (all.empty()) return split;
    std::nth_element(all.begin(), all.begin() + long(all.size() / 2), all.end());
    std::nth_element(marks.begin(), marks.begin() + long(marks.size() / 2), marks.end());
    split.threshold = std::max(4000.0, 6 * all[all.size() / 2]);
    split.lead_mark = 4 * marks[marks.size() / 2];
    return split;
}

std::vector<RawFrame> split_frames(const std::vector<double>& runs, const FrameSplit& split) {
    std::vector<RawFrame> frames;
    RawFrame frame;
    for (size_t i = 0; i < runs.size(); ++i) {
        bool space = i % 2 == 1;
        bool after_lead = space && runs[i - 1] >= split.lead_mark && runs[i] < 4 * runs[i - 1];
        if (space && runs[i] >= split.threshold && !after_lead) {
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
