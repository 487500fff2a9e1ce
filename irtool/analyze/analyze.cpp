/*
 * Turns a set of captured infrared signals into one protocol description. The captures are cleaned
 * and cut into frames, three readers try to explain those frames as bits, and the best reading's
 * largest group of alike captures is merged into a common structure. The payloads read through
 * that structure are then laid out as fields and checksums, and the structure is played against
 * the captured runs to see how well it holds. The steps share one Analysis, which each fills
 * further and the next relies on, so their order is fixed. A result that fails a check on the way
 * is withdrawn, with the reasons tried left in place.
 */
#include "irtool/analyze/analyze.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "irtool/analyze/frames.h"
#include "irtool/analyze/grouping.h"
#include "irtool/analyze/irp_writer.h"
#include "irtool/analyze/reading.h"

namespace analyze {

// Signals that do not fit are skipped, so an index here is not an index into `signals`: with the
// second of three not fitting, entry 1 is the third signal's.
std::vector<std::vector<uint8_t>> Analysis::payloads() const {
    std::vector<std::vector<uint8_t>> all;
    for (const SignalResult& s : signals)
        if (s.fits) all.push_back(s.payload);
    return all;
}

const char* sureness_name(Sureness sureness) {
    switch (sureness) {
        case Sureness::sure: return "sure";
        case Sureness::likely: return "likely";
        case Sureness::unsure: return "unsure";
    }
    // Reached only by a value outside the enumerators, so the result can still be used as a
    // string.
    return "";
}

// Gives three lines of text, or an empty string when nothing was found. The count in the note is
// of signals that fit, not of all captured ones, since a bool adds 0 or 1.
std::string protocol_entry(const std::string& name, const Analysis& a) {
    if (!a.found) return "";
    size_t fitting = 0;
    for (const SignalResult& s : a.signals) fitting += s.fits;
    std::string note =
        "learned from " + std::to_string(fitting) + (fitting == 1 ? " signal" : " signals") + ": " +
        coding_name(a.structure.coding) + ", " + std::to_string(a.structure.payload_bits()) +
        " bits, " + std::to_string(a.layout.checksums.size()) +
        (a.layout.checksums.size() == 1 ? " checksum" : " checksums") + " (" +
        sureness_name(a.sureness) + ")";
    return "protocol " + name + "\n  irp        " + a.irp + "\n  note       " + note + "\n";
}

namespace {

// An empty vector gives 0 rather than a division by zero.
double mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / double(v.size());
}

// Largest minus smallest. One value also gives 0, which looks like perfect agreement, so callers
// check the number of values before they trust a small spread.
double spread(const std::vector<double>& v) {
    if (v.empty()) return 0;
    auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return *hi - *lo;
}

// Replaces a length by a whole number of units when it lies within tolerance of one: with a unit
// of 560, 1700 us becomes 3 units and 1680 us if 20 us is tolerated there. Otherwise units stays
// 0, which marks a duration held in plain microseconds. Some multiple always lies within half a
// unit, so the limit of 256 keeps a tiny unit from claiming long durations.
Duration snap(double us, bool mark, const Timing& t) {
    Duration d{mark, us, 0};
    if (t.unit_us > 0 && std::isfinite(t.unit_us)) {
        int k = nearest_units(us, t.unit_us);
        if (k <= 256 && std::fabs(us - k * t.unit_us) <= t.tolerance(k * t.unit_us)) {
            d.units = k;
            d.us = k * t.unit_us;
        }
    }
    return d;
}

// A frame reading of the analysis: which capture, which of its frames.
struct Instance {
    // Both are positions in the reading, used as r.captures[capture][index]; the raw frames are
    // indexed the same way.
    size_t capture = 0;
    size_t index = 0;
};

// The length a structure frame takes with `bits`: its runs and its ending.
double nominal_length(const Structure& st, const Frame& frame, const std::vector<uint8_t>& bits,
                      double before) {
    size_t bit = 0;
    double length = 0;
    // Runs come signed, so their absolute values are summed.
    for (double run : frame_runs(st, frame, bits, bit)) length += std::fabs(run);
    if (frame.ending == Ending::gap) return length + frame.ending_us;
    // An extent already includes the runs, so it replaces their sum instead of adding to it.
    // Counted from the first frame, it also covers `before`: an extent of 108000 us with 40000 us
    // gone leaves 68000 us. The runs are the lower limit, because a frame cannot be shorter than
    // what it sends.
    if (frame.ending == Ending::extent) {
        double start = frame.extent_from_first ? before : 0;
        return std::max(length, frame.ending_us - start);
    }
    return length;
}

// How frame `f` ends, from the instances measured: a gap where the gaps
// stay alike; an extent where the frame's length does (its runs as the
// structure sends them and the gap as measured, so that each gap renders
// as captured) and the gaps do not; an extent from the first frame where
// only the frames together keep their length (Samsung36's two parts).
// True when a gap and a fixed length explain the instances alike.
bool decide_ending(const Reading& r, const Grouping& g, const Structure& st, Frame& frame, size_t f,
                   const std::vector<Instance>& measured, bool clean, bool is_repeat) {
    std::vector<double> lengths, spans, gaps;
    // Spans are tried only for a later frame that is not the repeated one, and only while every
    // earlier frame ends in a fixed gap.
    bool spans_known = f > 0 && !is_repeat;
    for (size_t k = 0; k < f; ++k)
        if (st.frames[k].ending != Ending::gap) spans_known = false;
    for (const Instance& in : measured) {
        const FrameReading& fr = r.captures[in.capture][in.index];
        // An instance whose gap was not captured says nothing about the ending.
        if (!fr.has_gap) continue;
        size_t bit = 0;
        double nominal = 0;
        for (double run : frame_runs(st, frame, fr.bits, bit)) nominal += std::fabs(run);
        lengths.push_back(nominal + fr.frame.ending_us);
        gaps.push_back(fr.frame.ending_us);
        if (spans_known) {
            // Adds up the earlier frames as the structure sends them, each with the bits of its
            // first instance in the same capture. This needs st.frames to hold frames 0 to f-1
            // with their endings decided, which is why the caller appends a frame only after this
            // call.
            double before = 0;
            const Shape& shape = g.shapes[in.capture];
            for (size_t k = 0; k < f; ++k)
                before += nominal_length(
                    st, st.frames[k], r.captures[in.capture][shape.instances[k][0]].bits, before);
            spans.push_back(before + lengths.back());
        }
    }
    frame.ending = Ending::none;
    frame.ending_us = 0;
    frame.extent_from_first = false;
    if (gaps.empty()) return false;
    // The spread put down to measurement alone: 1.5 us for clean input, otherwise four times the
    // noise but at least 20 us.
    double noise = clean ? 1.5 : std::max(4 * r.timing.noise_us, 20.0);
    frame.ending = Ending::gap;
    frame.ending_us = mean(gaps);
    // The gaps must vary clearly more than the total does. Gaps of 30000 and 40000 us spread by
    // 10000; totals of 108000 and 108050 spread by 50, so with 20 us of noise the limit is 220 and
    // the frame gets an extent of 108025 us, rounded below to 108000 unless the input is clean.
    // Two values are the least that can show a spread.
    if (lengths.size() >= 2 && spread(gaps) > 4 * spread(lengths) + noise) {
        frame.ending = Ending::extent;
        frame.ending_us = mean(lengths);
    } else if (spans.size() >= 2 && spread(gaps) > 4 * spread(spans) + noise) {
        frame.ending = Ending::extent;
        frame.ending_us = mean(spans);
        frame.extent_from_first = true;
    }
    if (!clean) frame.ending_us = std::round(frame.ending_us / 100) * 100;
    // A single length cannot speak against either explanation, and lengths that agree within the
    // noise fit both, so the caller is told that the gap was a choice.
    return frame.ending == Ending::gap && (lengths.size() < 2 || spread(lengths) <= noise);
}

// Takes the median, so one odd capture does not shift the carrier as a mean would. For an even
// count it is the upper of the middle two: 36000 and 38000 give 38000. Captures with carrier 0
// have no say, and 0 comes back when none has one.
uint32_t common_carrier(const std::vector<Capture>& captures, const std::vector<size_t>& members) {
    std::vector<uint32_t> carriers;
    for (size_t c : members)
        if (captures[c].carrier_hz > 0) carriers.push_back(captures[c].carrier_hz);
    if (carriers.empty()) return 0;
    std::sort(carriers.begin(), carriers.end());
    return carriers[carriers.size() / 2];
}

std::string frame_label(size_t f, size_t count) {
    return count == 1 ? "the frame" : "frame " + std::to_string(f + 1);
}

// Bytes of one payload that are the complement of the byte before them.
void single_signal_hints(const Structure& s, const std::vector<uint8_t>& payload, Analysis& a) {
    // Position of the current element in the payload, which runs on through all frames. The
    // payload must hold every bit of the structure, since it is indexed without a check; the
    // caller passes one that fits.
    size_t bit = 0;
    for (const Frame& f : s.frames)
        for (const Element& e : f.elements) {
            if (e.kind != Element::Kind::bits) continue;
            // Bytes are counted from the start of each element, and the first has none before it.
            // A tail shorter than 8 bits is left out: 32 bits compare the bytes at 8, 16 and 24,
            // while 12 bits compare none.
            for (int b = 8; b + 8 <= e.bits; b += 8) {
                bool complement = true;
                for (int k = 0; k < 8; ++k)
                    if (payload[bit + size_t(b + k)] == payload[bit + size_t(b - 8 + k)])
                        complement = false;
                if (complement)
                    a.hints.push_back("bits " + std::to_string(bit + size_t(b)) + "-" +
                                      std::to_string(bit + size_t(b) + 7) +
                                      " are the complement of bits " +
                                      std::to_string(bit + size_t(b) - 8) + "-" +
                                      std::to_string(bit + size_t(b) - 1) +
                                      " here; one signal cannot show that they always are");
            }
            bit += size_t(e.bits);
        }
}

// The captures cut into frames; a lone mark after the last gap, shorter
// than an eighth of a lead-in mark, is a receiver's glitch, not a frame.
CaptureFrames frames_of(const std::vector<Capture>& captures, Analysis& a) {
    std::vector<std::vector<double>> cleaned;
    for (const Capture& c : captures) cleaned.push_back(clean_durations(c.durations_us));
    // The split is worked out from all captures together, so that each is cut by the same measure.
    FrameSplit split = frame_split(cleaned);
    CaptureFrames frames;
    for (const auto& runs : cleaned) frames.push_back(split_frames(runs, split));
    size_t strays = 0;
    for (auto& per_capture : frames) {
        // A capture's only frame is kept even if it is a lone mark, so there is still a frame
        // before the one removed below.
        if (per_capture.size() < 2) continue;
        const RawFrame& last = per_capture.back();
        if (last.runs.size() == 1 && last.runs[0] < split.lead_mark / 8) {
            per_capture.pop_back();
            per_capture.back().gap_us = 0;  // the gap before it is where the capture ended
            ++strays;
        }
    }
    if (strays > 0)
        a.chosen.push_back("a lone short mark after the last frame (" + std::to_string(strays) +
                           (strays == 1 ? " signal" : " signals") +
                           ") is taken as a receiver's glitch and left out");
    // One result per capture, in the same order, so that one index serves captures, frames and
    // signals from here on. The frame count is taken after the stray marks are gone.
    for (size_t c = 0; c < captures.size(); ++c) {
        SignalResult s;
        s.name = captures[c].name;
        s.frames = frames[c].size();
        a.signals.push_back(s);
    }
    return frames;
}

// What the chosen template read: its reading, how the captures group, the
// largest group's members, the frames they were read from.
struct Context {
    // These are references to locals of analyze_captures, so a Context must not outlive that call.
    const Reading& r;
    const Grouping& g;
    const std::vector<size_t>& members;
    const CaptureFrames& frames;
    bool clean;
};

// The common structure of the group: the widest member's frames, each
// duration the mean of every instance's (in whole units where it is), and
// each frame's ending.
void build_structure(const Context& x, const std::vector<Capture>& captures, Analysis& a) {
    const Reading& r = x.r;
    const Shape* widest = &x.g.shapes[x.members[0]];
    Repeat repeat = Repeat::none;
    for (size_t c : x.members) {
        const Shape& s = x.g.shapes[c];
        // A strict comparison, so the first of several equally wide members supplies the template.
        if (s.instances.size() > widest->instances.size()) widest = &s;
        // A plus found in any member outweighs a star, but a star in the widest member overrides
        // both after the loop.
        if (s.repeat == Repeat::plus || (s.repeat == Repeat::star && repeat == Repeat::none))
            repeat = s.repeat;
    }
    if (widest->repeat == Repeat::star) repeat = Repeat::star;
    Structure& st = a.structure;
    st.carrier_hz = common_carrier(captures, x.members);
    st.unit_us = r.unit_us;
    st.coding = r.coding;
    st.bit_codes = r.bit_codes;
    st.msb_first = r.msb_first;
    st.repeat = repeat;
    size_t frame_count = widest->instances.size();
    for (size_t f = 0; f < frame_count; ++f) {
        Frame frame = frame_of(r, *widest, f);
        std::vector<Instance> all;    // every instance
        std::vector<Instance> inner;  // those not at a capture's end
        for (size_t c : x.members) {
            const Shape& s = x.g.shapes[c];
            // A member with fewer frames simply adds nothing to the later ones.
            if (f >= s.instances.size()) continue;
            for (size_t i : s.instances[f]) {
                all.push_back({c, i});
                // The last frame of a capture is left out of `inner`, because the silence after it
                // may have been cut off by the end of the recording.
                if (i + 1 < r.captures[c].size()) inner.push_back({c, i});
            }
        }
        for (size_t e = 0; e < frame.elements.size(); ++e) {
            Element& el = frame.elements[e];
            if (el.kind != Element::Kind::duration) continue;
            bool same_units = el.duration.units > 0;
            std::vector<double> values;
            for (const Instance& in : all) {
                // The element is looked up by position without a check, so all instances grouped
                // under one frame must have the same elements in the same order.
                const Duration& d = r.captures[in.capture][in.index].frame.elements[e].duration;
                if (d.units != el.duration.units) same_units = false;
                values.push_back(d.us);
            }
            // Where every instance has the same whole number of units, the template's duration
            // stands. One that differs, or a template without units, has the mean taken and
            // snapped anew.
            if (same_units) continue;
            el.duration = snap(mean(values), el.duration.mark, r.timing);
            // Microseconds from noisy input are rounded to tens, so a mean of 4487 becomes 4490.
            if (el.duration.units == 0 && !x.clean)
                el.duration.us = std::round(el.duration.us / 10) * 10;
        }
        // Endings are judged from the inner instances, with the ones at a capture's end as a
        // fallback when there are no others; the last argument marks the final frame of a
        // repeating signal.
        bool either = decide_ending(r, x.g, st, frame, f, inner.empty() ? all : inner, x.clean,
                                    repeat != Repeat::none && f + 1 == frame_count);
        std::string label = frame_label(f, frame_count);
        if (frame.ending == Ending::none && (f + 1 < frame_count || repeat != Repeat::none))
            a.chosen.push_back("the space after " + label + " was not captured");
        if (frame.ending != Ending::none && inner.empty())
            a.chosen.push_back("the gap after " + label + " is where the capture ended");
        if (either)
            a.chosen.push_back(
                "the space after " + label +
                " is taken as a fixed gap: the signals cannot tell it from a fixed frame length");
        st.frames.push_back(frame);
    }
    size_t dropped = 0;
    for (size_t c : x.members) dropped += x.g.shapes[c].dropped;
    if (dropped > 0)
        a.chosen.push_back(std::to_string(dropped) +
                           (dropped == 1 ? " repeated frame" : " repeated frames") +
                           " unlike the repeats around it (misread, or cut short where the capture "
                           "ended) left out");
    if (repeat == Repeat::none)
        a.chosen.push_back("no repeat was captured; the frame may repeat while the button is held");
}

// Every capture's payload where it fits the structure, why not otherwise.
void read_signals(const Context& x, Analysis& a) {
    std::vector<bool> in_group(a.signals.size(), false);
    for (size_t c : x.members) in_group[c] = true;
    for (size_t c = 0; c < a.signals.size(); ++c) {
        SignalResult& s = a.signals[c];
        // Set for every signal first and cleared only on a fit, so a member whose payload has the
        // wrong length keeps this reason too.
        s.why_not =
            x.g.shapes[c].instances.empty() ? "no frames" : "its frames differ from the others'";
        if (!in_group[c]) continue;
        const Shape& shape = x.g.shapes[c];
        for (const auto& instances : shape.instances) {
            // Only the first instance of each frame gives bits; the repeats after it would add the
            // same frame again.
            const auto& bits = x.r.captures[c][instances[0]].bits;
            s.payload.insert(s.payload.end(), bits.begin(), bits.end());
        }
        // A member with fewer frames than the widest falls short here: two frames of 16 bits need
        // 32, and a capture of one of them brings 16.
        s.fits = s.payload.size() == size_t(a.structure.payload_bits());
        if (s.fits) {
            s.why_not.clear();
        } else {
            s.payload.clear();
        }
    }
}

// The fields: found from the distinct payloads where there are several,
// raw fields of the one otherwise.
void lay_out_fields(Analysis& a) {
    Structure& st = a.structure;
    // Equal payloads count once, in order of first appearance, so three presses of one button
    // leave a single entry and go the raw way below.
    std::vector<std::vector<uint8_t>> unique;
    for (const auto& p : a.payloads())
        if (std::find(unique.begin(), unique.end(), p) == unique.end()) unique.push_back(p);
    std::vector<BitRun> runs = bit_runs(st);
    bool order_fixed = st.coding == Coding::pulse_symbols || st.coding == Coding::serial;
    if (unique.size() >= 2) {
        a.layout = find_fields(unique, runs, st.msb_first, order_fixed);
    } else {
        a.layout = raw_layout(runs, st.msb_first);
        // With no fitting signal at all there is no payload to look at, only the raw layout.
        if (!unique.empty()) single_signal_hints(st, unique[0], a);
    }
    // The layout may have settled on another bit order than the reading did. The structure takes
    // it over, so that the two agree when the IRP text is written.
    st.msb_first = a.layout.msb_first;
    if (!order_fixed && a.layout.checksums.empty())
        a.chosen.push_back(
            std::string("the bit order: ") + (st.msb_first ? "most" : "least") +
            " significant bit first, as this coding usually is; the signals cannot tell");
    if (st.coding != Coding::serial)
        a.chosen.push_back(
            "which symbol is 0: " +
            std::string(st.coding == Coding::biphase || st.coding == Coding::biphase_inverted
                            ? "the usual polarity for this frame's start"
                            : "the shorter one"));
}

// How well the structure reproduces every captured run (each against its
// nominal length, as the receiver's skew left it), and how sure that makes
// the analysis.
void measure_fit(const Context& x, Analysis& a) {
    const Reading& r = x.r;
    const Structure& st = a.structure;
    size_t explained = 0, all_runs = 0, fitting = 0;
    double sum = 0;
    for (size_t c : x.members) {
        // Members that do not fit are left out of the figures, but they still count against
        // `everyone` below.
        if (!a.signals[c].fits) continue;
        ++fitting;
        const Shape& shape = x.g.shapes[c];
        for (size_t f = 0; f < shape.instances.size(); ++f)
            for (size_t i : shape.instances[f]) {
                const FrameReading& fr = r.captures[c][i];
                const RawFrame& raw = x.frames[c][i];
                size_t bit = 0;
                std::vector<double> expected = frame_runs(st, st.frames[f], fr.bits, bit);
                // Coverage counts each frame once per capture, so a long held button does not
                // weigh more; the fit figures below take in every repeat.
                if (i == shape.instances[f][0]) {
                    explained += fr.data_runs;
                    all_runs += fr.runs;
                }
                for (size_t k = 0; k < raw.runs.size(); ++k) {
                    // A captured run beyond those the structure sends has nominal 0 and counts as
                    // 100 % off.
                    double nominal = k < expected.size() ? std::fabs(expected[k]) : 0;
                    // Even positions are marks, odd ones spaces; the receiver's skew is taken out
                    // before comparing.
                    double run = r.timing.corrected(raw.runs[k], k % 2 == 0);
                    double off = nominal > 0 ? std::fabs(run - nominal) / nominal : 1;
                    ++a.fit.runs;
                    if (off <= 0.1) ++a.fit.within;
                    // Short runs get an absolute allowance as well: 390 us against a nominal 300
                    // is 30 % off, but only 90 us, and is accepted.
                    if (off <= 0.25 || std::fabs(run - nominal) <= 100) ++a.fit.accepted;
                    sum += off;
                    if (off > a.fit.worst) {
                        a.fit.worst = off;
                        a.fit.worst_signal = c;
                        a.fit.worst_run = raw.first_run + k;
                    }
                }
            }
    }
    a.fit.mean = a.fit.runs ? sum / double(a.fit.runs) : 0;
    a.skew_us = r.timing.skew_us;
    a.noise_us = r.timing.noise_us;
    a.coverage = all_runs ? double(explained) / double(all_runs) : 0;
    // Compared with all signals, not just the group, so one capture outside the group is enough to
    // rule out `sure`.
    bool everyone = fitting == a.signals.size();
    if (a.coverage >= 0.9 && a.fit.worst <= 0.15 && a.fit.within == a.fit.runs && everyone)
        a.sureness = Sureness::sure;
    else if (a.coverage >= 0.75 && a.fit.worst <= 0.3)
        a.sureness = Sureness::likely;
}

// Withdraws the per-signal results, so payloads() comes back empty. The structure, layout and fit
// figures of a rejected attempt are not reset, so `found` has to be checked before they are used.
void nothing_found(Analysis& a) {
    a.found = false;
    for (SignalResult& s : a.signals) {
        s.fits = false;
        s.payload.clear();
        s.why_not = "no structure found";
    }
}

}  // namespace

