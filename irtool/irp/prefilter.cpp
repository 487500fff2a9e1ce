// The prefilter: windows of first runs by protocol, in buckets of first
// marks, and the cheap tests a candidate must pass.
#include "irtool/irp/prefilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace irp {

namespace {

constexpr double INFINITE = std::numeric_limits<double>::infinity();
constexpr int BUCKETS = 256;
// Buckets of an eighth of an octave (6 to 12 % apart): a duration's binary
// exponent and the three bits below its leading one, which grow with it.
int bucket_of(double us) {
    if (!(us >= 1)) return 0;
    uint64_t bits;
    std::memcpy(&bits, &us, sizeof bits);
    return int(std::min<uint64_t>(BUCKETS - 1, (bits >> 49) - (uint64_t(1023) << 3)));
}

}  // namespace

Prefilter::Window Prefilter::window_of(const Decodable& protocol, const FirstRuns& first,
                                       const FixedFrame& frame) {
    const Tolerance& t = protocol.tolerance;
    auto low = [&](double us) { return us - std::max(t.absolute_us, t.relative * us); };
    auto high = [&](double us) { return us + std::max(t.absolute_us, t.relative * us); };
    Window w;
    if (first.known) {
        w = Window{low(first.mark_least),
                   high(first.mark_most),
                   low(first.space_least),
                   std::isinf(first.space_most) ? INFINITE : high(first.space_most),
                   0,
                   0,
                   0,
                   {},
                   0,
                   0,
                   0,
                   {},
                   false,
                   {}};
    } else {
        w = Window{0, INFINITE, 0, INFINITE, 0, 0, 0, {}, 0, 0, 0, {}, false, {}};
    }
    w.carrier_hz = protocol.plan->irp.general.frequency_hz;
    w.carrier_tolerance = t.frequency_hz;
    w.carrier_required = t.carrier_required;
    w.lead_in_us = protocol.lead_in_us;
    w.frame = frame;
    w.quantum_us = quantum(*protocol.plan);
    w.relative = t.relative;
    w.absolute_us = t.absolute_us;
    w.least = protocol.least;
    w.time = fixed_time(*protocol.plan, t);
    return w;
}

void Prefilter::add(size_t index, const Decodable& protocol, const FirstRuns& first,
                    const FixedFrame& frame) {
    add(index, window_of(protocol, first, frame));
}

void Prefilter::add(size_t index, const Window& w) {
    if (borrowed_windows_ != nullptr) {
        // Windows of its own from now on.
        windows_.assign(borrowed_windows_, borrowed_windows_ + count_);
        added_.assign(borrowed_added_, borrowed_added_ + count_);
        borrowed_windows_ = nullptr;
        borrowed_added_ = nullptr;
    }
    if (windows_.size() <= index) {
        windows_.resize(index + 1);
        added_.resize(index + 1);
    }
    windows_[index] = w;
    added_[index] = 1;
    count_ = windows_.size();
    place(index, w);
}

void Prefilter::use(const Window* windows, const uint8_t* added, size_t count) {
    *this = Prefilter{};
    borrowed_windows_ = windows;
    borrowed_added_ = added;
    count_ = count;
    words_ = count / 64 + 1;
    members_.assign(size_t(BUCKETS + 1) * words_, 0);
    for (size_t i = 0; i < count; ++i) {
        if (added[i]) place(i, windows[i]);
    }
}

void Prefilter::place(size_t index, const Window& w) {
    if (words_ * 64 <= index) {
        // Rows of more words, the bits where they were.
        const size_t words = index / 64 + 1;
        std::vector<uint64_t> wider(size_t(BUCKETS + 1) * words, 0);
        for (size_t row = 0; row <= size_t(BUCKETS); ++row) {
            for (size_t k = 0; k < words_; ++k) wider[row * words + k] = members_[row * words_ + k];
        }
        members_.swap(wider);
        words_ = words;
    }
    const uint64_t bit = uint64_t(1) << (index % 64);
    // First runs not known: tried everywhere.
    if (std::isinf(w.mark_high)) {
        members_[size_t(BUCKETS) * words_ + index / 64] |= bit;
        return;
    }
    for (int b = bucket_of(std::max(1.0, w.mark_low)); b <= bucket_of(w.mark_high); ++b) {
        members_[size_t(b) * words_ + index / 64] |= bit;
    }
}

