#include "irtool/formats/lircd_families.h"
#include "irtool/formats/readings.h"
#include "irtool/irp/expression.h"

using namespace lircd_families;

namespace {

uint64_t all_bits(int bits) { return bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1; }

// A pulse-distance frame sent least significant bit first: header,
// `bits` bits and a trailing mark, the value its bits in the order sent.
LircLayout pulse_distance(const char* protocol, uint32_t carrier_hz, LircPair header, uint32_t mark,
                          uint32_t zero_space, uint32_t one_space, int bits, int device_bits,
                          uint32_t gap_us) {
    LircLayout l;
    l.protocol = protocol;
    l.carrier_hz = carrier_hz;
    l.header = header;
    l.zero = {mark, zero_space};
    l.one = {mark, one_space};
    l.ptrail_us = mark;
    l.bits = bits;
    l.device_bits = device_bits;
    l.gap_us = gap_us;
    l.const_length = true;
    return l;
}

// RC6's frames: the leader, start bit 1, 3 mode bits, the double-length
// trailer (the toggle in mode 0) and the data bits. LIRC counts an RC6 bit
// 1 when it is dark first: its number of a frame is the frame's bits
// inverted.
void rc6_layout(const Fields& f, uint32_t data, int data_bits, LircLayout& l, uint64_t& value) {
    l.coding = LircCoding::rc6;
    l.carrier_hz = 36000;
    l.header = {2666, 889};
    l.zero = {444, 444};
    l.one = {444, 444};
    l.gap_us = 106667;
    l.const_length = true;
    l.bits = 5 + data_bits;
    const int trailer = data_bits;  // the trailer's bit, counted from the least significant
    l.rc6_mask = uint64_t(1) << trailer;
    const uint64_t mode = f.bits == 0 ? 0 : 6;
    const uint64_t word = uint64_t(1) << (l.bits - 1) | mode << (trailer + 1) |
                          uint64_t(f.bits == 0 ? f.toggle & 1 : 0) << trailer | data;
    value = word ^ all_bits(l.bits);
}

}  // namespace

