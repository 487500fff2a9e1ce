// The two ways the protocols put bits into marks and spaces, shared by their
// families: pulse distance (NEC, JVC, Samsung, Panasonic, Sanyo, Sharp) and
// bi-phase (RC5, RC6). Microseconds throughout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "irtool/protocols/protocol.h"
#include "irtool/signal/ir_signal.h"

// Pulse distance: a header (mark, space), then per bit a mark of fixed
// length and a space whose length is the bit, then a closing mark.
struct PulseDistanceTiming {
    uint32_t header_mark;
    uint32_t header_space;
    uint32_t bit_mark;
    uint32_t zero_space;
    uint32_t one_space;
    int bits;  // sent least significant bit first
    // What the kernel's decoder allows the bit marks and spaces either way
    // (half its unit), where that is wider than matches_duration; 0: none.
    uint32_t bit_margin;
};

std::vector<uint32_t> encode_pulse_distance(const PulseDistanceTiming& t, uint64_t data,
                                            bool header);

// The frame from run `i`: its bits in `data` and its runs, symbols and times
// in `frame`. It must end the signal or be followed by a longer space than
// any inside it.
bool decode_pulse_distance(const Track& k, size_t i, const PulseDistanceTiming& timing, bool header,
                           uint64_t& data, IdentifiedFrame& frame, DecodeStop& stop);

const char* bit_label(uint64_t bit);

// Bi-phase levels (1 = light), one per `unit`, into runs: leading and
// trailing dark is not part of the frame.
std::vector<uint32_t> levels_to_runs(const std::vector<uint8_t>& levels, uint32_t unit);

// Appends `count` bits of `value`, most significant first, as bi-phase
// halves of `halves_per_level` levels each.
void push_biphase(std::vector<uint8_t>& levels, uint64_t value, int count, bool one_is_light_first,
                  int halves_per_level = 1);

// Bi-phase levels as decoded, one per unit of time, with the time each begins.
struct Levels {
    std::vector<uint8_t> level;
    std::vector<uint64_t> start;
    uint64_t end = 0;
    size_t last_mark = 0;
};

// The bits of a bi-phase frame: their widths in units per half, in the
// order sent, and whether a 1 is light first. A width of 0 is a gap of
// dark levels of its own (RC5x's space in the middle), counted in
// `gap_units`.
struct BiphaseLayout {
    uint32_t unit;
    int max_units;  // the longest run inside the frame, in units
    std::vector<size_t> widths;
    bool one_is_light_first;
    size_t gap_units = 0;

    size_t levels() const;
};

// The value of the bi-phase bit in levels [at, at + 2 * width); -1 when it
// is no bit (no change of level in its middle, or one inside a half).
int biphase_bit(const Levels& levels, size_t at, size_t width, bool one_is_light_first);

// Cuts the runs from mark `j` on into the frame's levels. A run may span 1
// to max_units units; where a duration matches two lengths (2 and 3 units of
// RC6 overlap) both are tried, and the bits decide. The dark that ends the
// frame may run on into the gap after it, which must be longer than any run
// inside.
bool expand_biphase(const Track& k, size_t j, const BiphaseLayout& layout, Levels& out,
                    DecodeStop& stop);

// The symbol of the bit at level `at` of `width`, labelled with its value
// or `label`.
void push_bit_symbol(IdentifiedFrame& frame, const Levels& levels, size_t at, size_t width,
                     int value, const char* label = nullptr);

// The pieces that several families share.
//   "standard": the only variant of a protocol of one frame form.
std::string standard_variant(const FrameFields&);
//   A make form whose fields need nothing more.
bool no_more_fields(const ProtocolForm&, const std::vector<std::string>&, uint32_t, FrameFields&,
                    std::string&);
//   The kernel's scancode address << 8 | command (8 bits), under the family's
//   one kernel name, and back.
bool address_command_scancode(const FrameFields& fields, KernelScancode& out);
bool address_command_of_scancode(const KernelForm&, uint32_t scancode, FrameFields& fields,
                                 std::string&);
//   No kernel scancode at all.
bool no_scancode(const FrameFields&, KernelScancode&);
bool no_frame_of_scancode(const KernelForm&, uint32_t, FrameFields&, std::string&);
