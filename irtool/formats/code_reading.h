// A code given as a protocol and its parameters rather than as marks and
// spaces: the protocol database's name (irtool/protocols/protocols.irp:
// "NEC1", "RC5", "Sony12", "Panasonic") with each parameter by its name
// there ("D", "S", "F", "T"); or a kernel protocol and scancode
// ("kernel:necx" with "scancode"), as keymaps hold them; or a protocol of
// the database's none, kept as its file gave it ("flipper:NEC42ext" with
// "address" and "command").
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct CodeReading {
    std::string protocol;  // empty: no reading
    std::vector<std::pair<std::string, uint64_t>> parameters;

    bool empty() const { return protocol.empty(); }
    // The parameter `name`, or `otherwise` when the reading has none.
    uint64_t get(const std::string& name, uint64_t otherwise = 0) const {
        for (const auto& [key, value] : parameters) {
            if (key == name) return value;
        }
        return otherwise;
    }
    bool has(const std::string& name) const {
        for (const auto& parameter : parameters) {
            if (parameter.first == name) return true;
        }
        return false;
    }
    bool operator==(const CodeReading& other) const {
        return protocol == other.protocol && parameters == other.parameters;
    }
    bool operator!=(const CodeReading& other) const { return !(*this == other); }
};

// The readings' kinds of their own: a kernel scancode, and what a Flipper
// file names that the database has no protocol for.
constexpr const char* KERNEL_READING_PREFIX = "kernel:";
constexpr const char* FLIPPER_READING_PREFIX = "flipper:";

// Whether `a` and `b` are the same code: one protocol and the same
// parameters, the toggle T aside (a missing T is 0).
inline bool same_code(const CodeReading& a, const CodeReading& b) {
    if (a.protocol != b.protocol) return false;
    for (const auto* pair : {&a, &b}) {
        const CodeReading& other = pair == &a ? b : a;
        for (const auto& [name, value] : pair->parameters) {
            if (name != "T" && other.get(name, ~value) != value) return false;
        }
    }
    return true;
}
