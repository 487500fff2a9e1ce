// What the robustness scoreboard asks of quivox-ir's protocols, in one place:
// the protocols it renders, random frames of each, a press of a button
// rendered, and what identification and each protocol's own reading find in
// a signal. Another protocol engine behind the scoreboard is a change of this
// file and its source alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "irtool/protocols.h"
#include "robustness/random.h"

// One frame as identification reports it.
struct Frame {
    std::string protocol;  // "NEC", "NEC extended", "Sony SIRC 20-bit", "RC6 mode 6A MCE", ...
    std::vector<std::pair<std::string, uint64_t>> parameters;  // as identification lists them
    FrameFields fields;  // the same frame as today's encoders take it

    // The same protocol and parameters.
    bool operator==(const Frame& other) const;
};

// "NEC address=4 command=8".
std::string frame_text(const Frame& frame);

// A press of a button: the frame, then what the remote sends while the button
// is held (NEC's repeat frames, JVC's frame without its header, the frame
// again), at the protocol's frame period.
struct Rendering {
    uint32_t carrier_hz = 0;
    std::vector<uint32_t> durations_us;  // mark first, ending with the last mark
    std::vector<size_t> frame_starts;    // the run of each frame's first mark
    std::vector<Frame> frames;           // each frame sent, in order
};

// The protocols the scoreboard renders, one row each ("NEC", "RC5x", ...).
const std::vector<std::string>& protocol_rows();
// A frame of row `row` with random parameters, as identification reports it.
Frame random_frame(size_t row, Random& random);
// A press of `frames` frames (at least 1).
Rendering render_press(const Frame& frame, size_t frames);

// Every frame identification finds in a signal.
std::vector<Frame> identify(const std::vector<uint32_t>& durations_us, uint32_t carrier_hz);

// The protocols' own readings, each of which takes a signal alone ("NEC",
// "Sony SIRC", ...): a frame that another protocol rendered and that one
// reads is a false frame.
const std::vector<std::string>& readers();
size_t reader_of(const Frame& frame);
std::vector<Frame> read_as(size_t reader, const std::vector<uint32_t>& durations_us,
                           uint32_t carrier_hz);
