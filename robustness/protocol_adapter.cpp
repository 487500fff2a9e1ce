#include "robustness/protocol_adapter.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "irtool/irp/renderer.h"
#include "irtool/protocols/identify.h"
#include "irtool/protocols/protocol_database.h"

namespace {

const irp::Protocol& protocol_named(const std::string& name) {
    return *protocol_database().find(name);
}

// The rows: the protocols make renders.
const std::vector<const irp::Protocol*>& rendered() {
    static const std::vector<const irp::Protocol*> list = [] {
        std::vector<const irp::Protocol*> out;
        const irp::Database& db = protocol_database();
        for (size_t n = 0; n < db.size(); ++n) {
            if (!db.protocol(n).entry.decode_only) out.push_back(&db.protocol(n));
        }
        return out;
    }();
    return list;
}

std::vector<irp::NamedValue> drawn(const irp::Protocol& p, Random& random) {
    std::vector<irp::NamedValue> values;
    for (const irp::Parameter& s : p.plan.irp.parameters) {
        const uint64_t span = s.max - s.min;
        const uint64_t value = span == UINT64_MAX ? random.next() : s.min + random.below(span + 1);
        values.push_back({p.plan.irp.pool.name(s.name), int64_t(value)});
    }
    return values;
}

constexpr uint32_t HELD_PAUSE_US = 100000;
constexpr uint32_t SHORTEST_LEADOUT_US = 20000;  // the engine's least lead-out

// Whether a press begins with the repeat part as well as the intro: where
// the intro holds no copy of the repeating stream (NRC17's fixed start frame,
// DirecTV's lead-in), or the protocol is read only with a repeat (X10's), the
// press sends at least one.
bool repeat_first(const irp::Protocol& p, const irp::Rendering& r) {
    return !r.repeat.empty() && (r.intro.empty() || p.decodable.reject_repeatless ||
                                 (p.plan.repeating && p.plan.intro_copies == 0));
}

bool renders(const irp::Protocol& p, const std::vector<irp::NamedValue>& parameters,
             irp::Rendering& r) {
    std::string why;
    if (!irp::render(p.plan, parameters, r, why)) return false;
    size_t runs = r.intro.size() + (repeat_first(p, r) ? r.repeat.size() : 0);
    const size_t marks = (runs + 1) / 2;
    // A first frame of one or two marks is no frame to identification unless
    // the protocol's frames are all that short (make refuses it too).
    return marks > 0 && (marks >= 3 || int(marks) >= p.decodable.most_first_marks);
}

// Appends `part` (mark first): a part that ends without a gap runs into the
// next one's first mark. Returns the run where the part begins.
size_t append(std::vector<uint32_t>& signal, const std::vector<uint32_t>& part) {
    size_t from = 0;
    const size_t start = signal.size() - signal.size() % 2;
    if (!part.empty() && signal.size() % 2 == 1) signal.back() += part[from++];
    signal.insert(signal.end(), part.begin() + long(from), part.end());
    return start;
}

Reading reading_of(const ProtocolReading& r) { return {r.name(), r.parameters}; }

Frame frame_of(const IdentifiedFrame& f) {
    Frame frame{reading_of(f.reading), f.part, {}};
    for (const ProtocolReading& other : f.alternatives) frame.same_runs.push_back(reading_of(other));
    return frame;
}

bool among(const Reading& reading, const std::vector<Reading>& list) {
    return std::find(list.begin(), list.end(), reading) != list.end();
}

}  // namespace

bool same_signal(const Frame& a, const Frame& b) {
    return a.reading == b.reading || among(a.reading, b.same_runs) || among(b.reading, a.same_runs);
}

std::string frame_text(const Frame& frame) {
    std::string text = frame.reading.protocol;
    for (size_t n = 0; n < frame.reading.parameters.size(); ++n) {
        const irp::NamedValue& v = frame.reading.parameters[n];
        text += (n == 0 ? " " : ",") + v.name + "=" + std::to_string(v.value);
    }
    if (frame.part == irp::PartKind::repeat) text += " repeat";
    if (frame.part == irp::PartKind::ending) text += " ending";
    return text;
}

const std::vector<std::string>& protocol_rows() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const irp::Protocol* p : rendered()) list.push_back(p->entry.name);
        return list;
    }();
    return names;
}

