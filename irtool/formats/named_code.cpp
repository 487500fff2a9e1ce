#include "irtool/formats/named_code.h"

#include <limits>

uint64_t ProtocolReading::get(const std::string& name, uint64_t otherwise) const {
    for (const auto& [key, value] : parameters) {
        if (key == name) return value;
    }
    return otherwise;
}

bool ProtocolReading::has(const std::string& name) const {
    for (const auto& parameter : parameters) {
        if (parameter.first == name) return true;
    }
    return false;
}

bool ProtocolReading::operator==(const ProtocolReading& other) const {
    return protocol == other.protocol && parameters == other.parameters;
}

std::vector<uint32_t> join_zero_runs(const std::vector<uint32_t>& durations, size_t& left_out) {
    std::vector<uint32_t> runs;
    runs.reserve(durations.size());
    left_out = 0;
    // Runs alternate, mark first: a run of 0 us makes the runs either side of
    // it, both of the other kind, one; a space before the first mark is dark
    // before the signal.
    bool last_is_mark = false;
    for (size_t i = 0; i < durations.size(); ++i) {
        const uint32_t us = durations[i];
        const bool mark = i % 2 == 0;
        if (us == 0 || (runs.empty() && !mark)) {
            ++left_out;
            continue;
        }
        if (!runs.empty() && mark == last_is_mark) {
            const uint64_t sum = uint64_t(runs.back()) + us;
            runs.back() = sum > std::numeric_limits<uint32_t>::max()
                              ? std::numeric_limits<uint32_t>::max()
                              : static_cast<uint32_t>(sum);
        } else {
            runs.push_back(us);
        }
        last_is_mark = mark;
    }
    return runs;
}

bool has_control_character(std::string_view text) {
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return true;
    }
    return false;
}
