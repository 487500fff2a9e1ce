// The values of a protocol's names while it is rendered or read: each name's
// value and which of its bits are known (a parameter that a signal gives bit
// by bit), and, for a name with no value, its definition.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "irtool/irp/notation.h"

namespace irp {

// A parameter by its name, as make takes it and info reports it.
struct NamedValue {
    std::string name;
    int64_t value = 0;

    bool operator==(const NamedValue& other) const {
        return name == other.name && value == other.value;
    }
};

// Values by name from a list of parameters, for expressions of another pool
// (kernel layouts, preference conditions).
class NamedValues : public Values {
public:
    NamedValues(const Pool& pool, const std::vector<NamedValue>& values)
        : pool_(pool), values_(values) {}
    bool value_of(int name, int64_t& value) override;

private:
    const Pool& pool_;
    const std::vector<NamedValue>& values_;
};

// As many names as one protocol may have (Fujitsu_Aircon, the most of the
// field's, has about 30): kept in the environment itself, so that saving
// and restoring one while a signal is read costs no allocation.
constexpr size_t MAX_NAMES = 128;

class Environment : public Values {
public:
    explicit Environment(const Irp& irp);
    Environment(const Environment& other) { *this = other; }
    Environment& operator=(const Environment& other);

    // A name's value when all its bits are known, else its definition's
    // value where that can be worked out.
    bool value_of(int name, int64_t& value) override;
    void set(int name, int64_t value) { slots_[size_t(name)] = {value, ~uint64_t(0)}; }
    // Sets the bits of `mask` to those of `bits`.
    void set_bits(int name, uint64_t bits, uint64_t mask) {
        Slot& slot = slots_[size_t(name)];
        slot.value = int64_t((uint64_t(slot.value) & ~mask) | (bits & mask));
        slot.known |= mask;
    }
    void forget(int name) { slots_[size_t(name)] = {0, 0}; }
    // The value and known bits `other` has for `name`.
    void copy_from(const Environment& other, int name) {
        slots_[size_t(name)] = other.slots_[size_t(name)];
    }
    bool known(int name) const { return slots_[size_t(name)].known == ~uint64_t(0); }
    uint64_t known_bits(int name) const { return slots_[size_t(name)].known; }
    int64_t raw(int name) const { return slots_[size_t(name)].value; }

private:
    const Irp* irp_ = nullptr;
    size_t count_ = 0;
    int depth_ = 0;
    // A name's value and known bits side by side: an environment is made
    // and copied for every protocol tried, and one block is the cheapest.
    struct Slot {
        int64_t value;
        uint64_t known;
    };
    Slot slots_[MAX_NAMES];
};

}  // namespace irp
