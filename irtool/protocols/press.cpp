#include "irtool/protocols/press.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "irtool/irp/renderer.h"

namespace {

// Appends `part` (mark first) to `signal`. A part that ends without a gap
// runs into the next one's first mark, as flashes one after another do.
void append(std::vector<uint32_t>& signal, const std::vector<uint32_t>& part) {
    size_t from = 0;
    if (!part.empty() && signal.size() % 2 == 1) {
        const uint64_t joined = uint64_t(signal.back()) + part[from++];
        signal.back() = uint32_t(std::min<uint64_t>(joined, UINT32_MAX));
    }
    signal.insert(signal.end(), part.begin() + from, part.end());
}

}  // namespace

bool render_press(const FrameRequest& request, int repeats, IrSignal& out, std::string& why) {
    const irp::Protocol& p = *request.protocol;
    if (p.entry.decode_only) {
        why =
            p.entry.name + " is a form for reading signals only (decode-only in the protocol file)";
        return false;
    }
    irp::Rendering r;
    if (!irp::render(p.plan, request.parameters, r, why)) return false;
    if (repeats < 0) repeats = r.intro.empty() ? 1 : 0;
    if (repeats > 0 && r.repeat.empty()) {
        why = p.entry.name + " has no repeat part: --repeat needs a protocol that repeats";
        return false;
    }
    out = IrSignal{};
    out.carrier_hz = uint32_t(std::lround(r.carrier_hz));
    append(out.durations_us, r.intro);
    for (int n = 0; n < repeats; ++n) append(out.durations_us, r.repeat);
    append(out.durations_us, r.ending);
    // The signal ends with its last mark; what follows is silence anyway.
    if (!out.durations_us.empty() && out.durations_us.size() % 2 == 0) out.durations_us.pop_back();
    if (out.durations_us.empty()) {
        why = p.entry.name + " sends nothing before its repeats: give --repeat 1 or more";
        return false;
    }
    // A press of one or two marks is read as no frame, unless the
    // protocol's frames are all that short: make sends none either (PCTV's
    // all ones).
    const size_t marks = (out.durations_us.size() + 1) / 2;
    if (marks < 3 && int(marks) < p.decodable.most_first_marks) {
        why = p.entry.name + " sends " + (marks == 1 ? "one mark" : "two marks") +
              " for these parameters, which no reading takes for a frame";
        return false;
    }
    return true;
}
