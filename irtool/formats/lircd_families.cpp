#include "irtool/formats/lircd_families.h"

#include "irtool/protocols/protocol_database.h"
#include "irtool/protocols/scancodes.h"

namespace lircd_families {

namespace {

using Parameters = std::vector<std::pair<std::string, uint64_t>>;

// What each protocol of the database known here takes: its parameters and
// their widths in bits, the optional ones marked with a default.
struct Parameter {
    const char* name;
    int bits;
};

bool check_parameters(const CodeReading& r, std::initializer_list<Parameter> wanted,
                      std::string& why) {
    for (const Parameter& p : wanted) {
        const uint64_t value = r.get(p.name);
        if (value >> p.bits != 0) {
            why = r.protocol + " " + p.name + "=" + std::to_string(value) + " does not fit its " +
                  std::to_string(p.bits) + " bits";
            return false;
        }
    }
    for (const auto& [name, value] : r.parameters) {
        bool known = false;
        for (const Parameter& p : wanted) known = known || name == p.name;
        if (!known) {
            why = r.protocol + " has no parameter " + name;
            return false;
        }
    }
    return true;
}

bool missing(const CodeReading& r, std::initializer_list<const char*> required, std::string& why) {
    for (const char* name : required) {
        if (!r.has(name)) {
            why = r.protocol + " needs " + name;
            return true;
        }
    }
    return false;
}

}  // namespace

bool fields_of_reading(const CodeReading& r, Fields& f, uint32_t& carrier_hz, std::string& why) {
    f = Fields{};
    carrier_hz = 0;
    const std::string& p = r.protocol;
    const uint64_t d = r.get("D"), s = r.get("S"), fn = r.get("F");
    f.toggle = int(r.get("T"));
    if (p.compare(0, 7, KERNEL_READING_PREFIX) == 0) {
        // The frame make sends for the scancode.
        FrameRequest request;
        if (!frame_of_kernel_scancode(protocol_database(), p.substr(7), r.get("scancode"), request,
                                      why)) {
            return false;
        }
        CodeReading named;
        named.protocol = request.protocol->entry.name;
        for (const irp::NamedValue& v : request.parameters) {
            named.parameters.push_back({v.name, uint64_t(v.value)});
        }
        return fields_of_reading(named, f, carrier_hz, why);
    }
    if (p == "NEC1" || p == "NEC2" || p == "NEC" || p == "Pioneer") {
        if (missing(r, {"D", "F"}, why) ||
            !check_parameters(r, {{"D", 8}, {"S", 8}, {"F", 8}}, why)) {
            return false;
        }
        const uint64_t second = r.get("S", 255 - d);
        f.protocol = Family::nec;
        f.extended = second != 255 - d;
        f.address = uint32_t(f.extended ? d | second << 8 : d);
        f.command = uint32_t(fn);
        if (p == "Pioneer") carrier_hz = PIONEER_CARRIER_HZ;
        return true;
    }
    if (p == "NEC1-f16" || p == "NEC2-f16" || p == "NEC-f16") {
        if (missing(r, {"D", "F"}, why) ||
            !check_parameters(r, {{"D", 8}, {"S", 8}, {"F", 8}, {"E", 8}}, why)) {
            return false;
        }
        f.protocol = Family::nec;
        f.bits = 32;
        f.address = uint32_t(d | r.get("S", 255 - d) << 8);
        f.command = uint32_t(fn | r.get("E", 255 - fn) << 8);
        return true;
    }
    if (p == "NECx2" || p == "NECx1") {
        if (missing(r, {"D", "F"}, why) ||
            !check_parameters(r, {{"D", 8}, {"S", 8}, {"F", 8}}, why)) {
            return false;
        }
        const uint64_t second = r.get("S", d);
        f.protocol = Family::samsung;
        f.extended = second != d;
        f.address = uint32_t(f.extended ? d | second << 8 : d);
        f.command = uint32_t(fn);
        return true;
    }
    if (p == "JVC") {
        if (missing(r, {"D", "F"}, why) || !check_parameters(r, {{"D", 8}, {"F", 8}}, why)) {
            return false;
        }
        f.protocol = Family::jvc;
        f.address = uint32_t(d);
        f.command = uint32_t(fn);
        return true;
    }
    if (p == "Sony12" || p == "Sony15" || p == "Sony20") {
        const int bits = p == "Sony12" ? 12 : p == "Sony15" ? 15 : 20;
        const int address_bits = bits == 15 ? 8 : 5;
        if (missing(r, {"D", "F"}, why) ||
            !check_parameters(r, {{"D", address_bits}, {"S", bits == 20 ? 8 : 0}, {"F", 7}}, why)) {
            return false;
        }
        f.protocol = Family::sony;
        f.bits = bits;
        f.address = uint32_t(d);
        f.extra = uint32_t(s);
        f.command = uint32_t(fn);
        return true;
    }
    if (p == "RC5-7F") {
        // The second start bit is D's sixth bit inverted; D's other five
        // and F's seven follow the toggle: Streamzap's frame, told apart.
        if (missing(r, {"D", "F"}, why) ||
            !check_parameters(r, {{"D", 6}, {"F", 7}, {"T", 1}}, why)) {
            return false;
        }
        f.protocol = Family::rc5;
        f.bits = 15;
        f.address = uint32_t((d & 31) << 1 | (fn >> 6));
        f.command = uint32_t(fn & 63);
        f.extra = uint32_t(((d >> 5) & 1) ^ 1);
        return true;
    }
    if (p == "RC5" || p == "RC5x" || p == "StreamZap") {
        const bool x = p == "RC5x", sz = p == "StreamZap";
        if (missing(r, {"D", "F"}, why) ||
            !check_parameters(r, {{"D", sz ? 6 : 5}, {"S", x ? 7 : 0}, {"F", x ? 6 : 7}, {"T", 1}},
                              why)) {
            return false;
        }
        if (x && !r.has("S")) {
            why = "RC5x needs S";
            return false;
        }
        f.protocol = Family::rc5;
        f.bits = x ? 20 : sz ? 15 : 0;
        f.address = uint32_t(d);
        f.command = uint32_t(x ? s : sz ? fn & 0x3F : fn);
        f.extra = uint32_t(x ? fn : sz ? (fn >> 6) ^ 1 : 0);
        f.extended = !x && !sz && fn >= 64;
        return true;
    }
    if (p == "RC6") {
        if (missing(r, {"D", "F"}, why) ||
            !check_parameters(r, {{"D", 8}, {"F", 8}, {"T", 1}}, why)) {
            return false;
        }
        f.protocol = Family::rc6;
        f.address = uint32_t(d);
        f.command = uint32_t(fn);
        return true;
    }
    if (p == "RC6-6-20" || p == "Replay" || p == "MCE" || p == "RC6-M-32") {
        f.protocol = Family::rc6;
        if (p == "RC6-6-20") {
            if (missing(r, {"D", "S", "F"}, why) ||
                !check_parameters(r, {{"D", 8}, {"S", 4}, {"F", 8}, {"T", 1}}, why)) {
                return false;
            }
            const uint64_t data = d << 12 | s << 8 | fn;
            f.bits = 20;
            f.address = uint32_t(data >> 16);
            f.command = uint32_t(data & 0xFFFF);
        } else if (p == "Replay") {
            if (missing(r, {"D", "S", "F"}, why) ||
                !check_parameters(r, {{"D", 8}, {"S", 8}, {"F", 8}, {"T", 1}}, why)) {
                return false;
            }
            f.bits = 24;
            f.address = uint32_t(d);
            f.command = uint32_t(s << 8 | fn);
        } else if (p == "MCE") {
            if (missing(r, {"D", "S", "F"}, why) ||
                !check_parameters(r, {{"D", 7}, {"S", 8}, {"F", 8}, {"T", 1}}, why)) {
                return false;
            }
            f.bits = 32;
            f.address = uint32_t(0x8000 | s);
            f.command = uint32_t(d << 8 | fn);
        } else {
            if (missing(r, {"OEM1", "OEM2", "D", "F"}, why) ||
                !check_parameters(
                    r, {{"M", 3}, {"OEM1", 8}, {"OEM2", 8}, {"D", 8}, {"F", 8}, {"T", 1}}, why)) {
                return false;
            }
            if (r.get("M", 6) != 6) {
                why = "RC6-M-32 of mode " + std::to_string(r.get("M")) + ": mode 6 alone is known";
                return false;
            }
            f.bits = 32;
            f.address = uint32_t(r.get("OEM1") << 8 | r.get("OEM2"));
            f.command = uint32_t(d << 8 | fn);
            if (f.address == MCE_VENDOR) {
                why = "RC6-M-32 of OEM 0x800F is MCE";
                return false;
            }
        }
        return true;
    }
    if (p == "Panasonic" || p == "JVC-48" || p == "Denon-K") {
        f.protocol = Family::panasonic;
        if (p == "Denon-K") {
            if (missing(r, {"D", "S", "F"}, why) ||
                !check_parameters(r, {{"D", 4}, {"S", 4}, {"F", 12}}, why)) {
                return false;
            }
            f.vendor = DENON_VENDOR;
            f.address = uint32_t(d | s << 4 | (fn & 0xF) << 8);
            f.command = uint32_t(fn >> 4);
            return true;
        }
        if (missing(r, {"D", "S", "F"}, why) ||
            !check_parameters(r, {{"D", 8}, {"S", 8}, {"F", 8}}, why)) {
            return false;
        }
        f.vendor = p == "Panasonic" ? PANASONIC_VENDOR : JVC_VENDOR;
        if ((d & 0xF) != vendor_parity(f.vendor)) {
            why = p + " D=" + std::to_string(d) +
                  ": its low 4 bits are not the vendor's parity, which today's Kaseikyo frames "
                  "send there";
            return false;
        }
        f.address = uint32_t(d >> 4 | s << 4);
        f.command = uint32_t(fn);
        return true;
    }
    if (p == "Aiwa" || p == "Aiwa2") {
        if (missing(r, {"D", "S", "F"}, why) ||
            !check_parameters(r, {{"D", 8}, {"S", 5}, {"F", 8}}, why)) {
            return false;
        }
        f.protocol = Family::sanyo;
        f.address = uint32_t(d | s << 8);
        f.command = uint32_t(fn);
        return true;
    }
    if (p == "Sharp") {
        if (missing(r, {"D", "F"}, why) || !check_parameters(r, {{"D", 5}, {"F", 8}}, why)) {
            return false;
        }
        f.protocol = Family::sharp;
        f.address = uint32_t(d);
        f.command = uint32_t(fn);
        return true;
    }
    if (p == "Nokia12" || p == "Nokia" || p == "Nokia32") {
        f.protocol = Family::rcmm;
        if (p == "Nokia12") {
            if (missing(r, {"D", "F"}, why) || !check_parameters(r, {{"D", 4}, {"F", 8}}, why)) {
                return false;
            }
            f.bits = 12;
            f.command = uint32_t(d << 8 | fn);
        } else if (p == "Nokia") {
            if (missing(r, {"D", "S", "F"}, why) ||
                !check_parameters(r, {{"D", 8}, {"S", 8}, {"F", 8}}, why)) {
                return false;
            }
            f.bits = 24;
            f.command = uint32_t(d << 16 | s << 8 | fn);
        } else {
            if (missing(r, {"D", "S", "F"}, why) ||
                !check_parameters(r, {{"D", 8}, {"S", 8}, {"T", 1}, {"X", 7}, {"F", 8}}, why)) {
                return false;
            }
            const uint32_t data =
                uint32_t(d << 24 | s << 16 | r.get("T") << 15 | r.get("X") << 8 | fn);
            f.bits = 32;
            f.command = rcmm_toggles(data) ? data & ~RCMM_TOGGLE : data;
            f.toggle = rcmm_toggles(data) ? int(r.get("T")) : 0;
        }
        return true;
    }
    if (p == "iMON") {
        if (missing(r, {"F"}, why) || !check_parameters(r, {{"F", 31}}, why)) return false;
        f.protocol = Family::imon;
        f.command = uint32_t(fn);
        return true;
    }
    if (p.compare(0, 8, FLIPPER_READING_PREFIX) == 0) {
        why = "the Flipper's " + p.substr(8) + " with these fields is no protocol known here";
        return false;
    }
    why = "no lircd.conf layout of " + p + " here";
    return false;
}

}  // namespace lircd_families
