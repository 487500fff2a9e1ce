#include "irtool/formats/readings.h"

#include "irtool/irp/renderer.h"
#include "irtool/protocols/identify.h"
#include "irtool/protocols/protocol_database.h"
#include "irtool/protocols/scancodes.h"

// Rendering, reading and kernel scancodes go through the protocol file
// (irtool/protocols/); what LIRC's lircd.conf makes of a protocol is
// written out here, family by family: each reading is first put in its
// family's fields, and the layouts are built from those.
namespace {

using Parameters = std::vector<std::pair<std::string, uint64_t>>;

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
    uint32_t extra = 0;  // Sony20's extended byte; RC5x's S; Streamzap's second start bit
    uint16_t vendor = 0;  // Kaseikyo's vendor
    int toggle = 0;
};

constexpr uint32_t PIONEER_CARRIER_HZ = 40000;
constexpr uint16_t PANASONIC_VENDOR = 0x2002;
constexpr uint16_t JVC_VENDOR = 0x0103;
constexpr uint16_t DENON_VENDOR = 0x3254;
constexpr uint32_t MCE_VENDOR = 0x800F;
constexpr uint32_t RCMM_TOGGLE = 0x8000;

uint8_t vendor_parity(uint16_t v) { return ((v >> 12) ^ (v >> 8) ^ (v >> 4) ^ v) & 0x0F; }

bool rcmm_toggles(uint32_t data) { return (data & 0xC0000) != 0xC0000; }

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
            why = r.protocol + " " + p.name + "=" + std::to_string(value) +
                  " does not fit its " + std::to_string(p.bits) + " bits";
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

bool missing(const CodeReading& r, std::initializer_list<const char*> required,
             std::string& why) {
    for (const char* name : required) {
        if (!r.has(name)) {
            why = r.protocol + " needs " + name;
            return true;
        }
    }
    return false;
}

