// The Linux kernel's names for the frames of our protocols: a protocol name
// and one scancode, as its decoders report them, ir-keytable's keymaps list
// them and ir-ctl -S sends them. Each family's file in irtool/protocols/
// gives its names and layouts; NEC repeat frames and Panasonic (Kaseikyo)
// frames have none.
#pragma once

#include <cstdint>
#include <string>

#include "irtool/protocols/protocols.h"

// False when the kernel has no scancode for the frame.
bool kernel_scancode(const FrameFields& fields, KernelScancode& out);

// "nec:0x408"; empty when the frame has no scancode.
std::string kernel_scancode_text(const FrameFields& fields);

// The frame of `scancode` in the kernel's `protocol` (lower case). False,
// with `why`, when the name is no kernel protocol of ours, the scancode has
// bits outside its layout, or the kernel would report that frame under
// another of its names (a necx scancode whose second address byte is the
// complement of the first is the standard frame's, nec), which is named.
bool frame_of_kernel_scancode(const std::string& protocol, uint32_t scancode, FrameFields& fields,
                              std::string& why);
