// The remote-control protocols the tool knows, their nominal timings, and
// what one frame of each carries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class Protocol { nec, samsung, jvc, sony, rc5, rc6, panasonic };

// What one frame carries. Which members count depends on the protocol:
//   nec        address 8 bits (16 when extended), command 8 bits; or a repeat frame
//   samsung    address 8 bits sent twice (16 when extended), command 8 bits
//   jvc        address 8 bits, command 8 bits; or a repeat frame without header
//   sony       `bits` 12, 15 or 20; command 7 bits; address 5, 8 or 5 bits;
//              `extended` the 8 extended bits of a 20-bit frame
//   rc5        address 5 bits, command 7 bits (64 and above are the extended
//              commands, sent with the second start bit cleared), toggle
//   rc6        mode 0: address 8 bits, command 8 bits, toggle
//   panasonic  vendor 16 bits (0x2002 for Panasonic), address 12 bits, command 8 bits
struct FrameFields {
    Protocol protocol = Protocol::nec;
    bool extended = false;  // nec, samsung: a 16-bit address; rc5: command >= 64
    bool repeat = false;    // nec, jvc: the repeat frame
    int bits = 0;           // sony: 12, 15 or 20
    uint32_t address = 0;
    uint32_t command = 0;
    uint32_t extra = 0;  // sony 20-bit: the extended bits
    int toggle = 0;      // rc5, rc6
    uint16_t vendor = 0x2002;

    bool operator==(const FrameFields& other) const;
};

// "NEC", "Samsung", "JVC", "Sony SIRC", "RC5", "RC6 mode 0", "Panasonic"
// (or "Kaseikyo" for another vendor).
std::string protocol_name(const FrameFields& fields);
// "standard", "extended", "repeat", "12-bit", "15-bit", "20-bit", "48-bit".
std::string variant_name(const FrameFields& fields);
// The carrier a remote of this protocol sends, in hertz.
uint32_t nominal_carrier_hz(Protocol protocol);
// The usual time from the start of one frame to the start of the next, in
// microseconds, for a remote that keeps its button pressed.
uint32_t nominal_frame_period_us(Protocol protocol);

// One named field of a frame, as the reports print it.
struct FieldValue {
    const char* name;  // "address", "command", "toggle", "extended", "vendor"
    uint32_t value;
    int hex_digits;  // 0: print in decimal
};
std::vector<FieldValue> frame_field_values(const FrameFields& fields);
