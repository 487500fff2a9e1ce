#include "irtool/protocols.h"

bool FrameFields::operator==(const FrameFields& o) const {
    return protocol == o.protocol && extended == o.extended && repeat == o.repeat &&
           bits == o.bits && address == o.address && command == o.command && extra == o.extra &&
           toggle == o.toggle && vendor == o.vendor;
}

std::string protocol_name(const FrameFields& f) {
    switch (f.protocol) {
        case Protocol::nec: return "NEC";
        case Protocol::samsung: return "Samsung";
        case Protocol::jvc: return "JVC";
        case Protocol::sony: return "Sony SIRC";
        case Protocol::rc5: return "RC5";
        case Protocol::rc6: return "RC6 mode 0";
        case Protocol::panasonic: return f.vendor == 0x2002 ? "Panasonic" : "Kaseikyo";
    }
    return "?";
}

std::string variant_name(const FrameFields& f) {
    if (f.repeat) return "repeat";
    switch (f.protocol) {
        case Protocol::sony: return std::to_string(f.bits) + "-bit";
        case Protocol::panasonic: return "48-bit";
        case Protocol::jvc:
        case Protocol::rc6: return "standard";
        default: return f.extended ? "extended" : "standard";
    }
}

uint32_t nominal_carrier_hz(Protocol protocol) {
    switch (protocol) {
        case Protocol::sony: return 40000;
        case Protocol::rc5:
        case Protocol::rc6: return 36000;
        case Protocol::panasonic: return 36700;
        default: return 38000;
    }
}

uint32_t nominal_frame_period_us(Protocol protocol) {
    switch (protocol) {
        case Protocol::nec: return 108000;
        case Protocol::samsung: return 108000;
        case Protocol::jvc: return 60000;
        case Protocol::sony: return 45000;
        case Protocol::rc5: return 113778;
        case Protocol::rc6: return 106667;
        case Protocol::panasonic: return 130000;
    }
    return 100000;
}

std::vector<FieldValue> frame_field_values(const FrameFields& f) {
    if (f.repeat) return {};
    const int address_digits = f.extended && f.protocol != Protocol::rc5 ? 4 : 2;
    switch (f.protocol) {
        case Protocol::nec:
        case Protocol::samsung:
            return {{"address", f.address, address_digits}, {"command", f.command, 2}};
        case Protocol::jvc:
        case Protocol::rc6: {
            std::vector<FieldValue> values{{"address", f.address, 2}, {"command", f.command, 2}};
            if (f.protocol == Protocol::rc6) values.push_back({"toggle", uint32_t(f.toggle), 0});
            return values;
        }
        case Protocol::sony: {
            std::vector<FieldValue> values{{"address", f.address, 2}, {"command", f.command, 2}};
            if (f.bits == 20) values.push_back({"extended", f.extra, 2});
            return values;
        }
        case Protocol::rc5:
            return {{"address", f.address, 2},
                    {"command", f.command, 2},
                    {"toggle", uint32_t(f.toggle), 0}};
        case Protocol::panasonic:
            return {{"vendor", f.vendor, 4}, {"address", f.address, 3}, {"command", f.command, 2}};
    }
    return {};
}