bool lirc_code_of(const CodeReading& reading, LircLayout& l, uint64_t& value, std::string& why) {
    Fields f;
    uint32_t carrier_hz = 0;
    if (!fields_of_reading(reading, f, carrier_hz, why)) return false;
    l = LircLayout{};
    const std::string& name = reading.protocol;
    const uint64_t a = f.address, c = f.command;
    switch (f.protocol) {
        case Family::nec:
        case Family::samsung: {
            const bool samsung = f.protocol == Family::samsung;
            const uint64_t b0 = a & 0xFF;
            const uint64_t b1 = f.extended || f.bits == 32 ? (a >> 8) & 0xFF
                                : samsung                  ? b0
                                                           : ~b0 & 0xFF;
            const uint64_t b2 = c & 0xFF, b3 = f.bits == 32 ? (c >> 8) & 0xFF : ~c & 0xFF;
            l = pulse_distance(name.c_str(), carrier_hz != 0 ? carrier_hz : 38000,
                               samsung ? LircPair{4500, 4500} : LircPair{9000, 4500}, 560, 560,
                               1690, 32, 16, 108000);
            if (name == "NEC1" || name == "NEC1-f16") l.repeat = {9000, 2250};
            value = irp::reverse_bits(b0 | b1 << 8 | b2 << 16 | b3 << 24, 32);
            return true;
        }
        case Family::jvc:
            l = pulse_distance(name.c_str(), 38000, {8400, 4200}, 525, 525, 1575, 16, 8, 60000);
            value = irp::reverse_bits((a & 0xFF) | (c & 0xFF) << 8, 16);
            return true;
        case Family::sanyo: {
            l = pulse_distance(name.c_str(), 38000, {9000, 4500}, 560, 560, 1690, 42, 26, 108000);
            const uint64_t address = a & 0x1FFF, command = c & 0xFF;
            value = irp::reverse_bits(
                address | (~address & 0x1FFF) << 13 | command << 26 | (~command & 0xFF) << 34, 42);
            return true;
        }
        case Family::panasonic: {
            l = pulse_distance(name.c_str(), 36700, {3456, 1728}, 432, 432, 1296, 48, 24, 130000);
            const uint64_t b2 = vendor_parity(f.vendor) | (a & 0xF) << 4, b3 = (a >> 4) & 0xFF,
                           b4 = c & 0xFF;
            value = irp::reverse_bits(
                uint64_t(f.vendor) | b2 << 16 | b3 << 24 | b4 << 32 | (b2 ^ b3 ^ b4) << 40, 48);
            return true;
        }
        case Family::sony: {
            // Pulse width: the mark tells the bit, and the last bit's space
            // is the gap's.
            const int bits = f.bits == 15 || f.bits == 20 ? f.bits : 12;
            l.protocol = name;
            l.carrier_hz = 40000;
            l.header = {2400, 600};
            l.zero = {600, 600};
            l.one = {1200, 600};
            l.bits = bits;
            l.gap_us = 45000;
            l.const_length = true;
            value = irp::reverse_bits((c & 0x7F) | (a & (bits == 15 ? 0xFF : 0x1F)) << 7 |
                                          (bits == 20 ? (f.extra & 0xFF) << 12 : 0),
                                      bits);
            return true;
        }
        case Family::rc5: {
            if (f.bits == 20) {
                why = "RC5x pauses within its frame, which lircd.conf cannot describe";
                return false;
            }
            l.protocol = name;
            l.coding = LircCoding::rc5;
            l.carrier_hz = 36000;
            l.plead_us = 889;  // the first start bit's mark; its dark half is the gap's
            l.zero = {889, 889};
            l.one = {889, 889};
            l.gap_us = 113778;
            l.const_length = true;
            const uint64_t toggle = uint64_t(f.toggle & 1);
            if (f.bits == 15) {
                // Streamzap: the second start bit, the toggle, 6 address and 6 command bits.
                l.bits = 14;
                l.device_bits = 8;
                l.toggle_bit_mask = uint64_t(1) << 12;
                value = uint64_t(f.extra & 1) << 13 | toggle << 12 | (a & 0x3F) << 6 | (c & 0x3F);
            } else {
                // The field bit (the second start bit, cleared for commands
                // from 64 on), the toggle, 5 address and 6 command bits.
                l.bits = 13;
                l.device_bits = 7;
                l.toggle_bit_mask = uint64_t(1) << 11;
                value = (((c >> 6) & 1) ^ 1) << 12 | toggle << 11 | (a & 0x1F) << 6 | (c & 0x3F);
            }
            return true;
        }
        case Family::rc6: {
            l.protocol = name;
            if (f.bits == 0) {
                rc6_layout(f, uint32_t((a & 0xFF) << 8 | (c & 0xFF)), 16, l, value);
                l.device_bits = 13;
                l.toggle_bit_mask = l.rc6_mask;
                return true;
            }
            const int data_bits = f.bits;
            const bool mce = f.bits == 32 && a == MCE_VENDOR;
            uint64_t data = (a & all_bits(data_bits - 16)) << 16 | (c & 0xFFFF);
            if (mce && f.toggle) data |= 0x8000;
            rc6_layout(f, uint32_t(data), data_bits, l, value);
            l.device_bits = 5 + data_bits - 16;
            if (mce) l.toggle_bit_mask = 0x8000;
            return true;
        }
        case Family::rcmm: {
            l.protocol = name;
            l.coding = LircCoding::rcmm;
            l.carrier_hz = 36000;
            l.header = {417, 278};
            l.zero = {167, 278};
            l.one = {167, 444};
            l.two = {167, 611};
            l.three = {167, 778};
            l.ptrail_us = 167;
            l.gap_us = 28000;
            l.const_length = true;
            l.bits = f.bits == 24 || f.bits == 32 ? f.bits : 12;
            l.eps_percent = 2;  // RC-MM's spaces are 167 us apart
            uint64_t data = c & all_bits(l.bits);
            if (l.bits == 32 && rcmm_toggles(uint32_t(data))) {
                l.toggle_bit_mask = RCMM_TOGGLE;
                if (f.toggle) data |= RCMM_TOGGLE;
            }
            value = data;
            return true;
        }
        case Family::sharp:
            why =
                "Sharp sends each code twice, the second time with its command inverted, "
                "which one lircd.conf code cannot describe";
            return false;
        case Family::imon:
            why = "iMON's check units are not bits of a lircd.conf code";
            return false;
    }
    why = name + " has no lircd.conf layout";
    return false;
}
