#include "irtool/formats/readings.h"

#include "irtool/irp/renderer.h"
#include "irtool/protocols/identify.h"
#include "irtool/protocols/protocol_database.h"
#include "irtool/protocols/scancodes.h"

// Rendering, reading and kernel scancodes go through the protocol file
// (irtool/protocols/); what LIRC's lircd.conf makes of a protocol is
// written out family by family in lircd_families.cpp and
// lircd_layouts.cpp.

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
    for (const irp::NamedValue& p : reading.parameters)
        r.parameters.push_back({p.name, uint64_t(p.value)});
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
    if (!irp::complete_parameters(request.protocol->plan, request.parameters, env, why))
        return false;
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
