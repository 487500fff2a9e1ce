// make: one press of a protocol's button, from its parameters, its kernel
// scancode or quivox-ir's older PROTOCOL:ADDRESS:COMMAND forms.
#include "irtool/commands/files.h"
#include "irtool/commands/paragraphs.h"
#include "irtool/commands/user_protocols.h"
#include "irtool/commands/write_result.h"
#include "irtool/protocols/frame_argument.h"

namespace {

// The names of the older forms are put in from older_form_names(), so that the usage lists
// whatever forms that function gives.
std::string make_paragraph() {
    return filled("make",
                  "writes one press of a protocol's button at its carrier (default: as a text "
                  "sample file that quivox -text plays): PROTOCOL PARAMETER=VALUE... names a "
                  "protocol of quivox-ir protocols and its parameters by the field's names "
                  "(NEC1 D=4 F=8, RC5 D=1 F=2 T=1 with the toggle); KERNEL-PROTOCOL:SCANCODE a "
                  "kernel protocol and a scancode as its decoders, keymaps and ir-ctl -S give "
                  "it (nec:0x408); PROTOCOL:ADDRESS:COMMAND the older forms " +
                      listed(older_form_names(), " and ") +
                      " (rc5 and rc6 with an optional :toggle, sony20 with optional "
                      ":extended bits); --repeat N holds the button for N repeats; numbers "
                      "decimal or 0x hexadecimal");
}

// A colon in the first argument marks a form that is complete in one word, so a second argument
// could only be another frame: nec:0x408 nec:0x409 is refused. NEC1 D=4 F=8 passes, as its first
// word has no colon and the rest are parameters.
bool check_make(const Arguments& a, std::string& error) {
    if (a.files.size() > 1 && a.files.front().find(':') != std::string::npos) {
        error = "make builds one frame at a time";
        return false;
    }
    return true;
}

// A frame argument that is no frame is a usage error too, said as one.
int run_make(const Arguments& a, const Console& console) {
    // The protocols, with the user's own, are loaded first because the arguments are parsed
    // against them. render_press runs only on a request that parsed; whichever of the two fails
    // leaves its reason in `why`.
    FrameRequest request;
    IrSignal signal;
    std::string why;
    irp::Database protocols;
    load_known_protocols(console.environment, console.err, protocols);
    if (!parse_frame_arguments(protocols, a.files, request, why) ||
        !render_press(request, a.repeat, signal, why)) {
        // Status 2 sets a usage error apart from the status 1 that info and plot return for a file
        // that failed.
        std::fprintf(console.err, "quivox-ir: %s (see quivox-ir --help)\n", why.c_str());
        return 2;
    }
    // From here the exit status is that of the writing. The time is passed along for formats that
    // carry a date, such as the text sample file.
    return write_result(a, signal, recording_time(console), a.output, console);
}

}  // namespace

extern const Command MAKE_COMMAND = {
    "make",
    "make PROTOCOL [PARAMETER=VALUE...] | KERNEL-PROTOCOL:SCANCODE\n"
    "| PROTOCOL:ADDRESS:COMMAND [--repeat N] [--to FORMAT]\n"
    "[--speed N] [--name NAME] [-o OUT]",
    make_paragraph,
    "make needs PROTOCOL PARAMETER=VALUE..., KERNEL-PROTOCOL:SCANCODE or "
    "PROTOCOL:ADDRESS:COMMAND",
    check_make,
    run_make,
};
