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

void RunJoiner::add(bool mark, uint32_t us) {
    if (us == 0) {
        ++zero_runs_;
        return;
    }
    if (runs_.empty() && !mark) {
        dark_before_us_ += us;
        return;
    }
    if (!runs_.empty() && mark == last_is_mark_) {
        const uint64_t sum = uint64_t(runs_.back()) + us;
        runs_.back() = sum > std::numeric_limits<uint32_t>::max()
                           ? std::numeric_limits<uint32_t>::max()
                           : static_cast<uint32_t>(sum);
        ++joined_;
        return;
    }
    runs_.push_back(us);
    last_is_mark_ = mark;
}

std::vector<uint32_t> join_zero_runs(const std::vector<uint32_t>& durations, size_t& left_out) {
    RunJoiner joiner;
    size_t dark_runs = 0;
    for (size_t i = 0; i < durations.size(); ++i) {
        const bool mark = i % 2 == 0;
        dark_runs += !mark && durations[i] > 0 && joiner.runs().empty();
        joiner.add(mark, durations[i]);
    }
    left_out = joiner.zero_runs() + dark_runs;
    return std::move(joiner.runs());
}

bool has_control_character(std::string_view text) {
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return true;
    }
    return false;
}