Frame random_frame(size_t row, Random& random) {
    const irp::Protocol& p = *rendered().at(row);
    // Parameters drawn until the protocol renders them (a few refuse some
    // values); the last draw stands if none does, and renders as nothing.
    std::vector<irp::NamedValue> given;
    irp::Rendering r;
    for (int tries = 0; tries < 1000; ++tries) {
        given = drawn(p, random);
        if (renders(p, given, r)) break;
    }
    irp::Environment env(p.plan.irp);
    std::string why;
    Frame frame;
    frame.reading.protocol = p.entry.name;
    irp::complete_parameters(p.plan, given, env, why);
    for (const irp::Parameter& s : p.plan.irp.parameters) {
        frame.reading.parameters.push_back({p.plan.irp.pool.name(s.name), env.raw(s.name)});
    }
    frame.part = r.intro.empty() ? irp::PartKind::repeat : irp::PartKind::intro;
    // The readings that identification gives the lone press, and its first
    // copy alone (NEC1's frame without its ditto is NEC's), where one reading
    // explains all of it.
    const Rendering lone = render_press(frame, 1);
    std::vector<uint32_t> first_alone(lone.durations_us.begin(),
                                      lone.durations_us.begin() +
                                          long(lone.frame_starts.size() > 1 ? lone.frame_starts[1] - 1
                                                                            : lone.durations_us.size()));
    for (const std::vector<uint32_t>* runs : {&lone.durations_us, &std::as_const(first_alone)}) {
        const std::vector<IdentifiedFrame> found =
            identify_frames(IrSignal{lone.carrier_hz, *runs}, false);
        const bool whole = !found.empty() && found.front().first_run == 0 &&
                           found.back().last_run + 1 == runs->size() &&
                           found.back().reading_number == 0;
        for (const IdentifiedFrame& f : whole ? found : std::vector<IdentifiedFrame>{}) {
            const Frame copy = frame_of(f);
            for (const Reading& other : copy.same_runs) frame.same_runs.push_back(other);
            frame.same_runs.push_back(copy.reading);
        }
    }
    frame.same_runs.erase(std::remove(frame.same_runs.begin(), frame.same_runs.end(), frame.reading),
                          frame.same_runs.end());
    return frame;
}

Rendering render_press(const Frame& frame, size_t frames) {
    const irp::Protocol& p = protocol_named(frame.reading.protocol);
    irp::Rendering r;
    Rendering press;
    std::string why;
    if (!irp::render(p.plan, frame.reading.parameters, r, why)) return press;
    press.carrier_hz = uint32_t(std::lround(r.carrier_hz));
    auto send = [&](const std::vector<uint32_t>& part, irp::PartKind kind) {
        press.frame_starts.push_back(append(press.durations_us, part));
        Frame copy = frame;
        copy.part = kind;
        press.frames.push_back(copy);
    };
    // The intro, then the repeat part (or the intro again where there is
    // none) until `frames` copies are sent, then the ending.
    if (!r.intro.empty()) send(r.intro, irp::PartKind::intro);
    if (repeat_first(p, r) && press.frames.size() < std::max<size_t>(frames, 2)) {
        send(r.repeat, irp::PartKind::repeat);
    }
    while (press.frames.size() < std::max<size_t>(frames, 1)) {
        if (r.repeat.empty()) {
            // A frame that ends without a lead-out (with its last mark, or
            // a bit's gap) is sent again after a pause, as a remote repeats
            // a button held.
            std::vector<uint32_t>& d = press.durations_us;
            if (d.size() % 2 == 1) d.push_back(HELD_PAUSE_US);
            if (d.back() < SHORTEST_LEADOUT_US) d.back() = HELD_PAUSE_US;
            send(r.intro, irp::PartKind::intro);
        } else {
            send(r.repeat, irp::PartKind::repeat);
        }
    }
    if (!r.ending.empty()) send(r.ending, irp::PartKind::ending);
    if (press.durations_us.size() % 2 == 0 && !press.durations_us.empty()) {
        press.durations_us.pop_back();
    }
    return press;
}

std::vector<Frame> identify(const std::vector<uint32_t>& durations_us, uint32_t carrier_hz) {
    std::vector<Frame> frames;
    for (const IdentifiedFrame& f : identify_frames(IrSignal{carrier_hz, durations_us}, false)) {
        frames.push_back(frame_of(f));
    }
    return frames;
}

const std::vector<std::string>& readers() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        const irp::Database& db = protocol_database();
        for (size_t n = 0; n < db.size(); ++n) list.push_back(db.protocol(n).entry.name);
        return list;
    }();
    return names;
}

size_t reader_of(const Frame& frame) { return protocol_named(frame.reading.protocol).index; }

std::vector<std::vector<Frame>> read_by_each(const std::vector<uint32_t>& durations_us,
                                             uint32_t carrier_hz) {
    const irp::Database& db = protocol_database();
    // The protocols the prefilter leaves at each mark, found once for all.
    std::vector<std::vector<size_t>> candidates((durations_us.size() + 1) / 2);
    for (size_t i = 0; i < durations_us.size(); i += 2) {
        db.candidates(durations_us, carrier_hz, i, candidates[i / 2]);
    }
    std::vector<std::vector<Frame>> found(db.size());
    for (size_t reader = 0; reader < db.size(); ++reader) {
        const irp::Protocol& p = db.protocol(reader);
        size_t i = 0;
        while (i < durations_us.size()) {
            const std::vector<size_t>& here = candidates[i / 2];
            irp::Reading reading;
            if (std::find(here.begin(), here.end(), reader) == here.end() ||
                !irp::decode_at(p.decodable, durations_us, i, nullptr, reading)) {
                i += 2;
                continue;
            }
            for (const irp::PartSpan& span : reading.parts) {
                found[reader].push_back(Frame{{p.entry.name, reading.parameters}, span.kind, {}});
            }
            i = reading.last_run + 2;
        }
    }
    return found;
}
