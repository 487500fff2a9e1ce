#include "irtool/protocols/scancodes.h"

#include <cstdio>

#include "irtool/protocols/hex.h"

bool kernel_scancode(const FrameFields& f, KernelScancode& out) {
    return family_of(f.protocol).kernel_scancode(f, out);
}

std::string kernel_scancode_text(const FrameFields& fields) {
    KernelScancode code;
    if (!kernel_scancode(fields, code)) return "";
    return std::string(code.protocol) + ":" + lower_hex(code.scancode);
}

bool frame_of_kernel_scancode(const std::string& protocol, uint32_t scancode, FrameFields& f,
                              std::string& why) {
    for (const ProtocolFamily* family : protocol_table()) {
        for (const KernelForm& form : family->kernel_forms) {
            if (protocol != form.name) continue;
            if ((scancode & ~form.mask) != 0) {
                why = "scancode " + lower_hex(scancode) + " has bits outside " +
                      lower_hex(form.mask) + ", the scancodes of " + form.name;
                return false;
            }
            f = FrameFields{};
            f.protocol = family->protocol;
            return family->from_scancode(form, scancode, f, why);
        }
    }
    why = "unknown kernel protocol '" + protocol + "': " + kernel_protocol_names();
    return false;
}
