// What the robustness scoreboard asks of quivox-ir's protocols, in one place:
// the protocols it renders (every protocol of the protocol file that make
// sends), random frames of each, a press of a button rendered, and what
// identification and each protocol's own reading find in a signal. Another
// engine behind the scoreboard is a change of this file and its source alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "irtool/irp/decoder.h"
#include "irtool/irp/environment.h"
#include "robustness/random.h"

// A protocol of the file and its parameters, every one of them (the
// defaults of those a signal does not give), in the protocol's order.
struct Reading {
    std::string protocol;  // as the protocol file names it: "NEC1", "RC6-6-20"
    std::vector<irp::NamedValue> parameters;

    bool operator==(const Reading& other) const {
        return protocol == other.protocol && parameters == other.parameters;
    }
    bool operator!=(const Reading& other) const { return !(*this == other); }
};

// One copy of a reading in a signal: its intro, a repeat or its ending.
struct Frame {
    Reading reading;
    irp::PartKind part = irp::PartKind::intro;
    // The other readings of the same runs: of a frame identified, the other
    // protocols that read them; of a frame rendered, the readings that
    // identification gives its lone clean press and its first copy alone
    // (protocols whose signals are
    // alike for these parameters, such as one that repeats its frame while
    // the button is held and one that sends it once).
    std::vector<Reading> same_runs;

    // The same reading, whichever part: a protocol that sends its frame
    // again while the button is held is, to a signal, another whose repeat
    // part is that frame.
    bool operator==(const Frame& other) const { return reading == other.reading; }
};

// Whether the two frames are one signal: the same reading, or one of them
// among the other's readings of the same runs.
bool same_signal(const Frame& a, const Frame& b);

// "NEC1 D=4,S=251,F=8", with " repeat" or " ending" for those parts.
std::string frame_text(const Frame& frame);

// A press of a button: the protocol's intro, then what the remote sends while
// the button is held (its repeat part, or the intro again where it has none),
// then its ending; the press ends with its last mark.
struct Rendering {
    uint32_t carrier_hz = 0;
    std::vector<uint32_t> durations_us;  // mark first, ending with the last mark
    std::vector<size_t> frame_starts;    // the run of each copy's first mark
    std::vector<Frame> frames;           // each copy sent, in order
};

// The protocols the scoreboard renders, one row each, as the file names them.
const std::vector<std::string>& protocol_rows();
// A frame of row `row` (its first copy) with parameters drawn at random
// within the protocol's ranges, among those the protocol renders.
Frame random_frame(size_t row, Random& random);
// A press of `frames` copies before the ending (at least 1, and at least
// one repeat where the intro holds no copy of the repeating stream or the
// protocol is read only with one).
Rendering render_press(const Frame& frame, size_t frames);

// Every frame identification finds in a signal.
std::vector<Frame> identify(const std::vector<uint32_t>& durations_us, uint32_t carrier_hz);

// The protocols' own readings, each of which takes a signal alone: every
// protocol of the file, rendered or decode-only.
const std::vector<std::string>& readers();
size_t reader_of(const Frame& frame);
// Identification's walk with each protocol alone: where the prefilter
// leaves it, its reading; after a frame, on from the mark after it. The
// frames each reader finds, by reader.
std::vector<std::vector<Frame>> read_by_each(const std::vector<uint32_t>& durations_us,
                                             uint32_t carrier_hz);
