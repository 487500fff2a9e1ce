// The Linux kernel's names for frames: a protocol name and one scancode, as
// its decoders report them, ir-keytable's keymaps list them and ir-ctl -S
// sends them. The protocol file's `kernel` lines give them: the first line of
// a protocol whose condition holds for a frame's parameters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "irtool/irp/database.h"
#include "irtool/protocols/press.h"

struct KernelScancode {
    std::string protocol;  // "nec", "rc6_mce", "rc-mm-12"
    uint64_t scancode = 0;
};

// False where the kernel has no name for the frame.
bool kernel_scancode(const irp::Protocol& protocol, const std::vector<irp::NamedValue>& parameters,
                     KernelScancode& out);

// "nec:0x408".
std::string kernel_scancode_text(const KernelScancode& code);

// The kernel's protocol names, each once, in the order of the file.
std::vector<std::string> kernel_protocol_names(const irp::Database& database);

// The frame `make` sends for `scancode` in the kernel's `name` (compared
// without case): the protocol that has `name` as its name or alias, else the
// first with a kernel line of that name, and the parameters whose frame the
// kernel reports as that scancode. False, with `why`, when no protocol has
// the name, the scancode has bits outside its layout, the kernel would
// report the frame under another name or scancode (which is named), or no
// parameters within the protocol's ranges give it.
bool frame_of_kernel_scancode(const irp::Database& database, const std::string& name,
                              uint64_t scancode, FrameRequest& out, std::string& why);
