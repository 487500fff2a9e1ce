// The Linux kernel's names for the frames of our protocols: a protocol name
// and one scancode, as its decoders report them, ir-keytable's keymaps list
// them and ir-ctl -S sends them.
//   nec     address << 8 | command
//   necx    first address byte sent << 16 | second byte << 8 | command; the
//           kernel reads Samsung frames as necx too
//   jvc     address << 8 | command
//   sony12, sony15, sony20
//           address << 16 | extended bits << 8 | command
//   rc5     address << 8 | command (64 and above: the extended commands)
//   rc6_0   address << 8 | command
// NEC repeat frames and Panasonic (Kaseikyo) frames have none.
#pragma once

#include <cstdint>
#include <string>

#include "irtool/protocols.h"

// The kernel protocol names make takes with a scancode.
extern const char* const KERNEL_PROTOCOL_NAMES;

struct KernelScancode {
    const char* protocol = "";  // "nec", "necx", "jvc", "sony12", ..., "rc6_0"
    uint32_t scancode = 0;
};

// False when the kernel has no scancode for the frame.
bool kernel_scancode(const FrameFields& fields, KernelScancode& out);

// "nec:0x408"; empty when the frame has no scancode.
std::string kernel_scancode_text(const FrameFields& fields);

// The frame of `scancode` in the kernel's `protocol` (lower case). False,
// with `why`, when the name is no kernel protocol of ours or the scancode has
// bits outside its layout; a necx scancode whose second address byte is the
// complement of the first is the standard frame's, which the kernel reports
// as nec, and is refused with the nec scancode named.
bool frame_of_kernel_scancode(const std::string& protocol, uint32_t scancode, FrameFields& fields,
                              std::string& why);
