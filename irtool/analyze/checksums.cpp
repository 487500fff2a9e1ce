// The search for checksums over the payloads of several signals.
#include <algorithm>
#include <map>
#include <set>

#include "irtool/analyze/evidence.h"

namespace analyze {

namespace {

// Chunks of `size` bits inside the runs, from each run's start, or ending at
// each run's end.
std::vector<int> chunks_of(const std::vector<BitRun>& runs, int size, bool from_end) {
    std::vector<int> chunks;
    for (const BitRun& r : runs) {
        int offset = from_end ? r.bits % size : 0;
        for (int p = r.first + offset; p + size <= r.first + r.bits; p += size) chunks.push_back(p);
    }
    return chunks;
}

struct Candidate {
    Checksum sum;
    int preference[5] = {0, 0, 0, 0, 0};  // compared in order, greater first
};

bool better(const Candidate& a, const Candidate& b) {
    for (int i = 0; i < 5; ++i)
        if (a.preference[i] != b.preference[i]) return a.preference[i] > b.preference[i];
    return false;
}

}  // namespace

ChecksumSearch find_checksums(const std::vector<std::vector<uint8_t>>& payloads, const Columns& c,
                              const std::vector<BitRun>& runs, const std::vector<int>& dependent,
                              const std::vector<int>& followed, bool msb) {
    // All candidates per target, then the best kept target by target, last first.
    // (end, width) of a target -> its candidates; the last targets first,
    // bytes before the nibbles that end with them.
    std::map<std::pair<int, int>, std::vector<Candidate>, std::greater<>> per_target;
    double tries = 0;
    size_t signals = payloads.size();
    for (bool from_end : {false, true}) {
        for (int width : {8, 4}) {
            std::vector<int> targets = chunks_of(runs, width, from_end);
            for (int chunk : {8, 4}) {
                std::vector<int> summands = chunks_of(runs, chunk, from_end);
                size_t n = summands.size();
                if (n == 0 || n > 160) continue;
                // Values of every summand per signal.
                std::vector<std::vector<uint64_t>> value(signals, std::vector<uint64_t>(n));
                for (size_t s = 0; s < signals; ++s)
                    for (size_t j = 0; j < n; ++j)
                        value[s][j] = bits_value(payloads[s], summands[j], chunk, msb);
                uint64_t mask = mask_of(width);
                for (int t : targets) {
                    bool usable = false;
                    bool free = true;
                    for (int k = 0; k < width; ++k) {
                        if (dependent[size_t(t + k)] >= 0) free = false;
                        if (c.constant[size_t(t + k)] < 0) usable = true;
                    }
                    if (!free || !usable) continue;
                    std::vector<uint64_t> tv(signals);
                    std::set<uint64_t> distinct;
                    for (size_t s = 0; s < signals; ++s) {
                        tv[s] = bits_value(payloads[s], t, width, msb);
                        distinct.insert(tv[s]);
                    }
                    if (distinct.size() < 2) continue;
                    // Summands overlapping the target are left out of a range, and
                    // so are bits that follow the target's; bits that follow
                    // others are in it or, in a second try, left out (a byte's
                    // complement adds a constant to a sum).
                    bool skip_following = false;
                    auto overlaps = [&](size_t j) {
                        if (summands[j] < t + width && summands[j] + chunk > t) return true;
                        for (int k = 0; k < chunk; ++k) {
                            int source = followed[size_t(summands[j] + k)];
                            if (source >= 0 &&
                                (skip_following || (source >= t && source < t + width)))
                                return true;
                        }
                        return false;
                    };
                    for (int pass = 0; pass < 2; ++pass)
                        for (size_t a = 0; a < n; ++a) {
                            skip_following = pass == 1;
                            std::vector<uint64_t> sum(signals, 0), exor(signals, 0);
                            int count = 0;
                            for (size_t b = a; b < n; ++b) {
                                if (!overlaps(b)) {
                                    for (size_t s = 0; s < signals; ++s) {
                                        sum[s] += value[s][b];
                                        exor[s] ^= value[s][b];
                                    }
                                    ++count;
                                }
                                if (count == 0) continue;
                                // A range that spans the target must reach past it on both sides.
                                for (ChecksumOp op : {ChecksumOp::sum, ChecksumOp::exclusive_or,
                                                      ChecksumOp::negated_sum}) {
                                    tries += 1;
                                    auto constant_for = [&](size_t s) {
                                        switch (op) {
                                            case ChecksumOp::sum: return (tv[s] - sum[s]) & mask;
                                            case ChecksumOp::negated_sum:
                                                return (tv[s] + sum[s]) & mask;
                                            case ChecksumOp::exclusive_or:
                                                return (tv[s] ^ exor[s]) & mask;
                                        }
                                        return uint64_t(0);
                                    };
                                    uint64_t k = constant_for(0);
                                    bool holds = true;
                                    for (size_t s = 1; s < signals && holds; ++s)
                                        holds = constant_for(s) == k;
                                    if (!holds) continue;
                                    Candidate cand;
                                    cand.sum.op = op;
                                    cand.sum.width = width;
                                    cand.sum.chunk = chunk;
                                    cand.sum.constant = k;
                                    cand.sum.target = t;
                                    cand.sum.distinct = int(distinct.size());
                                    for (size_t j = a; j <= b; ++j)
                                        if (!overlaps(j)) cand.sum.summands.push_back(summands[j]);
                                    bool natural = op == ChecksumOp::negated_sum
                                                       ? (k == 0 || k == mask)
                                                       : k == 0;
                                    bool before =
                                        summands[b] + chunk == t || (overlaps(b) && b > a);
                                    cand.preference[0] = natural;
                                    cand.preference[1] = before;
                                    cand.preference[2] = int(b - a);
                                    cand.preference[3] = chunk == width;
                                    cand.preference[4] = op == ChecksumOp::sum            ? 2
                                                         : op == ChecksumOp::exclusive_or ? 1
                                                                                          : 0;
                                    per_target[{t + width, width}].push_back(cand);
                                }
                            }
                        }
                }
            }
        }
    }
    ChecksumSearch search;
    double needed = threshold_bits(tries);
    std::vector<std::pair<int, int>> taken;  // first bit and width of each kept checksum
    auto overlap = [](int a, int aw, int b, int bw) { return a < b + bw && b < a + aw; };
    for (const auto& [key, candidates] : per_target) {
        int width = key.second;
        int t = key.first - width;
        bool overlapping = false;
        for (const auto& [p, pw] : taken)
            if (overlap(t, width, p, pw)) overlapping = true;
        if (overlapping) continue;
        const Candidate* best = nullptr;
        // A checksum computed from a kept one, or from bits that copy it,
        // would make the two depend on each other.
        auto is_taken = [&](int bit) {
            for (const auto& [p, pw] : taken)
                if (overlap(bit, 1, p, pw) ||
                    (followed[size_t(bit)] >= 0 && overlap(followed[size_t(bit)], 1, p, pw)))
                    return true;
            return false;
        };
        for (const Candidate& cand : candidates) {
            bool uses_taken = false;
            for (int s : cand.sum.summands)
                for (int k = 0; k < cand.sum.chunk; ++k) uses_taken = uses_taken || is_taken(s + k);
            if (uses_taken) continue;
            if (best == nullptr || better(cand, *best)) best = &cand;
        }
        if (best == nullptr) continue;
        // A constant fitted to the signals takes one of their values; a
        // natural one (none, or a plain complement) takes nothing.
        bool natural = best->preference[0] != 0;
        double evidence = double(width) * (best->sum.distinct - (natural ? 0 : 1));
        if (evidence < needed) continue;
        search.found.push_back(best->sum);
        search.evidence += evidence;
        taken.push_back({t, width});
    }
    // Each kept one uses none kept after it: computed in the reverse order.
    std::reverse(search.found.begin(), search.found.end());
    return search;
}

}  // namespace analyze
