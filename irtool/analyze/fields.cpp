#include "irtool/analyze/fields.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "irtool/analyze/evidence.h"

namespace analyze {

uint64_t bits_value(const std::vector<uint8_t>& bits, int first, int width, bool msb_first) {
    uint64_t value = 0;
    for (int i = 0; i < width && i < 64; ++i) {
        uint64_t bit = bits[size_t(first + i)] & 1;
        value |= bit << (msb_first ? width - 1 - i : i);
    }
    return value;
}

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

double threshold_bits(double tries) { return std::log2(std::max(2.0, tries)) + 7; }

namespace {

void set_bits(std::vector<uint8_t>& bits, int first, int width, bool msb_first, uint64_t value) {
    for (int i = 0; i < width; ++i)
        bits[size_t(first + i)] = uint8_t((value >> (msb_first ? width - 1 - i : i)) & 1);
}

// The run of bits position `p` lies in.
const BitRun& run_at(const std::vector<BitRun>& runs, int p) {
    for (const BitRun& r : runs)
        if (p >= r.first && p < r.first + r.bits) return r;
    return runs.back();
}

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
