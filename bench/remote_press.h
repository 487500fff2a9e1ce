// A press of the built-in remote, captured into sample_buffer: what the
// transmission benchmarks send.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/simulated_pc.h"
#include "sampling/capture.h"
#include "sampling/sample_buffer.h"

// Captures the press on the simulated PC, which is left running. False, with
// the benchmark skipped, when nothing was captured.
inline bool capture_remote_press(benchmark::State& state) {
    SimulatedPcConfig config;
    config.remote = builtin_remote_signal();
    uint16_t length = 0;
    if (!start_simulated_pc(config) ||
        capture_samples(sample_buffer, length) != CaptureResult::captured) {
        state.SkipWithError("no press of the remote to send");
        return false;
    }
    return true;
}
