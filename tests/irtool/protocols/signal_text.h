// Signals as text for the protocol tests: "+9000 -4500 +560 ..." (a mark
// with +, a space with -, microseconds), so that a failing comparison shows
// the signal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::vector<uint32_t> runs_of(const std::string& text);
std::string text_of(const std::vector<uint32_t>& runs);

// The runs of one frame of `argument` as make takes it (nec:0x04:0x08,
// rc6_mce:0x800f040c).
std::string made(const std::string& argument);

// What identification finds in `text`: each frame's summary and kernel
// scancode, "; " between frames; "none" when it finds none.
std::string identified(const std::string& text);
