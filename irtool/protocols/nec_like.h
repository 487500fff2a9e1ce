// The bytes of NEC's 32-bit frame, which Samsung sends too: address, its
// complement (Samsung: the address again), command, its complement. What the
// two families share of fields and kernel scancodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "irtool/protocols/protocol.h"

struct NecBytes {
    uint8_t byte[4];  // in the order sent

    uint32_t word() const;  // byte[0] in the low bits, as sent least significant first
    static NecBytes of(uint64_t data);
    bool command_checked() const { return uint8_t(byte[2] ^ byte[3]) == 0xFF; }
};

// The bytes a frame of NEC or Samsung sends.
NecBytes nec_like_bytes(const FrameFields& fields);

// The fields of received bytes: NEC's with a failed command check are a
// 32-bit frame; Samsung's are no frame then (protocol left at nec: the
// caller tests command_checked first).
FrameFields nec_like_fields(Protocol protocol, const NecBytes& bytes);

// The kernel's: nec32 when the command check fails, nec when the address
// check holds, necx otherwise.
bool nec_like_scancode(const NecBytes& bytes, KernelScancode& out);

// The frame of a kernel scancode of nec, necx or nec32, sent as `protocol`.
// A scancode that the kernel would report as another of the three is refused
// with that one named.
bool nec_like_from_scancode(const KernelForm& form, uint32_t scancode, Protocol protocol,
                            FrameFields& fields, std::string& why);

// An extended make form whose address's high byte is what the standard frame
// sends there is the standard frame, and is refused with it named
// (`standard_name`:ADDRESS:COMMAND).
bool nec_like_form_check(const FrameFields& fields, const std::vector<std::string>& parts,
                         const char* standard_name, std::string& why);
