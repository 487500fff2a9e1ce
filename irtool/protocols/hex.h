// Numbers as the messages and scancodes of the protocols write them.
#pragma once

#include <cstdint>
#include <string>

// "0x1F".
std::string upper_hex(uint32_t value);
// "0x1f", as the kernel's scancodes are written.
std::string lower_hex(uint64_t value);