Analysis analyze_captures(const std::vector<Capture>& captures) {
    Analysis a;
    CaptureFrames frames = frames_of(captures, a);
    size_t total_runs = 0;
    for (const auto& per_capture : frames)
        for (const RawFrame& f : per_capture) total_runs += f.runs.size();
    // Returns before any reading is tried, with the reason in `tried` and on every signal.
    if (total_runs < 8) {
        a.tried.push_back("too few runs (" + std::to_string(total_runs) + ") to read bits from");
        for (SignalResult& s : a.signals) s.why_not = "too short";
        return a;
    }
    std::vector<Reading> readings = {read_pulse_pairs(frames), read_biphase(frames),
                                     read_serial(frames)};
    // In the order of `readings`; one index is used for readings, names and groupings.
    const char* names[] = {"pulse pairs", "bi-phase", "serial"};
    std::vector<Grouping> groupings;
    for (size_t i = 0; i < readings.size(); ++i) {
        a.tried.push_back(std::string(names[i]) + ": " + readings[i].summary);
        groupings.push_back(group_captures(readings[i]));
    }
    size_t chosen = choose_reading(readings, groupings);
    if (chosen == SIZE_MAX) {
        nothing_found(a);
        return a;
    }
    const Reading& r = readings[chosen];
    const Grouping& g = groupings[chosen];
    size_t most_bits = 0;
    for (const auto& per_capture : r.captures)
        for (const FrameReading& f : per_capture) most_bits = std::max(most_bits, f.bits.size());
    // Rejects a reading without groups, one whose grouping covers less than 0.6, and one in which
    // no frame has at least 4 bits.
    if (g.groups.empty() || group_coverage(r, g) < 0.6 || most_bits < 4) {
        nothing_found(a);
        return a;
    }
    Context x{r, g, g.groups[0], frames, clean_input(frames)};
    // The structure's bit count decides which signals fit, their payloads decide the fields, and
    // the fit is measured on fitting signals only, so these four calls cannot change places.
    build_structure(x, captures, a);
    read_signals(x, a);
    lay_out_fields(a);
    measure_fit(x, a);
    // A reading that leaves many runs far from their lengths found no
    // structure: it only divided noise into units.
    if (a.fit.runs == 0 || double(a.fit.accepted) < 0.9 * double(a.fit.runs)) {
        // Of 200 runs at least 180 must be accepted; with 179 the attempt is dropped. No runs at
        // all means that no member fitted.
        a.tried.push_back(std::string("the best reading, ") + coding_name(a.structure.coding) +
                          ", leaves " + std::to_string(a.fit.runs - a.fit.accepted) + " of " +
                          std::to_string(a.fit.runs) +
                          " runs more than 25 % and 100 us from their lengths");
        nothing_found(a);
        return a;
    }
    a.found = true;
    // Written last, because laying out the fields can still change the bit order.
    a.irp = write_irp(a.structure, a.layout);
    return a;
}

}  // namespace analyze