// The frame of a reading, and the carrier it is sent at where that is not
// its family's (0 otherwise).
bool fields_of_reading(const CodeReading& r, Fields& f, uint32_t& carrier_hz,
                       std::string& why) {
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
            !check_parameters(r, {{"D", address_bits}, {"S", bits == 20 ? 8 : 0}, {"F", 7}},
                              why)) {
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
            !check_parameters(r,
                              {{"D", sz ? 6 : 5}, {"S", x ? 7 : 0}, {"F", x ? 6 : 7}, {"T", 1}},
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
                  ": its low 4 bits are not the vendor's parity, which today's Kaseikyo frames send there";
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
            const uint32_t data = uint32_t(d << 24 | s << 16 | r.get("T") << 15 |
                                           r.get("X") << 8 | fn);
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

}  // namespace

namespace {

// The protocol of the file a reading names, exactly by its name; null, with
// `why`, for a kernel scancode, a Flipper protocol and a name the file does
// not have.
const irp::Protocol* protocol_of(const CodeReading& reading, std::string& why) {
    const std::string& name = reading.protocol;
    if (name.compare(0, 8, FLIPPER_READING_PREFIX) == 0) {
        why = "the Flipper's " + name.substr(8) + " with these fields is no protocol known here";
        return nullptr;
    }
    const irp::Protocol* protocol = protocol_database().find(name);
    if (protocol == nullptr || protocol->entry.name != name) {
        why = "no protocol " + name + " in quivox-ir protocols";
        return nullptr;
    }
    return protocol;
}

// The reading as a press for the protocol file: the protocol and the
// parameters as given (a kernel scancode's, the frame make sends for it).
bool request_of(const CodeReading& reading, FrameRequest& request, std::string& why) {
    const std::string& name = reading.protocol;
    if (name.compare(0, 7, KERNEL_READING_PREFIX) == 0) {
        return frame_of_kernel_scancode(protocol_database(), name.substr(7),
                                        reading.get("scancode"), request, why);
    }
    request.protocol = protocol_of(reading, why);
    if (request.protocol == nullptr) return false;
    request.parameters.clear();
    for (const auto& [parameter, value] : reading.parameters) {
        request.parameters.push_back({parameter, int64_t(value)});
    }
    return true;
}

CodeReading reading_of(const ProtocolReading& reading) {
    CodeReading r;
    r.protocol = reading.name();
    for (const irp::NamedValue& p : reading.parameters) r.parameters.push_back({p.name, uint64_t(p.value)});
    return r;
}

}  // namespace

bool render_reading(const CodeReading& reading, IrSignal& signal, std::string& why) {
    FrameRequest request;
    if (!request_of(reading, request, why)) return false;
    if (render_press(request, -1, signal, why)) return true;
    why = reading.protocol + ": " + why;
    return false;
}

bool code_frames(const IrSignal& signal, CodeFrames& out, std::string& why) {
    out = CodeFrames{};
    const std::vector<uint32_t>& d = signal.durations_us;
    const std::vector<IdentifiedFrame> frames = identify_frames(signal, false);
    if (frames.empty()) {
        why = "no frame of a known protocol";
        return false;
    }
    size_t next = 0;  // the run the next frame must start at
    for (const IdentifiedFrame& frame : frames) {
        if (frame.first_run != next) {
            why = "runs " + std::to_string(next) + " to " + std::to_string(frame.first_run) +
                  " are no frame's";
            return false;
        }
        next = frame.last_run + 2;
        // A held button's short repeat (NEC's ditto, JVC's frame without
        // its header) is no code of its own.
        if (frame.shown.variant == "repeat") {
            if (out.frames.empty()) {
                why = "a repeat frame first";
                return false;
            }
            ++out.repeat_frames;
            continue;
        }
        const CodeReading reading = reading_of(frame.reading);
        if (out.frames.empty()) {
            out.reading = reading;
        } else if (!same_code(reading, out.reading)) {
            why = "frames of two codes";
            return false;
        } else if (out.repeat_frames > 0) {
            why = "a frame after repeat frames";
            return false;
        }
        out.frames.push_back({frame.first_run, frame.last_run});
    }
    if (next < d.size()) {
        why = "runs from " + std::to_string(next) + " on are no frame's";
        return false;
    }
    return true;
}

bool kernel_scancode_of(const CodeReading& reading, std::string& variant, uint32_t& scancode,
                        std::string& why) {
    FrameRequest request;
    if (!request_of(reading, request, why)) return false;
    irp::Environment env(request.protocol->plan.irp);
    if (!irp::complete_parameters(request.protocol->plan, request.parameters, env, why)) return false;
    std::vector<irp::NamedValue> all;
    for (const irp::Parameter& p : request.protocol->plan.irp.parameters) {
        all.push_back({request.protocol->plan.irp.pool.name(p.name), env.raw(p.name)});
    }
    KernelScancode code;
    if (!kernel_scancode(*request.protocol, all, code)) {
        why = "the kernel has no scancode of " + reading.protocol + " frames";
        return false;
    }
    if (code.scancode > UINT32_MAX) {
        why = "the kernel's scancode of this " + reading.protocol + " frame is wider than 32 bits";
        return false;
    }
    variant = code.protocol;
    scancode = uint32_t(code.scancode);
    return true;
}

namespace {

uint64_t reversed(uint64_t value, int bits) {
    uint64_t r = 0;
    for (int i = 0; i < bits; ++i) r |= ((value >> i) & 1) << (bits - 1 - i);
    return r;
}

uint64_t all_bits(int bits) { return bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1; }

// A pulse-distance frame sent least significant bit first: header,
// `bits` bits and a trailing mark, the value its bits in the order sent.
LircLayout pulse_distance(const char* protocol, uint32_t carrier_hz, LircPair header,
                          uint32_t mark, uint32_t zero_space, uint32_t one_space, int bits,
                          int device_bits, uint32_t gap_us) {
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
void rc6_layout(const Fields& f, uint32_t data, int data_bits, LircLayout& l,
                uint64_t& value) {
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

bool lirc_code_of(const CodeReading& reading, LircLayout& l, uint64_t& value,
                  std::string& why) {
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
                                : samsung              ? b0
                                                       : ~b0 & 0xFF;
            const uint64_t b2 = c & 0xFF, b3 = f.bits == 32 ? (c >> 8) & 0xFF : ~c & 0xFF;
            l = pulse_distance(name.c_str(), carrier_hz != 0 ? carrier_hz : 38000,
                               samsung ? LircPair{4500, 4500} : LircPair{9000, 4500}, 560, 560,
                               1690, 32, 16, 108000);
            if (name == "NEC1" || name == "NEC1-f16") l.repeat = {9000, 2250};
            value = reversed(b0 | b1 << 8 | b2 << 16 | b3 << 24, 32);
            return true;
        }
        case Family::jvc:
            l = pulse_distance(name.c_str(), 38000, {8400, 4200}, 525, 525, 1575, 16, 8, 60000);
            value = reversed((a & 0xFF) | (c & 0xFF) << 8, 16);
            return true;
        case Family::sanyo: {
            l = pulse_distance(name.c_str(), 38000, {9000, 4500}, 560, 560, 1690, 42, 26, 108000);
            const uint64_t address = a & 0x1FFF, command = c & 0xFF;
            value = reversed(address | (~address & 0x1FFF) << 13 | command << 26 |
                                 (~command & 0xFF) << 34,
                             42);
            return true;
        }
        case Family::panasonic: {
            l = pulse_distance(name.c_str(), 36700, {3456, 1728}, 432, 432, 1296, 48, 24, 130000);
            const uint64_t b2 = vendor_parity(f.vendor) | (a & 0xF) << 4, b3 = (a >> 4) & 0xFF,
                           b4 = c & 0xFF;
            value = reversed(uint64_t(f.vendor) | b2 << 16 | b3 << 24 | b4 << 32 |
                                 (b2 ^ b3 ^ b4) << 40,
                             48);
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
            value = reversed((c & 0x7F) | (a & (bits == 15 ? 0xFF : 0x1F)) << 7 |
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
            why = "Sharp sends each code twice, the second time with its command inverted, "
                  "which one lircd.conf code cannot describe";
            return false;
        case Family::imon:
            why = "iMON's check units are not bits of a lircd.conf code";
            return false;
    }
    why = name + " has no lircd.conf layout";
    return false;
}
