// The mapping between the Flipper's parsed signals and the protocol
// database's readings; the file itself is flipper.cpp's.
#include <cstdio>

#include "irtool/formats/exchange_text.h"
#include "irtool/formats/flipper.h"
#include "irtool/irp/expression.h"

namespace {

// Each parsed protocol with the widths of its address and command in bits,
// as the Flipper checks them before it sends or keeps a signal.
struct FlipperProtocol {
    const char* name;
    int address_bits;
    int command_bits;
};

const FlipperProtocol FLIPPER_PROTOCOLS[] = {
    {"NEC", 8, 8},       {"NECext", 16, 16}, {"NEC42", 13, 8},  {"NEC42ext", 26, 16},
    {"Samsung32", 8, 8}, {"RC5", 5, 6},      {"RC5X", 5, 7},    {"RC6", 8, 8},
    {"SIRC", 5, 7},      {"SIRC15", 8, 7},   {"SIRC20", 13, 7}, {"Kaseikyo", 26, 10},
    {"RCA", 4, 8},       {"Pioneer", 8, 8},
};

const FlipperProtocol* find_protocol(const std::string& name) {
    for (const FlipperProtocol& p : FLIPPER_PROTOCOLS) {
        if (name == p.name) return &p;
    }
    return nullptr;
}

// The Kaseikyo vendor's parity: the exclusive or of its four nibbles, sent in
// the low nibble of the byte after it.
uint32_t vendor_parity(uint32_t vendor) {
    return ((vendor >> 12) ^ (vendor >> 8) ^ (vendor >> 4) ^ vendor) & 0xF;
}

constexpr uint32_t PANASONIC_VENDOR = 0x2002;
constexpr uint32_t JVC_VENDOR = 0x0103;
constexpr uint32_t DENON_VENDOR = 0x3254;

CodeReading reading_of(const char* protocol,
                       std::vector<std::pair<std::string, uint64_t>> parameters) {
    return CodeReading{protocol, std::move(parameters)};
}

CodeReading flipper_own(const FlipperParsed& parsed) {
    return reading_of((FLIPPER_READING_PREFIX + parsed.protocol).c_str(),
                      {{"address", parsed.address}, {"command", parsed.command}});
}

CodeReading kaseikyo_reading(const FlipperParsed& parsed) {
    const uint32_t a = parsed.address, c = parsed.command;
    const uint32_t vendor = (a >> 8) & 0xFFFF;
    const uint32_t genre1 = (a >> 4) & 0xF, genre2 = a & 0xF, id = a >> 24;
    // The three bytes after the vendor, as sent.
    const uint32_t b2 = vendor_parity(vendor) | genre1 << 4;
    const uint32_t b3 = genre2 | (c & 0xF) << 4;
    const uint32_t b4 = (c >> 4) | id << 6;
    if (vendor == PANASONIC_VENDOR)
        return reading_of("Panasonic", {{"D", b2}, {"S", b3}, {"F", b4}});
    if (vendor == JVC_VENDOR) return reading_of("JVC-48", {{"D", b2}, {"S", b3}, {"F", b4}});
    if (vendor == DENON_VENDOR) {
        return reading_of("Denon-K", {{"D", genre1}, {"S", genre2}, {"F", c | id << 10}});
    }
    return flipper_own(parsed);
}

bool fits(uint64_t value, int bits) { return bits >= 64 || value >> bits == 0; }

}  // namespace

const std::vector<std::string>& flipper_protocol_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const FlipperProtocol& p : FLIPPER_PROTOCOLS) n.push_back(p.name);
        return n;
    }();
    return names;
}

bool flipper_reading(const FlipperParsed& parsed, CodeReading& reading, std::string& why) {
    const FlipperProtocol* protocol = find_protocol(parsed.protocol);
    if (protocol == nullptr) {
        why = "unknown protocol '" + parsed.protocol + "' (the Flipper's are " +
              join_words(flipper_protocol_names(), ", ") + ")";
        return false;
    }
    if (!fits(parsed.address, protocol->address_bits) ||
        !fits(parsed.command, protocol->command_bits)) {
        const bool address = !fits(parsed.address, protocol->address_bits);
        char text[160];
        std::snprintf(text, sizeof text, "%s %s 0x%X is wider than its %d bits", protocol->name,
                      address ? "address" : "command",
                      unsigned(address ? parsed.address : parsed.command),
                      address ? protocol->address_bits : protocol->command_bits);
        why = text;
        return false;
    }
    const std::string& p = parsed.protocol;
    const uint32_t a = parsed.address, c = parsed.command;
    if (p == "NEC") {
        reading = reading_of("NEC1", {{"D", a}, {"S", 255 - a}, {"F", c}});
    } else if (p == "NECext") {
        const bool checked = (c >> 8) == (~c & 0xFF);
        reading =
            checked ? reading_of("NEC1", {{"D", a & 0xFF}, {"S", a >> 8}, {"F", c & 0xFF}})
                    : reading_of("NEC1-f16",
                                 {{"D", a & 0xFF}, {"S", a >> 8}, {"F", c & 0xFF}, {"E", c >> 8}});
    } else if (p == "NEC42") {
        reading = reading_of("Aiwa", {{"D", a & 0xFF}, {"S", a >> 8}, {"F", c}});
    } else if (p == "NEC42ext") {
        const bool checked = (a >> 13) == (~a & 0x1FFF) && (c >> 8) == (~c & 0xFF);
        reading =
            checked ? reading_of("Aiwa", {{"D", a & 0xFF}, {"S", (a >> 8) & 0x1F}, {"F", c & 0xFF}})
                    : flipper_own(parsed);
    } else if (p == "Samsung32") {
        reading = reading_of("NECx2", {{"D", a}, {"S", a}, {"F", c}});
    } else if (p == "RC5" || p == "RC5X") {
        // RC5X is RC5 with the command's bit 6 set (its field bit cleared);
        // the Flipper sends the command's low 6 bits whatever bit 6 says.
        reading = reading_of("RC5", {{"D", a}, {"F", p == "RC5" ? c : (c & 0x3F) | 0x40}});
    } else if (p == "RC6") {
        reading = reading_of("RC6", {{"D", a}, {"F", c}});
    } else if (p == "SIRC") {
        reading = reading_of("Sony12", {{"D", a}, {"F", c}});
    } else if (p == "SIRC15") {
        reading = reading_of("Sony15", {{"D", a}, {"F", c}});
    } else if (p == "SIRC20") {
        reading = reading_of("Sony20", {{"D", a & 0x1F}, {"S", a >> 5}, {"F", c}});
    } else if (p == "Kaseikyo") {
        reading = kaseikyo_reading(parsed);
    } else if (p == "RCA") {
        reading =
            reading_of("RCA", {{"D", irp::reverse_bits(a, 4)}, {"F", irp::reverse_bits(c, 8)}});
    } else {  // Pioneer
        reading = reading_of("Pioneer", {{"D", a}, {"S", 255 - a}, {"F", c}});
    }
    return true;
}

