#include "robustness/distortions.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::vector<double> edges_of(const Durations& d) {
    std::vector<double> edges;
    edges.reserve(d.size() + 1);
    double now = 0;
    edges.push_back(now);
    for (uint32_t run : d) {
        now += run;
        edges.push_back(now);
    }
    return edges;
}

Durations runs_of_edges(const std::vector<double>& edges) {
    Durations runs;
    if (edges.size() < 2) return runs;
    runs.reserve(edges.size() - 1);
    double previous = std::llround(edges[0]);
    for (size_t k = 0; k + 1 < edges.size(); ++k) {
        const double next = std::max(previous, static_cast<double>(std::llround(edges[k + 1])));
        const double length = next - previous;
        previous = next;
        if (length <= 0) continue;
        const bool mark = k % 2 == 0;
        const uint32_t us =
            static_cast<uint32_t>(std::min<double>(length, std::numeric_limits<uint32_t>::max()));
        if (runs.empty()) {
            if (mark) runs.push_back(us);  // a signal begins with its first mark
        } else if ((runs.size() % 2 == 1) == mark) {
            // The run before vanished: this one joins the last of its kind.
            runs.back() = static_cast<uint32_t>(std::min<uint64_t>(
                uint64_t(runs.back()) + us, std::numeric_limits<uint32_t>::max()));
        } else {
            runs.push_back(us);
        }
    }
    return runs;
}

uint64_t total_us(const Durations& d) {
    uint64_t total = 0;
    for (uint32_t run : d) total += run;
    return total;
}

Durations stretch_marks(const Durations& d, uint32_t us) {
    std::vector<double> edges = edges_of(d);
    for (size_t k = 1; k < edges.size(); k += 2) edges[k] += us;  // the end of every mark
    return runs_of_edges(edges);
}

Durations scale_clock(const Durations& d, double factor) {
    std::vector<double> edges = edges_of(d);
    for (double& edge : edges) edge *= factor;
    return runs_of_edges(edges);
}

Durations quantise(const Durations& d, double step_us, double phase_us) {
    if (step_us <= 0) return d;
    std::vector<double> edges = edges_of(d);
    for (double& edge : edges) edge = std::floor((edge + phase_us) / step_us) * step_us;
    return runs_of_edges(edges);
}

Durations jitter_edges(const Durations& d, uint32_t max_us, Random& random) {
    std::vector<double> edges = edges_of(d);
    const int64_t most = max_us;
    for (double& edge : edges) edge += static_cast<double>(random.between(-most, most));
    return runs_of_edges(edges);
}

Durations insert_glitch(const Durations& d, uint32_t glitch_us, uint32_t margin_us,
                        Random& random) {
    if (d.empty()) return d;
    const uint64_t g = glitch_us;
    // The places where the glitch can begin: in run k, from 1 us after its
    // start to where 1 us of it is left after the glitch; in the margins
    // before and after, anywhere that leaves 1 us of dark next to the signal.
    const uint64_t margin_room = margin_us > g ? margin_us - g : 0;
    auto room = [&](uint32_t run) -> uint64_t { return run > g + 1 ? run - g - 1 : 0; };
    uint64_t places = 2 * margin_room;
    for (uint32_t run : d) places += room(run);
    if (places == 0) return d;
    uint64_t place = random.below(places);
    const uint32_t glitch = static_cast<uint32_t>(g);
    if (place < margin_room) {
        // In the dark before: the capture begins with the glitch.
        Durations out{glitch, static_cast<uint32_t>(margin_room - place)};
        out.insert(out.end(), d.begin(), d.end());
        return out;
    }
    place -= margin_room;
    for (size_t k = 0; k < d.size(); ++k) {
        if (place < room(d[k])) {
            const uint32_t before = static_cast<uint32_t>(place + 1);
            Durations out(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(k));
            out.push_back(before);
            out.push_back(glitch);
            out.push_back(d[k] - before - glitch);
            out.insert(out.end(), d.begin() + static_cast<std::ptrdiff_t>(k) + 1, d.end());
            return out;
        }
        place -= room(d[k]);
    }
    // In the dark after: the capture ends with the glitch.
    Durations out = d;
    if (out.size() % 2 == 0) {
        out.back() += static_cast<uint32_t>(place + 1);  // it ended on a space already
    } else {
        out.push_back(static_cast<uint32_t>(place + 1));
    }
    out.push_back(glitch);
    return out;
}

Durations drop_first_mark(const Durations& d) {
    if (d.size() <= 2) return {};
    return Durations(d.begin() + 2, d.end());
}

Durations cut_at(const Durations& d, size_t count) {
    return Durations(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(std::min(count, d.size())));
}

Durations end_at(const Durations& d, uint64_t at_us) {
    Durations out;
    uint64_t start = 0;
    for (size_t k = 0; k < d.size(); ++k) {
        if (start + d[k] <= at_us) {
            out.push_back(d[k]);
        } else {
            if (k % 2 == 0 && at_us > start) out.push_back(static_cast<uint32_t>(at_us - start));
            break;
        }
        start += d[k];
    }
    // A capture ends with its last mark.
    if (out.size() % 2 == 0 && !out.empty()) out.pop_back();
    return out;
}