void Prefilter::reserve(size_t protocols) {
    windows_.reserve(protocols);
    added_.reserve(protocols);
}

const Prefilter::Window* Prefilter::window(size_t index) const {
    const uint8_t* added = borrowed_added_ != nullptr ? borrowed_added_ : added_.data();
    return index < count_ && added[index] ? &at(index) : nullptr;
}

void Prefilter::candidates(const std::vector<uint32_t>& durations, double carrier_hz, size_t start,
                           std::vector<size_t>& out) const {
    out.clear();
    if (start >= durations.size() || words_ == 0) return;
    const double mark = durations[start];
    const bool has_space = start + 1 < durations.size();
    const double space = has_space ? durations[start + 1] : 0;
    const double before = start > 0 ? durations[start - 1] : INFINITE;
    // The cheapest tests first: most protocols of a bucket fail one of them.
    auto fits = [&](uint32_t index) {
        const Window& w = at(index);
        if (mark < w.mark_low || mark > w.mark_high) return false;
        if (has_space && (space < w.space_low || space > w.space_high)) return false;
        if (w.frame.known) {
            // The first copy's last mark must be there, and a lead-out after
            // it unless the signal ends there.
            const size_t last = start + w.frame.runs - 1;
            if (last >= durations.size()) return false;
            if (last + 2 < durations.size() && durations[last + 1] < w.frame.leadout_low) {
                return false;
            }
        }
        if (before < w.lead_in_us) return false;
        if (w.carrier_required && carrier_hz <= 0) return false;
        if (carrier_hz > 0 && w.carrier_hz > 0 && w.carrier_tolerance >= 0 &&
            std::fabs(carrier_hz - w.carrier_hz) > w.carrier_tolerance) {
            return false;
        }
        for (size_t k = 0; k < w.frame.check_count; ++k) {
            const FixedFrame::Check& c = w.frame.checks[k];
            const double d = durations[start + c.run];
            if (d < c.low || d > c.high) return false;
        }
        if (w.time.high_us > 0) {
            // The first copy's lead-out before its time is up, or the
            // signal's end.
            double elapsed = 0;
            bool ends = true;
            for (size_t j = start; j < durations.size(); ++j) {
                if ((j - start) % 2 == 1 &&
                    (j + 1 >= durations.size() || durations[j] >= w.time.leadout_low)) {
                    break;
                }
                elapsed += durations[j];
                if (elapsed > w.time.high_us) {
                    ends = false;
                    break;
                }
            }
            if (!ends) return false;
        }
        if (w.quantum_us > 0) {
            // The third and fourth runs: whole units within tolerance (the
            // last run of a signal may be a lead-out).
            for (size_t r = start + 2; r < start + 4 && r + 1 < durations.size(); ++r) {
                const double units = std::max(1.0, std::round(durations[r] / w.quantum_us));
                const double nominal = units * w.quantum_us;
                if (std::fabs(durations[r] - nominal) >
                    std::max(w.absolute_us, w.relative * nominal)) {
                    return false;
                }
            }
        }
        return true;
    };
    // The bucket's protocols and those tried everywhere, by index.
    const uint64_t* bucket = &members_[size_t(bucket_of(mark)) * words_];
    const uint64_t* everywhere = &members_[size_t(BUCKETS) * words_];
    for (size_t k = 0; k < words_; ++k) {
        for (uint64_t bits = bucket[k] | everywhere[k]; bits != 0; bits &= bits - 1) {
            const size_t index = k * 64 + size_t(__builtin_ctzll(bits));
            if (fits(uint32_t(index))) out.push_back(index);
        }
    }
}

}  // namespace irp
