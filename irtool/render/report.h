// What `quivox-ir info` prints for one file: readable lines, or one JSON
// object on one line for scripts.
#pragma once

#include <string>
#include <vector>

#include "irtool/formats/format.h"
#include "irtool/protocols/identify.h"

// Each frame is named as irtool/protocols/shown.h says ("NEC address 0x04,
// command 0x08", "NEC repeat", "Epson D=1,F=2"), with its kernel scancode
// and the protocol file's reading where the name is not that reading
// ("irp NEC1 D=4,S=251,F=8"). `all`: the other readings of the same runs
// too, under the first frame of each reading.
std::string format_info(const std::string& path, const LoadedSignal& loaded,
                        const std::vector<IdentifiedFrame>& frames, bool all = false);
// `code`, when given, names the code of a remote the report is of.
std::string format_info_json(const std::string& path, const LoadedSignal& loaded,
                             const std::vector<IdentifiedFrame>& frames,
                             const std::string* code = nullptr);
