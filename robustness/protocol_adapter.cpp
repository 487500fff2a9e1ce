#include "robustness/protocol_adapter.h"

#include "irtool/encoders.h"
#include "irtool/identify.h"

namespace {

uint32_t bits(Random& random, int count) {
    return static_cast<uint32_t>(random.below(1ull << count));
}

FrameFields of(Protocol protocol) {
    FrameFields f;
    f.protocol = protocol;
    return f;
}

// Each row draws the fields of a frame as the decoders report them, so that
// a clean rendering reads back as the same frame.
struct Row {
    const char* name;
    FrameFields (*draw)(Random&);
};

const std::vector<Row>& rows() {
    static const std::vector<Row> table{
        {"NEC",
         [](Random& r) {
             FrameFields f = of(Protocol::nec);
             f.address = bits(r, 8);
             f.command = bits(r, 8);
             return f;
         }},
        {"NEC extended",
         [](Random& r) {
             FrameFields f = of(Protocol::nec);
             f.extended = true;
             do f.address = bits(r, 16);  // a second byte that is no complement
             while ((f.address >> 8) == (~f.address & 0xFF));
             f.command = bits(r, 8);
             return f;
         }},
        {"NEC 32-bit",
         [](Random& r) {
             FrameFields f = of(Protocol::nec);
             f.bits = 32;
             f.address = bits(r, 16);
             do f.command = bits(r, 16);  // a fourth byte that is no complement
             while ((f.command >> 8) == (~f.command & 0xFF));
             return f;
         }},
        {"Samsung",
         [](Random& r) {
             FrameFields f = of(Protocol::samsung);
             f.address = bits(r, 8);
             f.command = bits(r, 8);
             return f;
         }},
        {"Samsung extended",
         [](Random& r) {
             FrameFields f = of(Protocol::samsung);
             f.extended = true;
             do f.address = bits(r, 16);  // a second byte that is no copy
             while ((f.address >> 8) == (f.address & 0xFF));
             f.command = bits(r, 8);
             return f;
         }},
        {"JVC",
         [](Random& r) {
             FrameFields f = of(Protocol::jvc);
             f.address = bits(r, 8);
             f.command = bits(r, 8);
             return f;
         }},
        {"Sony SIRC 12-bit",
         [](Random& r) {
             FrameFields f = of(Protocol::sony);
             f.bits = 12;
             f.address = bits(r, 5);
             f.command = bits(r, 7);
             return f;
         }},
        {"Sony SIRC 15-bit",
         [](Random& r) {
             FrameFields f = of(Protocol::sony);
             f.bits = 15;
             f.address = bits(r, 8);
             f.command = bits(r, 7);
             return f;
         }},
        {"Sony SIRC 20-bit",
         [](Random& r) {
             FrameFields f = of(Protocol::sony);
             f.bits = 20;
             f.address = bits(r, 5);
             f.command = bits(r, 7);
             f.extra = bits(r, 8);
             return f;
         }},
        {"RC5",
         [](Random& r) {
             FrameFields f = of(Protocol::rc5);
             f.address = bits(r, 5);
             f.command = bits(r, 7);
             f.extended = f.command >= 64;
             f.toggle = int(bits(r, 1));
             return f;
         }},
        {"RC5x",
         [](Random& r) {
             FrameFields f = of(Protocol::rc5);
             f.bits = 20;
             f.address = bits(r, 5);
             f.command = bits(r, 7);
             f.extended = f.command >= 64;
             f.extra = bits(r, 6);
             f.toggle = int(bits(r, 1));
             return f;
         }},
        {"RC5 Streamzap",
         [](Random& r) {
             FrameFields f = of(Protocol::rc5);
             f.bits = 15;
             f.address = bits(r, 6);
             f.command = bits(r, 6);
             f.extra = bits(r, 1);
             f.toggle = int(bits(r, 1));
             return f;
         }},
        {"RC6 mode 0",
         [](Random& r) {
             FrameFields f = of(Protocol::rc6);
             f.address = bits(r, 8);
             f.command = bits(r, 8);
             f.toggle = int(bits(r, 1));
             return f;
         }},
        {"RC6 mode 6A 20-bit",
         [](Random& r) {
             FrameFields f = of(Protocol::rc6);
             f.bits = 20;
             f.address = bits(r, 4);
             f.command = bits(r, 16);
             return f;
         }},
        {"RC6 mode 6A 24-bit",
         [](Random& r) {
             FrameFields f = of(Protocol::rc6);
             f.bits = 24;
             f.address = bits(r, 8);
             f.command = bits(r, 16);
             return f;
         }},
        {"RC6 mode 6A 32-bit",
         [](Random& r) {
             FrameFields f = of(Protocol::rc6);
             f.bits = 32;
             do f.address = bits(r, 16);  // not the MCE vendor
             while (f.address == 0x800F);
             f.command = bits(r, 16);
             return f;
         }},
        {"RC6 MCE",
         [](Random& r) {
             FrameFields f = of(Protocol::rc6);
             f.bits = 32;
             f.address = 0x800F;
             f.command = bits(r, 15);
             f.toggle = int(bits(r, 1));
             return f;
         }},
        {"Panasonic",
         [](Random& r) {
             FrameFields f = of(Protocol::panasonic);
             f.address = bits(r, 12);
             f.command = bits(r, 8);
             return f;
         }},
        {"Kaseikyo",
         [](Random& r) {
             FrameFields f = of(Protocol::panasonic);
             do f.vendor = static_cast<uint16_t>(bits(r, 16));
             while (f.vendor == 0x2002);
             f.address = bits(r, 12);
             f.command = bits(r, 8);
             return f;
         }},
        {"Sanyo",
         [](Random& r) {
             FrameFields f = of(Protocol::sanyo);
             f.address = bits(r, 13);
             f.command = bits(r, 8);
             return f;
         }},
        {"Sharp",
         [](Random& r) {
             FrameFields f = of(Protocol::sharp);
             f.address = bits(r, 5);
             f.command = bits(r, 8);
             return f;
         }},
        {"RC-MM 12-bit",
         [](Random& r) {
             FrameFields f = of(Protocol::rcmm);
             f.bits = 12;
             f.command = bits(r, 12);
             return f;
         }},
        {"RC-MM 24-bit",
         [](Random& r) {
             FrameFields f = of(Protocol::rcmm);
             f.bits = 24;
             f.command = bits(r, 24);
             return f;
         }},
        {"RC-MM 32-bit",
         [](Random& r) {
             FrameFields f = of(Protocol::rcmm);
             f.bits = 32;
             f.command = bits(r, 32);
             // Unless bits 18 and 19 are both set, bit 15 is the toggle.
             if ((f.command & 0xC0000) != 0xC0000) {
                 f.toggle = int((f.command >> 15) & 1);
                 f.command &= ~0x8000u;
             }
             return f;
         }},
        {"iMON",
         [](Random& r) {
             FrameFields f = of(Protocol::imon);
             do f.command = bits(r, 31);  // all ones is the header alone
             while (f.command == 0x7FFFFFFF);
             return f;
         }},
    };
    return table;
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
        FrameFields repeat = of(Protocol::nec);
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

Frame random_frame(size_t row, Random& random) { return frame_of(rows().at(row).draw(random)); }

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
