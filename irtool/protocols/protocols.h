// The remote-control protocols the tool knows (irtool/protocols/, one file
// per family), and what one frame of each carries, by the protocol table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "irtool/protocols/protocol.h"

// "NEC", "Samsung", "JVC", "Sony SIRC", "RC5", "RC6 mode 0", "Panasonic"
// (or "Kaseikyo" for another vendor), ...
std::string protocol_name(const FrameFields& fields);
// "standard", "extended", "repeat", "12-bit", "15-bit", "20-bit", "48-bit", ...
std::string variant_name(const FrameFields& fields);
// The carrier a remote of this protocol sends, in hertz.
uint32_t nominal_carrier_hz(Protocol protocol);
// The usual time from the start of one frame to the start of the next, in
// microseconds, for a remote that keeps its button pressed.
uint32_t nominal_frame_period_us(Protocol protocol);

std::vector<FieldValue> frame_field_values(const FrameFields& fields);
