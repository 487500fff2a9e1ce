#include "irtool/protocols/protocols.h"

bool FrameFields::operator==(const FrameFields& o) const {
    return protocol == o.protocol && extended == o.extended && repeat == o.repeat &&
           bits == o.bits && address == o.address && command == o.command && extra == o.extra &&
           toggle == o.toggle && vendor == o.vendor;
}

std::string protocol_name(const FrameFields& f) { return family_of(f.protocol).name(f); }

std::string variant_name(const FrameFields& f) { return family_of(f.protocol).variant(f); }

uint32_t nominal_carrier_hz(Protocol protocol) { return family_of(protocol).carrier_hz; }

uint32_t nominal_frame_period_us(Protocol protocol) { return family_of(protocol).frame_period_us; }

std::vector<FieldValue> frame_field_values(const FrameFields& f) {
    return family_of(f.protocol).field_values(f);
}
