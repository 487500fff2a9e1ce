// The table of protocol families: the only list of them. A new family is
// one file in this folder, its declaration and its row here.
#include <stdexcept>

#include "irtool/protocols/protocol.h"
#include "irtool/signal/ir_signal.h"

extern const ProtocolFamily NEC_FAMILY;
extern const ProtocolFamily SAMSUNG_FAMILY;
extern const ProtocolFamily JVC_FAMILY;
extern const ProtocolFamily SONY_FAMILY;
extern const ProtocolFamily RC5_FAMILY;
extern const ProtocolFamily RC6_FAMILY;
extern const ProtocolFamily PANASONIC_FAMILY;
extern const ProtocolFamily SANYO_FAMILY;
extern const ProtocolFamily SHARP_FAMILY;
extern const ProtocolFamily RCMM_FAMILY;
extern const ProtocolFamily IMON_FAMILY;

const std::vector<const ProtocolFamily*>& protocol_table() {
    static const std::vector<const ProtocolFamily*> table{
        &NEC_FAMILY,       &SAMSUNG_FAMILY, &JVC_FAMILY,   &SONY_FAMILY, &RC5_FAMILY,  &RC6_FAMILY,
        &PANASONIC_FAMILY, &SANYO_FAMILY,   &SHARP_FAMILY, &RCMM_FAMILY, &IMON_FAMILY,
    };
    return table;
}

const ProtocolFamily& family_of(Protocol protocol) {
    for (const ProtocolFamily* family : protocol_table()) {
        if (family->protocol == protocol) return *family;
    }
    throw std::logic_error("a protocol without a row in the protocol table");
}

std::string frame_protocol_names() {
    std::string names;
    for (const ProtocolFamily* family : protocol_table()) {
        for (const ProtocolForm& form : family->forms) {
            names += (names.empty() ? "" : ", ") + std::string(form.name);
        }
    }
    return names;
}

std::string kernel_protocol_names() {
    std::string names;
    for (const ProtocolFamily* family : protocol_table()) {
        for (const KernelForm& form : family->kernel_forms) {
            names += (names.empty() ? "" : ", ") + std::string(form.name);
        }
    }
    return names;
}

bool Track::matches(size_t i, uint32_t nominal, uint32_t margin) const {
    return i < d.size() && matches_duration(d[i], nominal, margin);
}

bool Track::ends_at(size_t gap, uint32_t longest_inside) const {
    return gap >= d.size() || d[gap] > upper_match_bound(longest_inside);
}

void Track::span(IdentifiedFrame& frame, size_t first, size_t last) const {
    frame.first_run = first;
    frame.last_run = last;
    frame.start_us = t[first];
    frame.end_us = t[last + 1];
}

bool Track::stop(DecodeStop& at, size_t run, const char* what) {
    at.run = run;
    at.what = what;
    return false;
}
