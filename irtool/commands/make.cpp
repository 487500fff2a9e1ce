// make: one frame of a protocol, from its fields or its kernel scancode.
#include "irtool/commands/files.h"
#include "irtool/commands/paragraphs.h"
#include "irtool/commands/write_result.h"
#include "irtool/protocols/encoders.h"
#include "irtool/protocols/frame_argument.h"

namespace {

std::string make_paragraph() {
    std::vector<std::string> forms;
    for (const ProtocolFamily* family : protocol_table()) {
        for (const ProtocolForm& form : family->forms) {
            forms.push_back(std::string(form.name) +
                            (form.fourth != nullptr
                                 ? std::string(" (with an optional :") + form.fourth + ")"
                                 : ""));
        }
    }
    return filled("make",
                  "writes one frame of a protocol at its carrier (default: as a text sample file "
                  "that quivox -text plays); PROTOCOL is one of " +
                      listed(forms, " or ") + "; or one of the kernel's protocols " +
                      kernel_protocol_names() +
                      " with a scancode as its decoders, keymaps and ir-ctl -S give it "
                      "(nec:0x408); numbers decimal or 0x hexadecimal");
}

bool check_make(const Arguments& a, std::string& error) {
    if (a.files.size() > 1) {
        error = "make builds one frame at a time";
        return false;
    }
    return true;
}

// A frame argument that is no frame is a usage error too, said as one.
int run_make(const Arguments& a, const Console& console) {
    FrameFields fields;
    std::string why;
    if (!parse_frame_argument(a.files.front(), fields, why)) {
        std::fprintf(console.err, "quivox-ir: %s (see quivox-ir --help)\n", why.c_str());
        return 2;
    }
    return write_result(a, encode_signal({fields}), recording_time(console), a.output, console);
}

}  // namespace

extern const Command MAKE_COMMAND = {
    "make",
    "make PROTOCOL:ADDRESS:COMMAND | KERNEL-PROTOCOL:SCANCODE\n"
    "[--to FORMAT] [--speed N] [--name NAME] [-o OUT]",
    make_paragraph,
    "make needs PROTOCOL:ADDRESS:COMMAND or PROTOCOL:SCANCODE",
    check_make,
    run_make,
};
