// What `quivox-ir plot` draws: the signal as an SVG picture, marks raised
// and spaces low, durations and identified frames written on it; or, for a
// binary sample file, the samples themselves.
#pragma once

#include <string>
#include <vector>

#include "irtool/identify.h"
#include "irtool/sample_files.h"

struct PlotOptions {
    bool raw = false;  // the samples of a binary sample file, carrier visible
    // The window in milliseconds: from the first mark, or with `raw` from the
    // first sample. Unset ends stand for the start and the end of the signal.
    bool has_from = false;
    bool has_to = false;
    double from_ms = 0;
    double to_ms = 0;
};

// Draws `loaded` into `svg`. False, with `why`, when there is nothing to draw
// in the window (or `raw` is asked of a text sample file).
bool render_svg(const std::string& title, const LoadedSignal& loaded,
                const std::vector<IdentifiedFrame>& frames, const PlotOptions& options,
                std::string& svg, std::string& why);
