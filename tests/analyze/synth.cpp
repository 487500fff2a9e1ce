#include "tests/analyze/synth.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace synth {

Builder::Builder(double unit_us, Coding coding, bool msb)
    : unit_(unit_us), coding_(std::move(coding)), msb_(msb) {}

void Builder::push(double signed_us) {
    if (signed_us == 0) return;
    if (!runs_.empty() && (runs_.back() > 0) == (signed_us > 0)) {
        runs_.back() += signed_us;
    } else {
        runs_.push_back(signed_us);
    }
}

Builder& Builder::units(std::initializer_list<double> durations) {
    for (double d : durations) push(d * unit_);
    return *this;
}

Builder& Builder::us(std::initializer_list<double> durations) {
    for (double d : durations) push(d);
    return *this;
}

Builder& Builder::field(uint64_t value, int width) { return field(value, width, coding_); }

Builder& Builder::field(uint64_t value, int width, const Coding& coding) {
    int per_symbol = coding.size() == 4 ? 2 : coding.size() == 16 ? 4 : 1;
    int symbols = width / per_symbol;
    for (int s = 0; s < symbols; ++s) {
        // msb: chunks from the top; lsb: from the bottom, as IRP takes them.
        int shift = msb_ ? (symbols - 1 - s) * per_symbol : s * per_symbol;
        uint64_t chunk = (value >> shift) & ((uint64_t(1) << per_symbol) - 1);
        for (double d : coding[chunk]) push(d * unit_);
    }
    return *this;
}

Builder& Builder::extent(double us) {
    double total = 0;
    for (double r : runs_) total += std::fabs(r);
    double length = total - frame_start_;
    if (us > length) push(-(us - length));
    return *this;
}

Builder& Builder::frame() {
    frame_start_ = 0;
    for (double r : runs_) frame_start_ += std::fabs(r);
    return *this;
}

analyze::Capture Builder::capture(uint32_t carrier_hz, const std::string& name) const {
    analyze::Capture c;
    c.name = name;
    c.carrier_hz = carrier_hz;
    for (double r : runs_) c.durations_us.push_back(uint32_t(std::lround(std::fabs(r))));
    return c;
}

analyze::Duration units(int n, double unit_us) {
    return {n > 0, std::abs(n) * unit_us, std::abs(n)};
}

analyze::Element item(int n, double unit_us) {
    analyze::Element e;
    e.duration = units(n, unit_us);
    return e;
}

analyze::Element bits(int count, int code) {
    analyze::Element e;
    e.kind = analyze::Element::Kind::bits;
    e.bits = count;
    e.code = code;
    return e;
}

analyze::Structure nec_structure() {
    analyze::Structure s;
    s.carrier_hz = 38400;
    s.unit_us = 564;
    s.bit_codes = {{1, {{units(1, 564), units(-1, 564)}, {units(1, 564), units(-3, 564)}}}};
    analyze::Frame data;
    data.elements = {item(16, 564), item(-8, 564), bits(32), item(1, 564)};
    data.ending = analyze::Ending::extent;
    data.ending_us = 108000;
    analyze::Frame ditto;
    ditto.elements = {item(16, 564), item(-4, 564), item(1, 564)};
    ditto.ending = analyze::Ending::extent;
    ditto.ending_us = 108000;
    s.frames = {data, ditto};
    s.repeat = analyze::Repeat::star;
    return s;
}

analyze::Capture scatter(analyze::Capture capture, double skew, double jitter, uint32_t seed) {
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < capture.durations_us.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        double move = (double(state >> 8) / double(1u << 24) * 2 - 1) * jitter;
        double d = capture.durations_us[i] + (i % 2 == 0 ? skew : -skew) + move;
        capture.durations_us[i] = uint32_t(std::lround(std::max(1.0, d)));
    }
    return capture;
}

std::string compare_runs(const std::vector<uint32_t>& expected, const std::vector<double>& actual,
                         double tolerance) {
    size_t n = std::max(expected.size(), actual.size());
    for (size_t i = 0; i < n; ++i) {
        bool same = i < expected.size() && i < actual.size() &&
                    std::fabs(double(expected[i]) - actual[i]) <= tolerance;
        if (same) continue;
        std::ostringstream out;
        out << "runs differ at " << i << " (" << expected.size() << " expected, " << actual.size()
            << " rendered):\n  expected";
        size_t from = i >= 3 ? i - 3 : 0;
        for (size_t k = from; k < std::min(expected.size(), i + 4); ++k) out << ' ' << expected[k];
        out << "\n  rendered";
        for (size_t k = from; k < std::min(actual.size(), i + 4); ++k) out << ' ' << actual[k];
        return out.str();
    }
    return "";
}

}  // namespace synth
