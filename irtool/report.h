// What `quivox-ir info` prints for one file: readable lines, or one JSON
// object on one line for scripts.
#pragma once

#include <string>
#include <vector>

#include "irtool/formats/format.h"
#include "irtool/protocols/identify.h"

// "NEC address 0x04, command 0x08", "NEC repeat", "Sony SIRC 20-bit address
// 0x01, command 0x15, extended 0x3C".
std::string frame_summary(const FrameFields& fields);

std::string format_info(const std::string& path, const LoadedSignal& loaded,
                        const std::vector<IdentifiedFrame>& frames);
std::string format_info_json(const std::string& path, const LoadedSignal& loaded,
                             const std::vector<IdentifiedFrame>& frames);

// printf into a string of any length.
std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));

// `text` as a JSON string, quotes included; bytes that are no UTF-8 become
// U+FFFD (see valid_utf8).
std::string json_string(const std::string& text);

// `text` with every byte that does not belong to a well-formed UTF-8
// sequence replaced by U+FFFD: a file name may hold any bytes (Latin-1 from
// an old system), while JSON and the SVG picture must be UTF-8.
std::string valid_utf8(const std::string& text);
