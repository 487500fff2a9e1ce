// A protocol compiled once for rendering and decoding: its stream cut into
// the parts a signal has, each a flat list of instructions.
//
// The parts. A protocol's stream may hold one repeating stream (`*`, `+`,
// `N+`, or, with no such mark, the stream holding a variation
// `[intro][repeat][ending]`). Then
//   intro   = what comes before it, then its first copies (none for `*`, one
//             for `+` or a variation, N for `N+`), variations taking their
//             first alternative;
//   repeat  = one copy of it, variations taking their second alternative;
//   ending  = where it holds a variation, one more copy with the third
//             alternative, then what comes after it.
// A copy whose variation has an empty or missing alternative for its part
// does not exist in that part (`[][T=0][T=1]`: no copy in the intro). A
// protocol with no repeating stream is all intro.
//
// Durations are microseconds, positive for flashes (marks) and negative for
// gaps; an extent is the gap that makes its stream (from the stream's start
// or the last extent) as long as it says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "irtool/irp/notation.h"

namespace irp {

enum class Code : uint8_t {
    flash,
    gap,
    extent,
    bits,    // a bitfield sent through a bitspec, symbol by symbol
    assign,  // a name takes a value
    begin,   // a stream begins: extents count from here
    end,     // the stream ends
};

// The signs that a next duration may have: which of the two may follow.
constexpr uint8_t FLASH_SIGN = 1;
constexpr uint8_t GAP_SIGN = 2;

struct Instruction {
    Code code = Code::flash;
    // The signs the first duration after this instruction may have; 0 when
    // the program ends first (what follows is not known here).
    uint8_t follow = 0;
    // flash, gap, extent: `us`, or when `node` >= 0 that expression times `us`.
    double us = 0;
    int node = -1;
    // bits: the bitfield's node, its bitspec, its width when fixed (-1: its
    // width expression says when it is sent), and how many symbols end
    // with its bits. Bitfields that follow each other are one string of
    // bits, most significant first cut into symbols of the bitspec's size
    // (T:1,X:7 sends four symbols of two bits); least significant first,
    // each bitfield sends its own symbols, its lowest first.
    int field = -1;
    int bitspec = -1;
    int width = -1;
    int symbols = -1;
    // A bitfield of fixed value (1:1, 255:8): the symbols it sends, so that
    // reading tries no others.
    std::vector<uint8_t> fixed;
    // assign: the name's number (the value is `node`).
    int target = -1;
};

struct Program {
    std::vector<Instruction> code;
    bool present = true;   // false: the part has no such copy
    bool constant = true;  // every duration, extent and symbol count fixed, every bitspec simple
};

struct CompiledBitspec {
    int bits_per_symbol = 1;
    // The entries as durations (alternating signs, adjacent ones of one sign
    // added) where every entry is fixed: a simple bitspec.
    bool simple = true;
    std::vector<std::vector<double>> durations;
    // The entries as programs, for the others and for rendering.
    std::vector<Program> entries;
    uint8_t first_signs = 0;  // of the entries' first durations; 0: some entry is empty
    // Every entry a flash then a gap (pulse distance, pulse width): a symbol
    // is two runs of the signal of its own.
    bool pairs = false;
    // Every entry one duration (<1|-1>): a run is as many units as fit it
    // best, with no other count tried.
    bool one_sided = false;
};

struct Plan {
    Irp irp;
    std::vector<CompiledBitspec> bitspecs;
    Program prefix;            // before the repeating stream (or everything)
    Program copies[3];         // the repeating stream, as intro, repeat and ending take it
    Program suffix;            // after it
    bool repeating = false;    // the protocol has a repeating stream
    int intro_copies = 0;      // copies of it in the intro
    bool ending_copy = false;  // the ending holds a copy (the stream has a variation)
    // Names whose values durations or widths need: definitions and assigned
    // names; decoding evaluates them as it goes.
    std::vector<uint8_t> structural;
    bool decodable = true;
    std::string not_decodable;  // why, when not
};

// False with `why` when the protocol's stream cannot be cut into parts (two
// repeating streams, a bitfield without a bitspec, a width that is no
// multiple of the bitspec's symbol).
bool compile(Irp irp, Plan& plan, std::string& why);

}  // namespace irp
