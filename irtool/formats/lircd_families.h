// What LIRC's lircd.conf makes of a protocol, written out family by
// family and shared by its two files: each reading is first put in its
// family's fields (lircd_families.cpp), and the layouts are built from
// those (lircd_layouts.cpp, readings.h's lirc_code_of).
#pragma once

#include <cstdint>
#include <string>

#include "irtool/formats/code_reading.h"

namespace lircd_families {

// The families of protocols whose frames lircd.conf describes, or that
// are told apart here to say why it does not.
enum class Family { nec, samsung, jvc, sony, rc5, rc6, panasonic, sanyo, sharp, rcmm, imon };

// A frame in its family's fields.
struct Fields {
    Family protocol = Family::nec;
    int bits = 0;  // the family's form: 32 (NEC's 16-bit command), 15, 20, 24 ...; 0 the plain one
    bool extended = false;
    uint32_t address = 0;
    uint32_t command = 0;
    uint32_t extra = 0;   // Sony20's extended byte; RC5x's S; Streamzap's second start bit
    uint16_t vendor = 0;  // Kaseikyo's vendor
    int toggle = 0;
};

constexpr uint32_t PIONEER_CARRIER_HZ = 40000;
constexpr uint16_t PANASONIC_VENDOR = 0x2002;
constexpr uint16_t JVC_VENDOR = 0x0103;
constexpr uint16_t DENON_VENDOR = 0x3254;
constexpr uint32_t MCE_VENDOR = 0x800F;
constexpr uint32_t RCMM_TOGGLE = 0x8000;

inline uint8_t vendor_parity(uint16_t v) { return ((v >> 12) ^ (v >> 8) ^ (v >> 4) ^ v) & 0x0F; }

inline bool rcmm_toggles(uint32_t data) { return (data & 0xC0000) != 0xC0000; }

// The frame of a reading, and the carrier it is sent at where that is not
// its family's (0 otherwise).
bool fields_of_reading(const CodeReading& r, Fields& f, uint32_t& carrier_hz, std::string& why);

}  // namespace lircd_families
