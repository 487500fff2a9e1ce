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
// `code`, when given, names the code of a remote the report is of.
std::string format_info_json(const std::string& path, const LoadedSignal& loaded,
                             const std::vector<IdentifiedFrame>& frames,
                             const std::string* code = nullptr);
