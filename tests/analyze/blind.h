// The blind recovery of a protocol through the protocol engine: 8 random
// parameter sets rendered by the engine as one press each (the intro, the
// repeat once), analysed with the protocol's name hidden. The protocol is
// recovered when the inferred IRP, through the engine, renders each of the
// 8 exactly (within a microsecond of rounding), and a ninth set's signal,
// decoded with the inferred protocol and rendered again through it, decodes
// by the original protocol to the ninth set's parameters. Where the
// protocol sends a checksum (bits computed from two or more parameters, or
// a parity), it is recovered when the inferred IRP computes it: signals it
// renders for new combinations of the fields it found decode by the
// original protocol.
#pragma once

#include <cstdint>
#include <string>

#include "irtool/irp/database.h"

namespace blind {

struct Result {
    bool recovered = false;
    bool has_checksum = false;
    bool checksum_recovered = false;
    std::string why;     // where it failed, when it did
    std::string irp;     // the inferred one, when the analysis found a structure
    std::string report;  // the analysis as the user reads it
};

// Whether the protocol sends bits computed from two or more of its
// parameters (a sum, an XOR) or a parity.
bool has_checksum(const irp::Plan& plan);
// How many bitfields of the protocol's stream send such bits.
size_t checksum_items(const irp::Plan& plan);

// The blind recovery of `protocol`, its random values drawn from `seed`.
Result recover(const irp::Protocol& protocol, uint64_t seed);
// A seed of its own for each protocol, the same on every machine.
uint64_t seed_of(const std::string& name);

// The protocol file as a database; throws with the reason where it is wrong.
irp::Database load_database(const std::string& path);

}  // namespace blind
