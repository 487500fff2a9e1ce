// The manual page of quivox-ir, docs/quivox-ir.1, for the tests that hold a
// table of the tool against it.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline std::string quivox_ir_manual() {
    std::ifstream in(QUIVOX_IR_MANUAL);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether the manual names `name`, as it is or with its hyphens written \-
// as troff wants them.
inline bool manual_names(const std::string& manual, const std::string& name) {
    std::string escaped;
    for (char c : name) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    return manual.find(name) != std::string::npos || manual.find(escaped) != std::string::npos;
}
