// The analysis as a person reads it: the structure and how sure it is, the
// payload as bits and hex in both bit orders, the fields and checksums of
// several signals, the bytes of long frames and which of them differ, the
// IRP, and what was chosen rather than measured; or "no structure found"
// with what was tried.
#pragma once

#include <string>

#include "irtool/analyze/analyze.h"

namespace analyze {

std::string format_report(const Analysis& analysis);

// The payload's bits in groups of 8 from the start of each run of bits.
std::string bits_text(const std::vector<uint8_t>& payload, const std::vector<BitRun>& runs);

// Hex bytes of each run of bits, 8 bits at a time from its start (a last
// partial byte as its bits make it): each byte's first bit the most
// significant when `msb_first`.
std::string hex_text(const std::vector<uint8_t>& payload, const std::vector<BitRun>& runs,
                     bool msb_first);

}  // namespace analyze
