#include "robustness/protocol_adapter.h"

#include "irtool/encoders.h"
#include "irtool/identify.h"

namespace {

uint32_t bits(Random& random, int count) {
    return static_cast<uint32_t>(random.below(1ull << count));
}

// Each row draws the fields of a frame as the decoders report them, so that
// a clean rendering reads back as the same frame: random fields of the
// widths given, then `finish`, which completes them or refuses the draw.
struct Row {
    const char* name;
    Protocol protocol;
    int bits;  // FrameFields::bits
    int address_bits, command_bits, extra_bits;
    bool toggle;
    bool (*finish)(FrameFields&, Random&);
};

bool as_drawn(FrameFields&, Random&) { return true; }

// RC5's commands of 64 and above are the extended ones.
bool extended_from_command(FrameFields& f, Random&) {
    f.extended = f.command >= 64;
    return true;
}

const std::vector<Row>& rows() {
    using P = Protocol;
    static const std::vector<Row> table{
        {"NEC", P::nec, 0, 8, 8, 0, false, as_drawn},
        {"NEC extended", P::nec, 0, 16, 8, 0, false,
         [](FrameFields& f, Random&) {
             f.extended = true;  // a second byte that is no complement
             return (f.address >> 8) != (~f.address & 0xFF);
         }},
        {"NEC 32-bit", P::nec, 32, 16, 16, 0, false,
         [](FrameFields& f, Random&) {  // a fourth byte that is no complement
             return (f.command >> 8) != (~f.command & 0xFF);
         }},
        {"Samsung", P::samsung, 0, 8, 8, 0, false, as_drawn},
        {"Samsung extended", P::samsung, 0, 16, 8, 0, false,
         [](FrameFields& f, Random&) {
             f.extended = true;  // a second byte that is no copy
             return (f.address >> 8) != (f.address & 0xFF);
         }},
        {"JVC", P::jvc, 0, 8, 8, 0, false, as_drawn},
        {"Sony SIRC 12-bit", P::sony, 12, 5, 7, 0, false, as_drawn},
        {"Sony SIRC 15-bit", P::sony, 15, 8, 7, 0, false, as_drawn},
        {"Sony SIRC 20-bit", P::sony, 20, 5, 7, 8, false, as_drawn},
        {"RC5", P::rc5, 0, 5, 7, 0, true, extended_from_command},
        {"RC5x", P::rc5, 20, 5, 7, 6, true, extended_from_command},
        {"RC5 Streamzap", P::rc5, 15, 6, 6, 1, true, as_drawn},
        {"RC6 mode 0", P::rc6, 0, 8, 8, 0, true, as_drawn},
        {"RC6 mode 6A 20-bit", P::rc6, 20, 4, 16, 0, false, as_drawn},
        {"RC6 mode 6A 24-bit", P::rc6, 24, 8, 16, 0, false, as_drawn},
        {"RC6 mode 6A 32-bit", P::rc6, 32, 16, 16, 0, false,
         [](FrameFields& f, Random&) { return f.address != 0x800F; }},  // not the MCE vendor
        {"RC6 MCE", P::rc6, 32, 0, 15, 0, true,
         [](FrameFields& f, Random&) {
             f.address = 0x800F;
             return true;
         }},
        {"Panasonic", P::panasonic, 0, 12, 8, 0, false, as_drawn},
        {"Kaseikyo", P::panasonic, 0, 12, 8, 0, false,
         [](FrameFields& f, Random& r) {
             f.vendor = static_cast<uint16_t>(r.below(1 << 16));
             return f.vendor != 0x2002;
         }},
        {"Sanyo", P::sanyo, 0, 13, 8, 0, false, as_drawn},
        {"Sharp", P::sharp, 0, 5, 8, 0, false, as_drawn},
        {"RC-MM 12-bit", P::rcmm, 12, 0, 12, 0, false, as_drawn},
        {"RC-MM 24-bit", P::rcmm, 24, 0, 24, 0, false, as_drawn},
        {"RC-MM 32-bit", P::rcmm, 32, 0, 32, 0, false,
         [](FrameFields& f, Random&) {
             // Unless bits 18 and 19 are both set, bit 15 is the toggle.
             if ((f.command & 0xC0000) != 0xC0000) {
                 f.toggle = int((f.command >> 15) & 1);
                 f.command &= ~0x8000u;
             }
             return true;
         }},
        {"iMON", P::imon, 0, 0, 31, 0, false,
         [](FrameFields& f, Random&) { return f.command != 0x7FFFFFFF; }},  // the header alone
    };
    return table;
}

FrameFields draw(const Row& row, Random& random) {
    FrameFields f;
    do {
        f = FrameFields{};
        f.protocol = row.protocol;
        f.bits = row.bits;
        f.address = bits(random, row.address_bits);
        f.command = bits(random, row.command_bits);
        f.extra = bits(random, row.extra_bits);
        if (row.toggle) f.toggle = int(bits(random, 1));
    } while (!row.finish(f, random));
    return f;
}

Frame frame_of(const FrameFields& fields) {
    Frame frame;
    const std::string variant = variant_name(fields);
    frame.protocol = protocol_name(fields) + (variant == "standard" ? "" : " " + variant);
    for (const FieldValue& value : frame_field_values(fields)) {
        frame.parameters.emplace_back(value.name, value.value);
    }
    frame.fields = fields;
    return frame;
}

// What the remote sends while its button is held after `first`.
FrameFields repeat_of(const FrameFields& first) {
    if (first.protocol == Protocol::nec) {
        FrameFields repeat;
        repeat.repeat = true;
        return repeat;
    }
    FrameFields repeat = first;
    if (first.protocol == Protocol::jvc) repeat.repeat = true;
    return repeat;
}

std::vector<Frame> frames_of(const std::vector<IdentifiedFrame>& found) {
    std::vector<Frame> frames;
    frames.reserve(found.size());
    for (const IdentifiedFrame& f : found) frames.push_back(frame_of(f.fields));
    return frames;
}

}  // namespace

