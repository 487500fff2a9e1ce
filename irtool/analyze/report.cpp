#include "irtool/analyze/report.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "irtool/analyze/irp_writer.h"

namespace analyze {

namespace {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char* fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

std::string percent(double fraction) {
    return std::to_string(int(std::lround(fraction * 100))) + " %";
}

std::string us_text(double us) {
    if (us >= 10000) return irp_number(us / 1000, 2) + " ms";
    return irp_number(us, 1) + " us";
}

std::string duration_text(const Duration& d) {
    std::string kind = d.mark ? "mark " : "space ";
    if (d.units > 0) return kind + std::to_string(d.units);
    return kind + us_text(d.us);
}

std::string symbol_text(const std::vector<Duration>& symbol) {
    std::string text;
    for (size_t k = 0; k < symbol.size(); ++k) text += (k ? ", " : "") + duration_text(symbol[k]);
    return text;
}

std::string bit_code_text(const BitCode& code) {
    std::string text;
    for (size_t v = 0; v < code.symbols.size(); ++v) {
        std::string value;
        for (int b = code.bits_per_symbol - 1; b >= 0; --b) value += char('0' + ((v >> b) & 1));
        text += (v ? "; " : "") + value + " = " + symbol_text(code.symbols[v]);
    }
    return text;
}

std::string frame_text(const Frame& frame) {
    std::string text;
    for (const Element& e : frame.elements) {
        if (!text.empty()) text += ", ";
        if (e.kind == Element::Kind::duration) {
            text += duration_text(e.duration);
        } else {
            text += std::to_string(e.bits) + (e.bits == 1 ? " bit" : " bits");
            if (e.code != 0) text += " of double width";
        }
    }
    if (frame.ending == Ending::gap) text += ", then a gap of " + us_text(frame.ending_us);
    if (frame.ending == Ending::extent)
        text += frame.extent_from_first
                    ? ", the frames " + us_text(frame.ending_us) + " long together with this gap"
                    : ", the frame " + us_text(frame.ending_us) + " long with its gap";
    return text;
}

std::string range_text(int first, int width) {
    if (width == 1) return "bit " + std::to_string(first);
    return "bits " + std::to_string(first) + "-" + std::to_string(first + width - 1);
}

std::string signal_name(const Analysis& a, size_t i) {
    if (i >= a.signals.size()) return "";
    if (!a.signals[i].name.empty()) return a.signals[i].name;
    return "signal " + std::to_string(i + 1);
}

std::string names_list(const Analysis& a, bool fitting) {
    std::string text;
    size_t shown = 0, count = 0;
    for (const SignalResult& s : a.signals) {
        if (s.fits != fitting) continue;
        ++count;
        if (shown < 8) {
            text += (shown ? ", " : "") + (s.name.empty() ? std::string("(unnamed)") : s.name);
            ++shown;
        }
    }
    if (count > shown) text += format(" and %zu more", count - shown);
    return text;
}

std::string field_description(const Analysis& a, const Field& f) {
    const Layout& l = a.layout;
    std::string where = range_text(f.first, f.width);
    switch (f.kind) {
        case FieldKind::constant:
            return format("%-6s %-12s never changes: %llu (0x%llX)", f.name.c_str(), where.c_str(),
                          (unsigned long long)f.value, (unsigned long long)f.value);
        case FieldKind::free: return format("%-6s %-12s changes", f.name.c_str(), where.c_str());
        case FieldKind::copy:
        case FieldKind::complement:
        case FieldKind::reversed:
        case FieldKind::reversed_complement: {
            bool reversed =
                f.kind == FieldKind::reversed || f.kind == FieldKind::reversed_complement;
            int low = reversed ? f.source_first - f.width + 1 : f.source_first;
            const char* what = f.kind == FieldKind::copy         ? "a copy of"
                               : f.kind == FieldKind::complement ? "the complement of"
                               : f.kind == FieldKind::reversed
                                   ? "in reverse order,"
                                   : "complemented and in reverse order,";
            return format("%-6s %-12s always %s %s", "", where.c_str(), what,
                          range_text(low, f.width).c_str());
        }
        case FieldKind::checksum: {
            const Checksum& c = l.checksums[size_t(f.checksum)];
            std::string from;
            int first = c.summands.front(), last = c.summands.back() + c.chunk - 1;
            from = (c.chunk == 8 ? "bytes at " : "nibbles at ") +
                   range_text(first, last - first + 1).substr(5);
            if (int(c.summands.size()) * c.chunk != last - first + 1) from += " but itself";
            std::string op = c.op == ChecksumOp::sum           ? "sum of"
                             : c.op == ChecksumOp::negated_sum ? "negated sum of"
                                                               : "XOR of";
            return format("%-6s %-12s checksum: %s %s, %s 0x%llX, modulo %d (seen with %d values)",
                          f.name.c_str(), where.c_str(), op.c_str(), from.c_str(),
                          c.op == ChecksumOp::sum           ? "plus"
                          : c.op == ChecksumOp::negated_sum ? "from"
                                                            : "XOR",
                          (unsigned long long)c.constant, 1 << c.width, c.distinct);
        }
    }
    return "";
}

void byte_table(const Analysis& a, const std::vector<BitRun>& runs, std::string& out) {
    std::vector<const SignalResult*> fitting;
    for (const SignalResult& s : a.signals)
        if (s.fits) fitting.push_back(&s);
    if (fitting.size() < 2) return;
    out += format("Bytes (%s first), and which differ:\n", a.layout.msb_first ? "msb" : "lsb");
    std::vector<std::string> rows;
    size_t name_width = 6;
    for (const SignalResult* s : fitting)
        name_width = std::max(name_width, std::min<size_t>(s->name.size(), 16));
    std::vector<std::vector<std::string>> cells(fitting.size());
    std::vector<bool> differs;
    for (const BitRun& r : runs)
        for (int at = r.first; at < r.first + r.bits; at += 8) {
            int w = std::min(8, r.first + r.bits - at);
            bool differ = false;
            std::string first_value;
            for (size_t i = 0; i < fitting.size(); ++i) {
                std::string v = format(
                    "%02llX",
                    (unsigned long long)bits_value(fitting[i]->payload, at, w, a.layout.msb_first));
                if (i == 0) first_value = v;
                if (v != first_value) differ = true;
                cells[i].push_back(v);
            }
            differs.push_back(differ);
        }
    for (size_t i = 0; i < fitting.size(); ++i) {
        std::string row = "  " + fitting[i]->name.substr(0, 16);
        row.resize(name_width + 3, ' ');
        for (const std::string& c : cells[i]) row += c + " ";
        row.pop_back();
        out += row + "\n";
    }
    std::string mark = "  differ";
    mark.resize(name_width + 3, ' ');
    for (bool d : differs) mark += d ? "^^ " : "   ";
    while (!mark.empty() && mark.back() == ' ') mark.pop_back();
    out += mark + "\n";
    if (fitting.size() == 2) {
        std::string list;
        size_t byte = 0;
        for (size_t k = 0; k < differs.size(); ++k) {
            if (!differs[k]) continue;
            list += (list.empty() ? "" : ", ") +
                    format("byte %zu (%s to %s)", k, cells[0][k].c_str(), cells[1][k].c_str());
            ++byte;
        }
        out += "  " + (list.empty() ? std::string("no byte differs") : list) + "\n";
    }
}

}  // namespace

std::string bits_text(const std::vector<uint8_t>& payload, const std::vector<BitRun>& runs) {
    std::string text;
    for (const BitRun& r : runs) {
        if (!text.empty()) text += " | ";
        for (int k = 0; k < r.bits; ++k) {
            if (k > 0 && k % 8 == 0) text += ' ';
            text += char('0' + payload[size_t(r.first + k)]);
        }
    }
    return text;
}

std::string hex_text(const std::vector<uint8_t>& payload, const std::vector<BitRun>& runs,
                     bool msb_first) {
    std::string text;
    for (const BitRun& r : runs) {
        if (!text.empty()) text += " |";
        for (int at = r.first; at < r.first + r.bits; at += 8) {
            int w = std::min(8, r.first + r.bits - at);
            text += format(" %0*llX", w > 4 ? 2 : 1,
                           (unsigned long long)bits_value(payload, at, w, msb_first));
        }
    }
    return text.empty() ? text : text.substr(1);
}

std::string format_report(const Analysis& a) {
    std::string out;
    if (!a.found) {
        out += "No structure found.\nTried:\n";
        for (const std::string& t : a.tried) out += "  " + t + "\n";
        return out;
    }
    const Structure& s = a.structure;
    std::vector<BitRun> runs = bit_runs(s);
    size_t fitting = 0;
    for (const SignalResult& r : a.signals) fitting += r.fits;
    out += format("Signals: %zu", a.signals.size());
    if (fitting == a.signals.size()) {
        out += " (" + names_list(a, true) + ")";
    } else {
        out += format(", %zu of them share one structure (%s); not: %s", fitting,
                      names_list(a, true).c_str(), names_list(a, false).c_str());
    }
    out += "\n";
    out += "Carrier: " +
           (s.carrier_hz ? std::to_string(s.carrier_hz) + " Hz" : std::string("unknown")) + "\n";
    out += format("Structure: %s, %d bits, %zu frame%s (%s)\n", coding_name(s.coding),
                  s.payload_bits(), s.frames.size(), s.frames.size() == 1 ? "" : "s",
                  sureness_name(a.sureness));
    out += "  unit     " + us_text(s.unit_us);
    if (std::fabs(a.skew_us) >= 1)
        out += format(
            " (marks measured %.0f us %s and spaces as much %s, as a receiver makes them: left "
            "out)",
            std::fabs(a.skew_us), a.skew_us > 0 ? "long" : "short",
            a.skew_us > 0 ? "short" : "long");
    out += "\n";
    out += "  bits     " + bit_code_text(s.bit_codes[0]) + "\n";
    if (s.bit_codes.size() > 1) out += "  double   " + bit_code_text(s.bit_codes[1]) + "\n";
    for (size_t f = 0; f < s.frames.size(); ++f) {
        bool repeat = f + 1 == s.frames.size() && s.repeat != Repeat::none;
        std::string label = repeat ? (s.repeat == Repeat::star ? "repeat" : "frame, repeated")
                                   : "frame " + std::to_string(f + 1);
        out += format("  %-8s %s\n", label.c_str(), frame_text(s.frames[f]).c_str());
    }
    out += format(
        "Fit: %zu of %zu runs within 10 %% of their nominal length (mean %s, worst %s: run %zu of "
        "%s); "
        "%s of the runs are bits\n",
        a.fit.within, a.fit.runs, percent(a.fit.mean).c_str(), percent(a.fit.worst).c_str(),
        a.fit.worst_run, signal_name(a, a.fit.worst_signal).c_str(), percent(a.coverage).c_str());

    std::vector<std::vector<uint8_t>> payloads = a.payloads();
    if (payloads.size() == 1 || (!payloads.empty() && a.layout.signals <= 1)) {
        const auto& p = payloads[0];
        out += format("Payload: %zu bits, in the order sent\n", p.size());
        out += "  bits     " + bits_text(p, runs) + "\n";
        out += "  hex      " + hex_text(p, runs, false) +
               "  (lsb first: each byte's first bit is its lowest)\n";
        out += "  hex      " + hex_text(p, runs, true) + "  (msb first)\n";
    } else if (!payloads.empty()) {
        int fixed = 0, changing = 0, following = 0, sums = 0;
        for (const Field& f : a.layout.fields) {
            switch (f.kind) {
                case FieldKind::constant: fixed += f.width; break;
                case FieldKind::free: changing += f.width; break;
                case FieldKind::checksum: sums += f.width; break;
                default: following += f.width; break;
            }
        }
        out += format(
            "Bits: %d never change (the device), %d change (the command), %d follow others, %d are "
            "checksums\n",
            fixed, changing, following, sums);
        out += format("Fields (%s first), from %d different signals:\n",
                      a.layout.msb_first ? "msb" : "lsb", a.layout.signals);
        for (const Field& f : a.layout.fields) out += "  " + field_description(a, f) + "\n";
        if (s.payload_bits() > 32) byte_table(a, runs, out);
    }
    out += "IRP: " + a.irp + "\n";
    for (const SignalResult& r : a.signals) {
        if (!r.fits) continue;
        std::string values;
        for (const Field& f : a.layout.fields) {
            if (f.name.empty() || (f.kind != FieldKind::free && a.layout.signals > 1)) continue;
            uint64_t value = bits_value(r.payload, f.first, f.width, a.layout.msb_first);
            values += format(" %s=%llu", f.name.c_str(), (unsigned long long)value);
        }
        if (!values.empty())
            out += "  " + (r.name.empty() ? std::string("signal") : r.name) + ":" + values + "\n";
    }
    if (!a.chosen.empty()) {
        out += "Chosen, not measured:\n";
        for (const std::string& c : a.chosen) out += "  - " + c + "\n";
    }
    if (!a.hints.empty()) {
        out += "Hints:\n";
        for (const std::string& h : a.hints) out += "  - " + h + "\n";
    }
    for (const SignalResult& r : a.signals)
        if (!r.fits)
            out += "Not read: " + (r.name.empty() ? std::string("signal") : r.name) + ": " +
                   r.why_not + "\n";
    return out;
}

}  // namespace analyze
