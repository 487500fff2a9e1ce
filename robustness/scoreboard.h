// The robustness scoreboard: for every protocol and many random frames, the
// frame rendered, bent by one distortion (or the field's usual tolerance, all
// at once), and identified; the share identified as the frame sent, and the
// frames claimed that nobody sent. Deterministic from its seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "robustness/distortions.h"
#include "robustness/protocol_adapter.h"

struct ScoreboardOptions {
    uint64_t seed = 1;
    size_t frames = 1000;            // random frames per protocol and distortion
    size_t noise_signals = 1000000;  // signals of random runs
    size_t cross_frames = 20;        // frames per protocol read by every other protocol
    std::vector<std::string> rows;   // the protocols to run; empty: all
    size_t threads = 1;              // the same table on any number
};

// One column of the table: how a press is rendered and bent.
struct Distortion {
    const char* name;    // the column's heading
    const char* legend;  // what it does, in a line
    // Frames in the press: 1, 2, or 0 for as many as pass 1,024 durations.
    size_t press;
    Durations (*apply)(const Rendering& press, Random& random);
};

const std::vector<Distortion>& distortions();

// What one protocol scored under one distortion.
struct Cell {
    size_t signals = 0;
    size_t right = 0;         // the frame sent was among the frames identified
    size_t false_frames = 0;  // frames identified that the press did not hold
};

// How many false frames each protocol claimed ("RC-MM 12-bit": 12), most first.
using ClaimCounts = std::vector<std::pair<std::string, size_t>>;

struct Scoreboard {
    std::vector<std::string> rows;
    std::vector<std::vector<Cell>> cells;  // [row][distortion]
    size_t noise_signals = 0;
    size_t noise_false_frames = 0;
    size_t cross_readings = 0;  // renderings, clean and within the usual tolerance, times readers
    size_t cross_false_frames = 0;
    // The false frames of the table, of the random runs and of the readings
    // by each other protocol, by the protocol claimed.
    ClaimCounts table_claims, noise_claims, cross_claims;
};

// Signals of random runs, as a receiver left alone in a room might record
// them: 1 to 127 runs (ending with a mark), each half the time a nominal
// duration of some protocol (`nominal_us`) within 30 %, else anything from
// 50 us to 20 ms (evenly on a log scale).
Durations random_runs(const std::vector<uint32_t>& nominal_us, Random& random);

Scoreboard run_scoreboard(const ScoreboardOptions& options);

// The table in Markdown, a legend of the columns, and the false frames of
// the random runs and of the protocols read by each other's readings.
std::string scoreboard_text(const Scoreboard& board, const ScoreboardOptions& options);
