#include "irtool/irp/environment.h"

#include <cstring>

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
    std::memset(slots_, 0, count_ * sizeof(Slot));
}

Environment& Environment::operator=(const Environment& other) {
    irp_ = other.irp_;
    count_ = other.count_;
    depth_ = 0;
    std::memcpy(slots_, other.slots_, count_ * sizeof(Slot));
    return *this;
}

bool Environment::value_of(int name, int64_t& value) {
    if (known(name)) {
        value = slots_[size_t(name)].value;
        return true;
    }
    const Definition* d = irp_->definition(name);
    if (d == nullptr || depth_ >= MAX_DEFINITION_DEPTH) return false;
    ++depth_;
    const bool ok = irp_->pool.evaluate(d->node, *this, value);
    --depth_;
    return ok;
}

}  // namespace irp
