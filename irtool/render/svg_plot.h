// What `quivox-ir plot` draws: the signal as an SVG picture, marks raised
// and spaces low, durations and identified frames written on it; or, for a
// binary sample file, the samples themselves.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "irtool/formats/format.h"
#include "irtool/protocols/identify.h"
#include "irtool/signal/ir_signal.h"

struct PlotOptions {
    bool raw = false;  // the samples of a binary sample file, carrier visible
    // The window in milliseconds: from the first mark, or with `raw` from the
    // first sample. Unset ends stand for the start and the end of the signal.
    bool has_start = false;
    bool has_end = false;
    double start_ms = 0;
    double end_ms = 0;
};

// More runs than this in the window are drawn as an overview: marks closer
// together than a few pixels merged into one burst, each labelled with the
// number of runs it holds, no run labelled with its duration and no bit
// drawn.
constexpr size_t MAX_PLOT_RUNS = 4000;

// The runs of `signal` that lie in the window of `options` (not `raw`); more
// than MAX_PLOT_RUNS make an overview, which draws no frame's symbols.
size_t runs_in_window(const IrSignal& signal, const PlotOptions& options);

// Draws `loaded` into `svg`. False, with `why`, when there is nothing to draw
// in the window (or `raw` is asked of a text sample file). `note`, if given,
// is set to what the picture left out (an overview: how many runs it merged
// into how many bursts), or emptied.
bool render_svg(const std::string& title, const LoadedSignal& loaded,
                const std::vector<IdentifiedFrame>& frames, const PlotOptions& options,
                std::string& svg, std::string& why, std::string* note = nullptr);
