// How real receivers, remotes and recorders bend a signal, for the robustness
// scoreboard: pure functions on durations in microseconds, mark first (even
// indices marks, odd ones spaces), each returning the bent durations. A run
// that a distortion shrinks to nothing vanishes and its two neighbours, of
// one kind, become one run, as a receiver sees them; a signal that would
// begin with a space begins at its next mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "robustness/random.h"

using Durations = std::vector<uint32_t>;

// The time of every edge: 0, then the end of each run.
std::vector<double> edges_of(const Durations& durations_us);
// The runs between edges (rounded to whole microseconds), an edge earlier
// than the one before it taken at that one: runs of no length vanish.
Durations runs_of_edges(const std::vector<double>& edges_us);

uint64_t total_us(const Durations& durations_us);

// A demodulating receiver: every mark `us` longer at its end and every space
// as much shorter; a space shorter than that vanishes.
Durations stretch_marks(const Durations& durations_us, uint32_t us);
// The remote's clock: every edge's time multiplied by `factor`.
Durations scale_clock(const Durations& durations_us, double factor);
// A sampling recorder: every edge at the start of the sample period of
// `step_us` it falls in, the periods beginning `phase_us` (0 to step_us)
// before the signal.
Durations quantise(const Durations& durations_us, double step_us, double phase_us);
// Every edge moved by -max_us to +max_us, each at random.
Durations jitter_edges(const Durations& durations_us, uint32_t max_us, Random& random);
// A glitch: a spurious run of `glitch_us` of the other kind inside one run,
// at a random time, splitting that run in two (both parts at least 1 us),
// or a spurious mark in the `margin_us` of dark before or after the signal,
// which then begins or ends with it. Unchanged when no run has room for it.
Durations insert_glitch(const Durations& durations_us, uint32_t glitch_us, uint32_t margin_us,
                        Random& random);
// A receiver that wakes too late: the first mark and the space after it lost.
Durations drop_first_mark(const Durations& durations_us);
// A receiver's buffer: the first `count` durations.
Durations cut_at(const Durations& durations_us, size_t count);
// A capture that stops at `at_us`: a mark running then is cut there, a space
// running then is left out.
Durations end_at(const Durations& durations_us, uint64_t at_us);
