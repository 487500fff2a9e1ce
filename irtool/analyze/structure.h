// What the analysis finds a signal to be, in the terms the IRP notation
// writes it in: the carrier, the unit, how bits are coded into marks and
// spaces, and the frames as sequences of fixed durations and runs of bits,
// with the frame that repeats; and how such a structure renders payload bits
// back into durations (the check that an analysis reproduces its signal).
// Microseconds throughout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace analyze {

// One duration of a frame or of a bit's symbol: a mark (light) or a space
// (dark), its nominal length, and that length in units where it is a whole
// number of them.
struct Duration {
    bool mark = true;
    double us = 0;
    int units = 0;  // 0: not a whole number of units (written in microseconds)

    bool operator==(const Duration& other) const;
};

enum class Coding {
    pulse_distance,        // the marks alike, the space tells the bit
    pulse_width,           // the spaces alike, the mark tells the bit
    pulse_distance_width,  // mark and space both differ
    pulse_symbols,         // several bits per mark and space (4 or 16 symbols)
    biphase,               // Manchester: 0 = mark then space
    biphase_inverted,      // Manchester: 0 = space then mark
    serial,                // one level per bit time (UART-like when framed in bytes)
};

// "pulse distance", "bi-phase (0 = mark, space)", ...
const char* coding_name(Coding coding);

// A bit coding: `symbols[v]` is what the value v sends, `bits_per_symbol`
// payload bits at a time (the first of them the most significant of v).
struct BitCode {
    int bits_per_symbol = 1;
    std::vector<std::vector<Duration>> symbols;

    bool operator==(const BitCode& other) const;
};

struct Element {
    enum class Kind { duration, bits };
    Kind kind = Kind::duration;
    Duration duration;  // Kind::duration
    int bits = 0;       // Kind::bits: how many payload bits
    int code = 0;       // Kind::bits: which of Structure::bit_codes codes them

    bool operator==(const Element& other) const;
};

// How a frame ends: a space of fixed length after it (a gap, IRP "-40m"), a
// space that fills the frame up to a fixed length from its start (an
// extent, IRP "^108m"), or nothing (the capture ended on its last mark).
enum class Ending { none, gap, extent };

struct Frame {
    std::vector<Element> elements;
    Ending ending = Ending::none;
    double ending_us = 0;  // the gap, or the extent (the frame's whole length)
    // An extent counted from the first frame's start rather than this
    // one's (IRP "(A,-5m,B,^108m)": frames that together fill a fixed
    // length); the frames before it end with gaps.
    bool extent_from_first = false;

    int payload_bits() const;
    // The same elements (the ending may differ).
    bool same_shape(const Frame& other) const;
};

// How the frames repeat: not at all as captured; the last frame sent only
// as repeats, after the others (IRP "(R)*", a ditto); the last frame sent
// once and then repeated (IRP "(R)+").
enum class Repeat { none, star, plus };

struct Structure {
    uint32_t carrier_hz = 0;  // 0: unknown
    double unit_us = 0;
    Coding coding = Coding::pulse_distance;
    // [0] the coding; bi-phase may add [1], its double-width bits.
    std::vector<BitCode> bit_codes;
    // How payload bits make field values: true when each field's first bit
    // is its most significant.
    bool msb_first = false;
    std::vector<Frame> frames;  // in the order sent; with a repeat, it is the last
    Repeat repeat = Repeat::none;

    int payload_bits() const;
};

// Where a run of payload bits lies that an Element::bits sends: fields do
// not cross from one to the next.
struct BitRun {
    int first = 0;
    int bits = 0;
};

// The runs of bits of `structure`, in payload order.
std::vector<BitRun> bit_runs(const Structure& structure);

// The durations `structure` sends for `payload` (its bits in the order
// sent, frame after frame): mark first, runs of one kind joined, with the
// repeat frame sent once after the frames before it (and once more for
// Repeat::plus), as a capture of one press holds them. A frame that ends
// with nothing ends the signal on its mark. Empty when `payload` has the
// wrong number of bits.
std::vector<double> render(const Structure& structure, const std::vector<uint8_t>& payload);

// The payload `durations` (a capture, mark first) holds when read with
// `structure`: each run within `relative` of its nominal length or
// `absolute` microseconds of it, whichever is wider, frame endings apart
// (the capture's last gap is wherever it stopped). False when the capture
// is not one of the structure's signals.
bool read_payload(const Structure& structure, const std::vector<uint32_t>& durations,
                  std::vector<uint8_t>& payload, double relative = 0.25, double absolute = 100);

// The runs of one frame without its ending, as signed durations (marks
// positive), joined where one kind follows itself; `bit` is where the
// frame's bits start in `payload` and moves past them.
std::vector<double> frame_runs(const Structure& structure, const Frame& frame,
                               const std::vector<uint8_t>& payload, size_t& bit);

// Joins `run` onto `runs` (signed, marks positive): a run of the same kind
// as the last is added to it.
void push_run(std::vector<double>& runs, double run);

}  // namespace analyze
