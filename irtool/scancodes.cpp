#include "irtool/scancodes.h"

#include <cstdio>

const char* const KERNEL_PROTOCOL_NAMES = "nec, necx, jvc, sony12, sony15, sony20, rc5, rc6_0";

namespace {

// The first and second address bytes of a NEC or Samsung frame as sent.
void address_bytes(const FrameFields& f, uint8_t& first, uint8_t& second) {
    first = static_cast<uint8_t>(f.address);
    if (f.extended) {
        second = static_cast<uint8_t>(f.address >> 8);
    } else {
        second = f.protocol == Protocol::nec ? static_cast<uint8_t>(~first) : first;
    }
}

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", unsigned(value));
    return text;
}

struct Layout {
    const char* name;
    uint32_t mask;  // the bits a scancode of the protocol may have
};

const Layout LAYOUTS[] = {
    {"nec", 0xFFFF},      {"necx", 0xFFFFFF},   {"jvc", 0xFFFF}, {"sony12", 0x1F007F},
    {"sony15", 0xFF007F}, {"sony20", 0x1FFF7F}, {"rc5", 0x1F7F}, {"rc6_0", 0xFFFF},
};

}  // namespace

bool kernel_scancode(const FrameFields& f, KernelScancode& out) {
    if (f.repeat && f.protocol == Protocol::nec) return false;
    switch (f.protocol) {
        case Protocol::nec:
        case Protocol::samsung: {
            uint8_t first = 0, second = 0;
            address_bytes(f, first, second);
            const uint32_t command = f.command & 0xFF;
            if (uint8_t(first ^ second) == 0xFF) {
                out = {"nec", uint32_t(first) << 8 | command};
            } else {
                out = {"necx", uint32_t(first) << 16 | uint32_t(second) << 8 | command};
            }
            return true;
        }
        case Protocol::jvc:
            out = {"jvc", (f.address & 0xFF) << 8 | (f.command & 0xFF)};
            return true;
        case Protocol::sony: {
            const char* name = f.bits == 15 ? "sony15" : f.bits == 20 ? "sony20" : "sony12";
            const uint32_t address = f.address & (f.bits == 15 ? 0xFF : 0x1F);
            const uint32_t extra = f.bits == 20 ? f.extra & 0xFF : 0;
            out = {name, address << 16 | extra << 8 | (f.command & 0x7F)};
            return true;
        }
        case Protocol::rc5:
            out = {"rc5", (f.address & 0x1F) << 8 | (f.command & 0x7F)};
            return true;
        case Protocol::rc6:
            out = {"rc6_0", (f.address & 0xFF) << 8 | (f.command & 0xFF)};
            return true;
        case Protocol::panasonic: return false;
    }
    return false;
}

std::string kernel_scancode_text(const FrameFields& fields) {
    KernelScancode code;
    if (!kernel_scancode(fields, code)) return "";
    return std::string(code.protocol) + ":" + hex(code.scancode);
}

bool frame_of_kernel_scancode(const std::string& protocol, uint32_t scancode, FrameFields& f,
                              std::string& why) {
    const Layout* layout = nullptr;
    for (const Layout& l : LAYOUTS) {
        if (protocol == l.name) layout = &l;
    }
    if (layout == nullptr) {
        why = "unknown kernel protocol '" + protocol + "': " + KERNEL_PROTOCOL_NAMES;
        return false;
    }
    if ((scancode & ~layout->mask) != 0) {
        why = "scancode " + hex(scancode) + " has bits outside " + hex(layout->mask) +
              ", the scancodes of " + layout->name;
        return false;
    }
    f = FrameFields{};
    const uint32_t high = scancode >> 16, middle = (scancode >> 8) & 0xFF, low = scancode & 0xFF;
    if (protocol == "nec" || protocol == "necx") {
        f.protocol = Protocol::nec;
        f.command = low;
        if (protocol == "nec") {
            f.address = middle;
            return true;
        }
        if (uint8_t(high ^ middle) == 0xFF) {
            why = "scancode " + hex(scancode) +
                  " is the standard frame's: nec:" + hex(high << 8 | low);
            return false;
        }
        f.extended = true;
        f.address = middle << 8 | high;  // the first byte sent is the low one
    } else if (protocol == "jvc" || protocol == "rc5" || protocol == "rc6_0") {
        f.protocol = protocol == "jvc"   ? Protocol::jvc
                     : protocol == "rc5" ? Protocol::rc5
                                         : Protocol::rc6;
        f.address = middle;
        f.command = low;
        f.extended = f.protocol == Protocol::rc5 && f.command >= 64;
    } else {
        f.protocol = Protocol::sony;
        f.bits = protocol == "sony12" ? 12 : protocol == "sony15" ? 15 : 20;
        f.address = high;
        f.extra = middle;
        f.command = low;
    }
    return true;
}
