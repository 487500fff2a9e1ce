#include "irtool/protocols/nec_like.h"

#include "irtool/protocols/hex.h"

uint32_t NecBytes::word() const {
    return uint32_t(byte[0]) | uint32_t(byte[1]) << 8 | uint32_t(byte[2]) << 16 |
           uint32_t(byte[3]) << 24;
}

NecBytes NecBytes::of(uint64_t data) {
    return {{uint8_t(data), uint8_t(data >> 8), uint8_t(data >> 16), uint8_t(data >> 24)}};
}

NecBytes nec_like_bytes(const FrameFields& f) {
    NecBytes b{};
    b.byte[0] = uint8_t(f.address);
    const bool wide = f.extended || f.bits == 32;
    if (wide) {
        b.byte[1] = uint8_t(f.address >> 8);
    } else {
        b.byte[1] = f.protocol == Protocol::nec ? uint8_t(~b.byte[0]) : b.byte[0];
    }
    b.byte[2] = uint8_t(f.command);
    b.byte[3] = f.bits == 32 ? uint8_t(f.command >> 8) : uint8_t(~b.byte[2]);
    return b;
}

FrameFields nec_like_fields(Protocol protocol, const NecBytes& b) {
    FrameFields f;
    f.protocol = protocol;
    if (!b.command_checked()) {
        f.bits = 32;
        f.address = uint32_t(b.byte[0]) | uint32_t(b.byte[1]) << 8;
        f.command = uint32_t(b.byte[2]) | uint32_t(b.byte[3]) << 8;
        return f;
    }
    f.command = b.byte[2];
    const uint8_t standard_second = protocol == Protocol::nec ? uint8_t(~b.byte[0]) : b.byte[0];
    f.extended = b.byte[1] != standard_second;
    f.address = f.extended ? uint32_t(b.byte[0]) | uint32_t(b.byte[1]) << 8 : b.byte[0];
    return f;
}

bool nec_like_scancode(const NecBytes& b, KernelScancode& out) {
    if (!b.command_checked()) {
        out = {"nec32", uint32_t(b.byte[1]) << 24 | uint32_t(b.byte[0]) << 16 |
                            uint32_t(b.byte[3]) << 8 | b.byte[2]};
    } else if (uint8_t(b.byte[0] ^ b.byte[1]) == 0xFF) {
        out = {"nec", uint32_t(b.byte[0]) << 8 | b.byte[2]};
    } else {
        out = {"necx", uint32_t(b.byte[0]) << 16 | uint32_t(b.byte[1]) << 8 | b.byte[2]};
    }
    return true;
}

bool nec_like_from_scancode(const KernelForm& form, uint32_t scancode, Protocol protocol,
                            FrameFields& f, std::string& why) {
    const std::string name = form.name;
    NecBytes b{};
    if (name == "nec") {
        b = {{uint8_t(scancode >> 8), uint8_t(~(scancode >> 8)), uint8_t(scancode),
              uint8_t(~scancode)}};
    } else if (name == "necx") {
        b = {{uint8_t(scancode >> 16), uint8_t(scancode >> 8), uint8_t(scancode),
              uint8_t(~scancode)}};
    } else {
        b = {{uint8_t(scancode >> 16), uint8_t(scancode >> 24), uint8_t(scancode),
              uint8_t(scancode >> 8)}};
    }
    KernelScancode reported;
    nec_like_scancode(b, reported);
    if (name != reported.protocol) {
        why = "scancode " + lower_hex(scancode) + " is the " +
              (std::string(reported.protocol) == "nec" ? "standard" : reported.protocol) +
              " frame's: " + reported.protocol + ":" + lower_hex(reported.scancode);
        return false;
    }
    f = nec_like_fields(Protocol::nec, b);
    f.protocol = protocol;
    return true;
}

bool nec_like_form_check(const FrameFields& f, const std::vector<std::string>& parts,
                         const char* standard_name, std::string& why) {
    if (!f.extended) return true;
    const uint32_t low = f.address & 0xFF;
    const uint32_t high = f.address >> 8;
    const uint32_t standard_high = f.protocol == Protocol::nec ? (~low & 0xFF) : low;
    if (high != standard_high) return true;
    // An address whose high byte is what the standard frame sends there is
    // the standard frame, and is read back as one.
    why = "address " + parts[1] + " is the standard frame's: " + standard_name + ":" +
          upper_hex(low) + ":" + parts[2];
    return false;
}
