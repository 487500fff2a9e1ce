#include "irtool/protocols/scancodes.h"

#include "irtool/irp/kernel_scancode.h"
#include "irtool/protocols/hex.h"

namespace {

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return text;
}

int bits_of(uint64_t max) {
    int bits = 0;
    while (bits < 64 && (max >> bits) != 0) ++bits;
    return bits;
}

// The bits a layout may set: every parameter at none and at all of its bits,
// the others at none.
uint64_t layout_mask(const irp::Protocol& p, const irp::KernelLayout& layout) {
    irp::KernelLayout any = layout;
    any.condition = -1;
    std::vector<irp::NamedValue> values;
    for (const irp::Parameter& param : p.plan.irp.parameters) {
        values.push_back({p.plan.irp.pool.name(param.name), 0});
    }
    uint64_t mask = 0, code = 0;
    if (irp::scancode_of(any, values, code)) mask |= code;
    for (irp::NamedValue& v : values) {
        const irp::Parameter* param = p.plan.irp.parameter(p.plan.irp.pool.find_name(v.name));
        v.value = int64_t(irp::low_mask(bits_of(param->max)));
        if (irp::scancode_of(any, values, code)) mask |= code;
        v.value = 0;
    }
    return mask;
}

// "D:0..255,S:0..255,F:0..255".
std::string ranges(const irp::Protocol& p) {
    std::string text;
    for (const irp::Parameter& param : p.plan.irp.parameters) {
        text += (text.empty() ? "" : ",") + p.plan.irp.pool.name(param.name) + ":" +
                std::to_string(param.min) + ".." + std::to_string(param.max);
    }
    return text;
}

bool has_line(const irp::Protocol& p, const std::string& name) {
    for (const irp::KernelLayout& k : p.kernel) {
        if (k.protocol == name) return true;
    }
    return false;
}

}  // namespace

bool kernel_scancode(const irp::Protocol& protocol, const std::vector<irp::NamedValue>& parameters,
                     KernelScancode& out) {
    for (const irp::KernelLayout& k : protocol.kernel) {
        uint64_t code = 0;
        if (!irp::scancode_of(k, parameters, code)) continue;
        out = {k.protocol, code};
        return true;
    }
    return false;
}

std::string kernel_scancode_text(const KernelScancode& code) {
    return code.protocol + ":" + lower_hex(code.scancode);
}

std::vector<std::string> kernel_protocol_names(const irp::Database& database) {
    std::vector<std::string> names;
    for (size_t i = 0; i < database.size(); ++i) {
        for (const irp::KernelLayout& k : database.protocol(i).kernel) {
            bool seen = false;
            for (const std::string& n : names) seen = seen || n == k.protocol;
            if (!seen) names.push_back(k.protocol);
        }
    }
    return names;
}

bool frame_of_kernel_scancode(const irp::Database& database, const std::string& given,
                              uint64_t scancode, FrameRequest& out, std::string& why) {
    const std::string name = lower(given);
    const irp::Protocol* p = database.find(name);
    if (p == nullptr || !has_line(*p, name)) {
        p = nullptr;
        for (size_t i = 0; i < database.size() && p == nullptr; ++i) {
            if (has_line(database.protocol(i), name)) p = &database.protocol(i);
        }
    }
    if (p == nullptr) {
        std::string names;
        for (const std::string& n : kernel_protocol_names(database)) {
            names += (names.empty() ? "" : ", ") + n;
        }
        why = "unknown kernel protocol '" + given + "': " + names;
        return false;
    }
    uint64_t mask = 0;
    for (const irp::KernelLayout& k : p->kernel) {
        if (k.protocol == name) mask |= layout_mask(*p, k);
    }
    if ((scancode & ~mask) != 0) {
        why = "scancode " + lower_hex(scancode) + " has bits outside " + lower_hex(mask) +
              ", the scancodes of " + name;
        return false;
    }
    // A line of the name that gives the scancode, and is the line that
    // holds for the parameters it gives; else what the kernel would report
    // of the frame that the parameters make.
    for (bool with_condition : {true, false}) {
        for (const irp::KernelLayout& k : p->kernel) {
            if (k.protocol != name) continue;
            irp::KernelLayout layout = k;
            if (!with_condition) layout.condition = -1;
            std::vector<irp::NamedValue> parameters;
            if (!irp::parameters_of(layout, p->plan, scancode, parameters)) continue;
            KernelScancode reported;
            if (!kernel_scancode(*p, parameters, reported)) continue;
            if (reported.protocol == name && reported.scancode == scancode) {
                out.protocol = p;
                out.parameters = parameters;
                return true;
            }
            why = "scancode " + lower_hex(scancode) + " is the " + reported.protocol +
                  " frame's: " + kernel_scancode_text(reported);
            return false;
        }
    }
    why = "scancode " + lower_hex(scancode) + " is no frame of " + p->entry.name +
          ", whose parameters are " + ranges(*p);
    return false;
}
