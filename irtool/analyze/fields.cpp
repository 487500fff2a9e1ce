#include "irtool/analyze/fields.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace analyze {

uint64_t bits_value(const std::vector<uint8_t>& bits, int first, int width, bool msb_first) {
    uint64_t value = 0;
    for (int i = 0; i < width && i < 64; ++i) {
        uint64_t bit = bits[size_t(first + i)] & 1;
        value |= bit << (msb_first ? width - 1 - i : i);
    }
    return value;
}

namespace {

void set_bits(std::vector<uint8_t>& bits, int first, int width, bool msb_first, uint64_t value) {
    for (int i = 0; i < width; ++i)
        bits[size_t(first + i)] = uint8_t((value >> (msb_first ? width - 1 - i : i)) & 1);
}

uint64_t mask_of(int width) { return width >= 64 ? ~uint64_t(0) : (uint64_t(1) << width) - 1; }

// The run of bits position `p` lies in.
const BitRun& run_at(const std::vector<BitRun>& runs, int p) {
    for (const BitRun& r : runs)
        if (p >= r.first && p < r.first + r.bits) return r;
    return runs.back();
}

// Every bit position over the signals.
struct Columns {
    std::vector<std::vector<uint8_t>> column;  // [position][signal]
    std::vector<int> constant;                 // [position]: 0 or 1, -1 when it changes
};

Columns columns_of(const std::vector<std::vector<uint8_t>>& payloads) {
    Columns c;
    size_t length = payloads.empty() ? 0 : payloads[0].size();
    c.column.assign(length, {});
    c.constant.assign(length, -1);
    for (size_t p = 0; p < length; ++p) {
        for (const auto& payload : payloads) c.column[p].push_back(payload[p]);
        bool same = std::all_of(c.column[p].begin(), c.column[p].end(),
                                [&](uint8_t b) { return b == c.column[p][0]; });
        if (same) c.constant[p] = c.column[p][0];
    }
    return c;
}

// How many different values the bits at `positions` take over the signals.
size_t distinct_values(const Columns& c, const std::vector<int>& positions) {
    std::set<std::vector<uint8_t>> seen;
    size_t signals = c.column.empty() ? 0 : c.column[0].size();
    for (size_t s = 0; s < signals; ++s) {
        std::vector<uint8_t> v;
        for (int p : positions) v.push_back(c.column[size_t(p)][s]);
        seen.insert(v);
    }
    return seen.size();
}

// Evidence against chance, in bits, for the search's `tries` candidates:
// a relation is kept where the signals show more than this.
double threshold_bits(double tries) { return std::log2(std::max(2.0, tries)) + 7; }

struct Relation {
    FieldKind kind = FieldKind::copy;
    int target = 0;
    int width = 0;
    int source = 0;
    double evidence = 0;
};

// Bits that always follow others: copied, complemented, reversed.
std::vector<Relation> find_bit_relations(const Columns& c, const std::vector<BitRun>& runs,
                                         std::vector<int>& dependent) {
    int length = int(c.constant.size());
    int varying = int(std::count(c.constant.begin(), c.constant.end(), -1));
    double tries = 4.0 * varying * varying / 2;
    double needed = threshold_bits(tries);
    auto equal = [&](int p, int q, bool complement) {
        for (size_t s = 0; s < c.column[size_t(p)].size(); ++s)
            if ((c.column[size_t(p)][s] ^ (complement ? 1 : 0)) != c.column[size_t(q)][s])
                return false;
        return true;
    };
    // Like bits, or both fixed at values the relation gives.
    auto consistent = [&](int p, int q, bool complement) {
        if (dependent[size_t(p)] >= 0 || dependent[size_t(q)] >= 0) return false;
        if (c.constant[size_t(p)] < 0 && c.constant[size_t(q)] < 0) return equal(p, q, complement);
        if (c.constant[size_t(p)] >= 0 && c.constant[size_t(q)] >= 0)
            return (c.constant[size_t(p)] ^ (complement ? 1 : 0)) == c.constant[size_t(q)];
        return false;
    };
    std::vector<Relation> found;
    for (int p = 0; p < length; ++p) {
        if (c.constant[size_t(p)] >= 0 || dependent[size_t(p)] >= 0) continue;
        const BitRun& pr = run_at(runs, p);
        Relation best;
        for (int q = 0; q < p; ++q) {
            if (c.constant[size_t(q)] >= 0 || dependent[size_t(q)] >= 0) continue;
            const BitRun& qr = run_at(runs, q);
            for (bool complement : {false, true}) {
                if (!equal(p, q, complement)) continue;
                for (bool reversed : {false, true}) {
                    int w = 0;
                    while (true) {
                        int pt = p + w;
                        int qs = reversed ? q - w : q + w;
                        if (pt >= pr.first + pr.bits || qs < qr.first || qs >= qr.first + qr.bits ||
                            qs >= p)
                            break;
                        if (!consistent(pt, qs, complement)) break;
                        ++w;
                    }
                    if (reversed && w < 2) continue;
                    // Fixed bits at the end belong to it only up to a nibble's end.
                    int last_varying = 0;
                    for (int k = 0; k < w; ++k)
                        if (c.constant[size_t(p + k)] < 0) last_varying = k;
                    int keep = last_varying + 1;
                    int nibble_end = ((p + keep - pr.first + 3) / 4) * 4 + pr.first - p;
                    w = std::min(w, std::max(keep, nibble_end));
                    std::vector<int> sources;
                    int varying_bits = 0;
                    for (int k = 0; k < w; ++k) {
                        int qs = reversed ? q - k : q + k;
                        if (c.constant[size_t(qs)] < 0) {
                            sources.push_back(qs);
                            ++varying_bits;
                        }
                    }
                    double evidence = double(distinct_values(c, sources) - 1) * varying_bits;
                    if (evidence > best.evidence || (evidence == best.evidence && w > best.width)) {
                        best.kind = reversed
                                        ? (complement ? FieldKind::reversed_complement
                                                      : FieldKind::reversed)
                                        : (complement ? FieldKind::complement : FieldKind::copy);
                        best.target = p;
                        best.width = w;
                        best.source = q;
                        best.evidence = evidence;
                    }
                }
            }
        }
        if (best.width == 0 || best.evidence < needed) continue;
        for (int k = 0; k < best.width; ++k) dependent[size_t(best.target + k)] = int(found.size());
        found.push_back(best);
    }
    return found;
}

// ---- checksums --------------------------------------------------------------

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

struct ChecksumSearch {
    std::vector<Checksum> found;
    double evidence = 0;
};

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

// ---- fields -----------------------------------------------------------------

std::string letter_name(const char* letters, int& next, const char* numbered) {
    int count = int(std::string(letters).size());
    std::string name =
        next < count ? std::string(1, letters[next]) : numbered + std::to_string(next - count + 2);
    ++next;
    return name;
}

std::string byte_name(int first) {
    std::string name = "B" + std::to_string(first / 8);
    if (first % 8 != 0) name += "_" + std::to_string(first % 8);
    return name;
}

}  // namespace