bool flipper_parsed(const CodeReading& reading, FlipperParsed& parsed) {
    const std::string& p = reading.protocol;
    const uint64_t d = reading.get("D"), f = reading.get("F");
    const uint64_t s = reading.get("S", 255 - (d & 0xFF));
    auto set = [&](const char* protocol, uint64_t address, uint64_t command) {
        const FlipperProtocol* known = find_protocol(protocol);
        if (known == nullptr || !fits(address, known->address_bits) ||
            !fits(command, known->command_bits)) {
            return false;
        }
        parsed = FlipperParsed{protocol, uint32_t(address), uint32_t(command)};
        return true;
    };
    if (p.compare(0, 8, FLIPPER_READING_PREFIX) == 0) {
        return set(p.c_str() + 8, reading.get("address"), reading.get("command"));
    }
    if (!fits(d, 16) || !fits(s, 16) || !fits(f, 16)) return false;
    // A recorded NEC frame alone is NEC2's (or NEC's) press as much as
    // NEC1's: the Flipper's NEC sends that frame first too.
    if (p == "NEC1" || p == "NEC2" || p == "NEC") {
        if (!fits(d, 8) || !fits(s, 8) || !fits(f, 8)) return false;
        if (s == 255 - d) return set("NEC", d, f);
        return set("NECext", d | s << 8, f | (~f & 0xFF) << 8);
    }
    if (p == "NEC1-f16" || p == "NEC2-f16" || p == "NEC-f16") {
        const uint64_t e = reading.get("E", 255 - (f & 0xFF));
        if (!fits(d, 8) || !fits(s, 8) || !fits(f, 8) || !fits(e, 8)) return false;
        return set("NECext", d | s << 8, f | e << 8);
    }
    if (p == "Aiwa") return fits(d, 8) && set("NEC42", d | s << 8, f);
    if (p == "NECx2") return s == d && set("Samsung32", d, f);
    if (p == "RC5") return f < 64 ? set("RC5", d, f) : set("RC5X", d, f - 64);
    if (p == "RC6") return set("RC6", d, f);
    if (p == "Sony12") return set("SIRC", d, f);
    if (p == "Sony15") return set("SIRC15", d, f);
    if (p == "Sony20") return fits(d, 5) && set("SIRC20", d | s << 5, f);
    if (p == "Panasonic" || p == "JVC-48") {
        const uint64_t vendor = p == "Panasonic" ? PANASONIC_VENDOR : JVC_VENDOR;
        // The Flipper checks the vendor's parity in the low nibble of D.
        if (!fits(d, 8) || !fits(s, 8) || !fits(f, 8) || (d & 0xF) != vendor_parity(vendor)) {
            return false;
        }
        const uint64_t genre1 = d >> 4, genre2 = s & 0xF, data = (s >> 4) | (f & 0x3F) << 4;
        return set("Kaseikyo", (f >> 6) << 24 | vendor << 8 | genre1 << 4 | genre2, data);
    }
    if (p == "Denon-K") {
        if (!fits(d, 4) || !fits(s, 4) || !fits(f, 12)) return false;
        return set("Kaseikyo", (f >> 10) << 24 | uint64_t(DENON_VENDOR) << 8 | d << 4 | s,
                   f & 0x3FF);
    }
    if (p == "RCA") {
        return fits(d, 4) && fits(f, 8) &&
               set("RCA", uint32_t(irp::reverse_bits(d, 4)), uint32_t(irp::reverse_bits(f, 8)));
    }
    if (p == "Pioneer") return s == 255 - d && set("Pioneer", d, f);
    if (p == "Apple") {
        // NEC's frame of D, S=135, a parity bit C and F's seven bits, and
        // the pair's id: the Flipper's NECext of those four bytes.
        const uint64_t apple = 135, pair = reading.get("PairID"), device = reading.get("D", 238);
        if (!fits(device, 8) || !fits(f, 7) || !fits(pair, 8)) return false;
        const int ones = __builtin_popcountll(device | apple << 8 | f << 16 | pair << 24);
        const uint64_t parity = 1 - ones % 2;
        return set("NECext", device | apple << 8, (parity | f << 1) | pair << 8);
    }
    return false;
}
