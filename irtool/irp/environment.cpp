#include "irtool/irp/environment.h"

namespace irp {

namespace {

// Definitions that refer to each other deeper than this go round in a circle.
constexpr int MAX_DEFINITION_DEPTH = 32;

}  // namespace

bool NamedValues::value_of(int name, int64_t& value) {
    for (const NamedValue& v : values_) {
        if (v.name == pool_.name(name)) {
            value = v.value;
            return true;
        }
    }
    return false;
}

Environment::Environment(const Irp& irp) : irp_(&irp), count_(irp.pool.names()) {
    for (size_t n = 0; n < count_; ++n) {
        value_[n] = 0;
        known_[n] = 0;
    }
}

Environment& Environment::operator=(const Environment& other) {
    irp_ = other.irp_;
    count_ = other.count_;
    depth_ = 0;
    for (size_t n = 0; n < count_; ++n) {
        value_[n] = other.value_[n];
        known_[n] = other.known_[n];
    }
    return *this;
}

bool Environment::value_of(int name, int64_t& value) {
    if (known(name)) {
        value = value_[size_t(name)];
        return true;
    }
    const Definition* d = irp_->definition(name);
    if (d == nullptr || depth_ >= MAX_DEFINITION_DEPTH) return false;
    ++depth_;
    const bool ok = irp_->pool.evaluate(d->node, *this, value);
    --depth_;
    return ok;
}

void Environment::set(int name, int64_t value) {
    value_[size_t(name)] = value;
    known_[size_t(name)] = ~uint64_t(0);
}

void Environment::set_bits(int name, uint64_t bits, uint64_t mask) {
    const uint64_t old = uint64_t(value_[size_t(name)]);
    value_[size_t(name)] = int64_t((old & ~mask) | (bits & mask));
    known_[size_t(name)] |= mask;
}

void Environment::copy_from(const Environment& other, int name) {
    value_[size_t(name)] = other.value_[size_t(name)];
    known_[size_t(name)] = other.known_[size_t(name)];
}

void Environment::forget(int name) {
    value_[size_t(name)] = 0;
    known_[size_t(name)] = 0;
}

}  // namespace irp