Layout raw_layout(const std::vector<BitRun>& runs, bool msb_first) {
    Layout layout;
    layout.msb_first = msb_first;
    int total = 0;
    for (const BitRun& r : runs) total += r.bits;
    bool bytes = total > 64;
    char letter = 'A';
    for (const BitRun& r : runs) {
        int pieces = bytes ? (r.bits + 7) / 8 : (r.bits + 31) / 32;
        int width = bytes ? 8 : (r.bits + pieces - 1) / pieces;
        for (int at = r.first; at < r.first + r.bits; at += width) {
            Field f;
            f.kind = FieldKind::free;
            f.first = at;
            f.width = std::min(width, r.first + r.bits - at);
            f.name = bytes ? byte_name(at) : std::string(1, letter <= 'Z' ? letter++ : 'Z');
            layout.fields.push_back(f);
        }
    }
    layout.signals = 1;
    return layout;
}

Layout find_fields(const std::vector<std::vector<uint8_t>>& payloads,
                   const std::vector<BitRun>& runs, bool msb_first, bool order_fixed) {
    Layout layout;
    layout.msb_first = msb_first;
    if (payloads.empty()) return layout;
    // Repeated signals show nothing new.
    std::vector<std::vector<uint8_t>> unique;
    for (const auto& p : payloads)
        if (std::find(unique.begin(), unique.end(), p) == unique.end()) unique.push_back(p);
    layout.signals = int(unique.size());
    Columns c = columns_of(unique);
    int length = int(c.constant.size());
    std::vector<int> dependent(size_t(length), -1);
    std::vector<Relation> relations;
    if (unique.size() >= 2) relations = find_bit_relations(c, runs, dependent);
    // For each bit that follows another, the position it follows.
    std::vector<int> followed(size_t(length), -1);
    for (const Relation& r : relations) {
        bool reversed = r.kind == FieldKind::reversed || r.kind == FieldKind::reversed_complement;
        for (int k = 0; k < r.width; ++k)
            followed[size_t(r.target + k)] = reversed ? r.source - k : r.source + k;
    }
    ChecksumSearch sums;
    if (unique.size() >= 3) {
        sums = find_checksums(unique, c, runs, dependent, followed, msb_first);
        if (!order_fixed) {
            ChecksumSearch other = find_checksums(unique, c, runs, dependent, followed, !msb_first);
            if (other.evidence > sums.evidence) {
                sums = other;
                layout.msb_first = !msb_first;
            }
        }
    }
    layout.checksums = sums.found;

    // What each bit is.
    enum : int { k_constant = -3, k_free = -2 };
    std::vector<int> owner(
        static_cast<size_t>(length));  // relation index, checksum index + 1000, or k_*
    for (int p = 0; p < length; ++p)
        owner[size_t(p)] = dependent[size_t(p)] >= 0    ? dependent[size_t(p)]
                           : c.constant[size_t(p)] >= 0 ? k_constant
                                                        : k_free;
    for (size_t i = 0; i < layout.checksums.size(); ++i) {
        const Checksum& s = layout.checksums[i];
        for (int k = 0; k < s.width; ++k) owner[size_t(s.target + k)] = 1000 + int(i);
    }
    // Where fields must start: run starts, changes of kind, the chunks of
    // the checksums, bytes in a long payload.
    std::vector<bool> cut(size_t(length) + 1, false);
    for (const BitRun& r : runs) cut[size_t(r.first)] = true;
    for (const Relation& r : relations) cut[size_t(r.target)] = true;
    std::vector<int> grid_chunks;
    for (const Checksum& s : layout.checksums) {
        cut[size_t(s.target)] = true;
        for (int p : s.summands) {
            cut[size_t(p)] = true;
            if (p + s.chunk <= length) cut[size_t(p + s.chunk)] = true;
        }
    }
    // A long payload (an air conditioner's state) in bytes: a byte with a
    // bit that changes is a field that changes.
    bool long_payload = length > 64;
    if (long_payload) {
        for (const BitRun& r : runs) {
            int offset = 0;
            for (const Checksum& s : layout.checksums)
                if (s.target >= r.first && s.target < r.first + r.bits)
                    offset = (s.target - r.first) % 8;
            for (int p = r.first; p < r.first + r.bits;) {
                int end =
                    p == r.first && offset > 0 ? p + offset : std::min(p + 8, r.first + r.bits);
                cut[size_t(p)] = true;
                bool changes = false;
                for (int k = p; k < end; ++k) changes = changes || owner[size_t(k)] == k_free;
                for (int k = p; k < end && changes; ++k)
                    if (owner[size_t(k)] == k_constant) owner[size_t(k)] = k_free;
                p = end;
            }
        }
    }
    for (int p = 1; p < length; ++p)
        if (owner[size_t(p)] != owner[size_t(p - 1)]) cut[size_t(p)] = true;
    // A checksum is one field, whatever other checksums sum over it.
    for (const Checksum& s : layout.checksums)
        for (int k = 1; k < s.width; ++k) cut[size_t(s.target + k)] = false;
    // Free and fixed pieces of at most 32 bits.
    for (int p = 0; p < length;) {
        int end = p + 1;
        while (end < length && !cut[size_t(end)]) ++end;
        if (owner[size_t(p)] == k_free || owner[size_t(p)] == k_constant) {
            int w = end - p;
            int pieces = (w + 31) / 32;
            for (int k = 1; k < pieces; ++k)
                cut[size_t(p + k * ((w + pieces - 1) / pieces))] = true;
        }
        p = end;
    }

    // Named fields first, so that the dependent ones can be cut to them.
    int next_constant = 0, next_free = 0, next_sum = 0;
    std::vector<Field> named;
    for (int p = 0; p < length;) {
        int end = p + 1;
        while (end < length && !cut[size_t(end)]) ++end;
        int o = owner[size_t(p)];
        if (o == k_free || o == k_constant || o >= 1000) {
            Field f;
            f.first = p;
            f.width = end - p;
            if (o >= 1000) {
                f.kind = FieldKind::checksum;
                f.checksum = o - 1000;
                f.name = long_payload ? byte_name(p) : letter_name("C", next_sum, "C");
            } else if (o == k_constant) {
                f.kind = FieldKind::constant;
                f.value = bits_value(unique[0], p, f.width, layout.msb_first);
                f.name = long_payload ? byte_name(p) : letter_name("DSE", next_constant, "D");
            } else {
                f.kind = FieldKind::free;
                f.name = long_payload ? byte_name(p) : letter_name("FGH", next_free, "F");
            }
            named.push_back(f);
        }
        p = end;
    }
    auto named_at = [&](int position) -> const Field* {
        for (const Field& f : named)
            if (position >= f.first && position < f.first + f.width) return &f;
        return nullptr;
    };
    std::vector<Field> fields = named;
    for (const Relation& r : relations) {
        // One piece per named field its source bits lie in.
        bool reversed = r.kind == FieldKind::reversed || r.kind == FieldKind::reversed_complement;
        int k = 0;
        while (k < r.width) {
            int source = reversed ? r.source - k : r.source + k;
            const Field* in = named_at(source);
            int w = 1;
            while (k + w < r.width) {
                int next = reversed ? r.source - k - w : r.source + k + w;
                if (named_at(next) != in) break;
                ++w;
            }
            Field f;
            f.kind = r.kind;
            f.first = r.target + k;
            f.width = w;
            f.source_first = source;
            fields.push_back(f);
            k += w;
        }
    }
    std::sort(fields.begin(), fields.end(),
              [](const Field& a, const Field& b) { return a.first < b.first; });
    layout.fields = fields;
    return layout;
}

