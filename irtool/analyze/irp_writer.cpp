#include "irtool/analyze/irp_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace analyze {

std::string irp_number(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

std::string irp_duration(const Duration& d) {
    std::string sign = d.mark ? "" : "-";
    if (d.units > 0) return sign + std::to_string(d.units);
    if (d.us >= 10000) return sign + irp_number(d.us / 1000, 3) + "m";
    return sign + irp_number(d.us, 1) + "u";
}

namespace {

// The field that holds bit `position`: the fields are in payload order and
// cover every bit once, so the last that starts at or before it (a search
// in halves: a long frame has thousands of fields).
const Field* field_at(const Layout& layout, int position) {
    auto after = std::upper_bound(layout.fields.begin(), layout.fields.end(), position,
                                  [](int p, const Field& f) { return p < f.first; });
    if (after == layout.fields.begin()) return nullptr;
    const Field& f = *(after - 1);
    return position < f.first + f.width ? &f : nullptr;
}

const Field* named_at(const Layout& layout, int position) {
    const Field* f = field_at(layout, position);
    return f != nullptr && !f->name.empty() ? f : nullptr;
}

// The shift that takes positions [from, from + width) out of `f`.
int shift_in(const Layout& layout, const Field& f, int from, int width) {
    return layout.msb_first ? f.width - (from - f.first) - width : from - f.first;
}

// "X:w" or "X:w:s" for positions [from, from + width) of named field `f`;
// with a negative width, reversed.
std::string bitfield(const Layout& layout, const Field& f, int from, int width, bool reversed) {
    std::string text = f.name + ":" + (reversed ? "-" : "") + std::to_string(width);
    int shift = shift_in(layout, f, from, width);
    if (shift != 0) text += ":" + std::to_string(shift);
    return text;
}

bool is_reversed(const Field& f) {
    return f.kind == FieldKind::reversed || f.kind == FieldKind::reversed_complement;
}

bool is_complement(const Field& f) {
    return f.kind == FieldKind::complement || f.kind == FieldKind::reversed_complement;
}

// A dependent field written from its source: "~F:8", "D:-4:2".
std::string dependent_text(const Layout& layout, const Field& f, int from, int width) {
    int offset = from - f.first;
    bool reversed = is_reversed(f);
    int source_low = reversed ? f.source_first - offset - width + 1 : f.source_first + offset;
    const Field* source = named_at(layout, source_low);
    if (source == nullptr) return "0:" + std::to_string(width);
    return std::string(is_complement(f) ? "~" : "") +
           bitfield(layout, *source, source_low, width, reversed);
}

std::string field_text(const Layout& layout, const Field& f) {
    if (!f.name.empty()) return f.name + ":" + std::to_string(f.width);
    return dependent_text(layout, f, f.first, f.width);
}

std::string unit_text(const Structure& s) {
    return irp_number(s.unit_us, s.unit_us >= 100 ? 2 : 3);
}

std::string bit_code_text(const BitCode& code) {
    std::string text = "<";
    for (size_t v = 0; v < code.symbols.size(); ++v) {
        if (v > 0) text += "|";
        for (size_t k = 0; k < code.symbols[v].size(); ++k) {
            if (k > 0) text += ",";
            text += irp_duration(code.symbols[v][k]);
        }
    }
    return text + ">";
}

std::string frame_text(const Structure& s, const Layout& layout, const Frame& frame, int& bit) {
    std::string text;
    auto add = [&](const std::string& item) {
        if (!text.empty()) text += ",";
        text += item;
    };
    for (const Element& e : frame.elements) {
        if (e.kind == Element::Kind::duration) {
            add(irp_duration(e.duration));
            continue;
        }
        std::string fields;
        for (int p = bit; p < bit + e.bits;) {
            const Field* f = field_at(layout, p);
            if (f == nullptr) break;
            if (!fields.empty()) fields += ",";
            fields += field_text(layout, *f);
            p = f->first + f->width;
        }
        bit += e.bits;
        if (e.code != 0) fields = bit_code_text(s.bit_codes[size_t(e.code)]) + "(" + fields + ")";
        add(fields);
    }
    if (frame.ending == Ending::gap && frame.ending_us > 0) {
        Duration gap{false, frame.ending_us, 0};
        double units = s.unit_us > 0 ? frame.ending_us / s.unit_us : 0;
        if (units >= 1 && units <= 1000 && std::fabs(units - std::round(units)) * s.unit_us < 0.5)
            gap.units = int(std::lround(units));
        add(irp_duration(gap));
    }
    if (frame.ending == Ending::extent) {
        Duration extent{true, frame.ending_us, 0};
        add("^" + irp_duration(extent));
    }
    return text;
}

std::string checksum_text(const Layout& layout, const Checksum& c) {
    std::string terms;
    for (size_t i = 0; i < c.summands.size(); ++i) {
        if (i > 0) terms += c.op == ChecksumOp::exclusive_or ? "^" : "+";
        terms += bits_expression(layout, c.summands[i], c.chunk);
    }
    std::string mask = std::to_string((uint64_t(1) << c.width) - 1);
    std::string k = std::to_string(c.constant);
    switch (c.op) {
        case ChecksumOp::sum: return "(" + (c.constant ? k + "+" : "") + terms + ")&" + mask;
        case ChecksumOp::negated_sum: return "(" + k + "-(" + terms + "))&" + mask;
        case ChecksumOp::exclusive_or:
            return "(" + (c.constant ? k + "^" : "") + terms + ")&" + mask;
    }
    return "";
}

}  // namespace

std::string bits_expression(const Layout& layout, int first, int width) {
    std::vector<std::string> terms;
    for (int p = first; p < first + width;) {
        const Field* f = field_at(layout, p);
        if (f == nullptr) return "0";
        int end = std::min(first + width, f->first + f->width);
        int w = end - p;
        std::string piece;
        if (!f->name.empty()) {
            piece = p == f->first && w == f->width ? f->name : bitfield(layout, *f, p, w, false);
        } else {
            piece = dependent_text(layout, *f, p, w);
        }
        int offset = p - first;
        int scale = layout.msb_first ? width - offset - w : offset;
        if (scale > 0) piece += "*" + std::to_string(uint64_t(1) << scale);
        terms.push_back(piece);
        p = end;
    }
    if (terms.size() == 1) return terms[0];
    std::string text = "(";
    for (size_t i = 0; i < terms.size(); ++i) text += (i ? "+" : "") + terms[i];
    return text + ")";
}

std::string write_irp(const Structure& s, const Layout& layout) {
    std::string general = "{";
    if (s.carrier_hz > 0) general += irp_number(s.carrier_hz / 1000.0, 3) + "k,";
    general += unit_text(s);
    if (s.msb_first) general += ",msb";
    general += "}";
    std::string text = general + bit_code_text(s.bit_codes[0]);

    // The frames in one stream; a repeat in parentheses of its own, or the
    // whole stream repeated when it is the only frame.
    std::vector<std::string> parts;
    int bit = 0;
    for (size_t i = 0; i < s.frames.size(); ++i) {
        std::string frame = frame_text(s, layout, s.frames[i], bit);
        bool last = i + 1 == s.frames.size();
        if (last && s.repeat != Repeat::none && s.frames.size() > 1) {
            parts.push_back("(" + frame + ")" + (s.repeat == Repeat::star ? "*" : "+"));
        } else if (i > 0 && s.frames[i].ending == Ending::extent &&
                   !s.frames[i].extent_from_first) {
            parts.push_back("(" + frame + ")");  // its extent from its own start
        } else {
            parts.push_back(frame);
        }
    }
    text += "(";
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? "," : "") + parts[i];
    text += ")";
    if (s.frames.size() == 1 && s.repeat != Repeat::none)
        text += s.repeat == Repeat::star ? "*" : "+";

    if (!layout.checksums.empty()) {
        text += "{";
        bool first = true;
        for (const Field& f : layout.fields) {
            if (f.kind != FieldKind::checksum) continue;
            text += (first ? "" : ",") + f.name + "=" +
                    checksum_text(layout, layout.checksums[size_t(f.checksum)]);
            first = false;
        }
        text += "}";
    }
    std::string params;
    for (const Field& f : layout.fields) {
        if (f.name.empty() || f.kind == FieldKind::checksum) continue;
        uint64_t most = f.width >= 64 ? ~uint64_t(0) : (uint64_t(1) << f.width) - 1;
        params += (params.empty() ? "" : ",") + f.name + ":0.." + std::to_string(most);
        if (f.kind == FieldKind::constant) params += "=" + std::to_string(f.value);
    }
    if (!params.empty()) text += "[" + params + "]";
    return text;
}

}  // namespace analyze