bool Frame::operator==(const Frame& other) const {
    return protocol == other.protocol && parameters == other.parameters;
}

std::string frame_text(const Frame& frame) {
    std::string text = frame.protocol;
    for (const auto& [name, value] : frame.parameters) {
        text += " " + name + "=" + std::to_string(value);
    }
    return text;
}

const std::vector<std::string>& protocol_rows() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const Row& row : rows()) list.push_back(row.name);
        return list;
    }();
    return names;
}

Frame random_frame(size_t row, Random& random) { return frame_of(draw(rows().at(row), random)); }

Rendering render_press(const Frame& frame, size_t frames) {
    std::vector<FrameFields> sent{frame.fields};
    while (sent.size() < frames) sent.push_back(repeat_of(frame.fields));
    Rendering press;
    const IrSignal signal = encode_signal(sent);
    press.carrier_hz = signal.carrier_hz;
    press.durations_us = signal.durations_us;
    size_t start = 0;
    for (const FrameFields& f : sent) {
        press.frame_starts.push_back(start);
        press.frames.push_back(frame_of(f));
        start += encode_frame(f).size() + 1;  // the frame and the gap after it
    }
    return press;
}

std::vector<Frame> identify(const std::vector<uint32_t>& durations_us, uint32_t carrier_hz) {
    return frames_of(identify_frames(IrSignal{carrier_hz, durations_us}, false));
}

const std::vector<std::string>& readers() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const ProtocolFamily* family : protocol_table()) list.push_back(family->title);
        return list;
    }();
    return names;
}

size_t reader_of(const Frame& frame) {
    const std::vector<const ProtocolFamily*>& table = protocol_table();
    for (size_t n = 0; n < table.size(); ++n) {
        if (table[n]->protocol == frame.fields.protocol) return n;
    }
    return table.size();
}

std::vector<Frame> read_as(size_t reader, const std::vector<uint32_t>& durations_us,
                           uint32_t carrier_hz) {
    // Identification's walk with one family: a frame, then on after it.
    const ProtocolFamily& family = *protocol_table().at(reader);
    const IrSignal signal{carrier_hz, durations_us};
    const Track k{signal.durations_us, run_start_times(signal)};
    std::vector<IdentifiedFrame> found;
    IdentifiedFrame frame;
    size_t i = 0;
    while (i < k.d.size()) {
        DecodeStop stop;
        const IdentifiedFrame* previous = found.empty() ? nullptr : &found.back();
        if (family.decode(k, i, previous, frame, stop)) {
            i = frame.last_run + 2;
            found.push_back(frame);
        } else {
            i += 2;
        }
    }
    return frames_of(found);
}