std::vector<std::pair<std::string, uint64_t>> field_values(const Layout& layout,
                                                           const std::vector<uint8_t>& payload) {
    std::vector<std::pair<std::string, uint64_t>> values;
    for (const Field& f : layout.fields)
        if (!f.name.empty())
            values.push_back({f.name, bits_value(payload, f.first, f.width, layout.msb_first)});
    return values;
}

std::vector<uint8_t> complete_payload(const Layout& layout, std::vector<uint8_t> payload) {
    for (const Field& f : layout.fields) {
        bool reversed = f.kind == FieldKind::reversed || f.kind == FieldKind::reversed_complement;
        bool complement =
            f.kind == FieldKind::complement || f.kind == FieldKind::reversed_complement;
        if (f.kind != FieldKind::copy && !reversed && !complement) continue;
        for (int k = 0; k < f.width; ++k) {
            int source = reversed ? f.source_first - k : f.source_first + k;
            payload[size_t(f.first + k)] = uint8_t(payload[size_t(source)] ^ (complement ? 1 : 0));
        }
    }
    for (const Checksum& s : layout.checksums) {
        uint64_t sum = 0, exor = 0;
        for (int p : s.summands) {
            uint64_t v = bits_value(payload, p, s.chunk, layout.msb_first);
            sum += v;
            exor ^= v;
        }
        uint64_t value = 0;
        switch (s.op) {
            case ChecksumOp::sum: value = s.constant + sum; break;
            case ChecksumOp::negated_sum: value = s.constant - sum; break;
            case ChecksumOp::exclusive_or: value = s.constant ^ exor; break;
        }
        set_bits(payload, s.target, s.width, layout.msb_first, value & mask_of(s.width));
    }
    return payload;
}

bool keeps_relations(const Layout& layout, const std::vector<uint8_t>& payload,
                     bool constants_may_change) {
    if (complete_payload(layout, payload) != payload) return false;
    if (constants_may_change) return true;
    for (const Field& f : layout.fields)
        if (f.kind == FieldKind::constant &&
            bits_value(payload, f.first, f.width, layout.msb_first) != f.value)
            return false;
    return true;
}

const char* checksum_op_name(ChecksumOp op) {
    switch (op) {
        case ChecksumOp::sum: return "sum";
        case ChecksumOp::negated_sum: return "negated sum";
        case ChecksumOp::exclusive_or: return "XOR";
    }
    return "";
}

}  // namespace analyze
