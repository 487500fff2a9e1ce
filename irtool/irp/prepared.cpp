#include "irtool/irp/prepared.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "irtool/irp/database.h"

namespace irp {

namespace {

// A double as C++ reads it back exactly: hexadecimal, or the infinity. A
// NaN would stop the build: `nan` names nothing in the source.
std::string literal(double d) {
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    if (std::isnan(d)) return "nan";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", d);
    return buffer;
}

// Text as a string literal, a line of the file a line of the source.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n\"\n    \"";
        } else if (u < 0x20 || u >= 0x7f) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", u);
            out += octal;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string window_text(const Prefilter::Window& w) {
    std::string out = "{" + literal(w.mark_low) + ", " + literal(w.mark_high) + ", " +
                      literal(w.space_low) + ", " + literal(w.space_high) + ", " +
                      literal(w.carrier_hz) + ", " + literal(w.carrier_tolerance) + ", " +
                      literal(w.lead_in_us) + ",\n      {" + (w.frame.known ? "true" : "false") +
                      ", " + std::to_string(w.frame.runs) + ", " + literal(w.frame.leadout_low) +
                      ", {";
    for (size_t k = 0; k < FixedFrame::MAX_CHECKS; ++k) {
        const FixedFrame::Check& c = w.frame.checks[k];
        const bool used = k < w.frame.check_count;
        out += std::string(k == 0 ? "" : ", ") + "{" + std::to_string(used ? c.run : 0) + ", " +
               literal(used ? c.low : 0) + ", " + literal(used ? c.high : 0) + "}";
    }
    return out + "}, " + std::to_string(w.frame.check_count) + "},\n      " +
           literal(w.quantum_us) + ", " + literal(w.relative) + ", " + literal(w.absolute_us) +
           ", {" + std::to_string(w.least.runs) + ", " + literal(w.least.leadout_low) + "}, " +
           (w.carrier_required ? "true" : "false") + ", {" + literal(w.time.high_us) + ", " +
           literal(w.time.leadout_low) + "}}";
}

std::string bounds_text(const RunBounds& b) {
    return std::string("{") + (b.rendered ? "true" : "false") + ", " +
           std::to_string(b.shortest_mark_us) + ", " + std::to_string(b.shortest_space_us) + ", " +
           std::to_string(b.longest_inner_space_us) + ", " + (b.one_sided ? "true" : "false") +
           "}";
}

}  // namespace

std::string prepared_source(const Database& db, const std::string& text,
                            const std::string& file_name, const std::string& symbol) {
    // Where each line begins, by its number from 1.
    std::vector<size_t> lines{0, 0};
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\n') lines.push_back(at + 1);
    }
    std::string out = "// Made by quivox_irp_prepare from " + file_name +
                      " as the build went: do not edit.\n"
                      "#include <cstdint>\n"
                      "#include <limits>\n\n"
                      "#include \"irtool/irp/prepared.h\"\n\n"
                      "namespace {\n\n"
                      "[[maybe_unused]] constexpr double inf = "
                      "std::numeric_limits<double>::infinity();\n\n"
                      "const char text[] =\n    " +
                      quoted(text) + ";\n\n";
    for (size_t i = 0; i < db.size(); ++i) {
        const ProtocolEntry& e = db.entry(i);
        if (e.aliases.empty()) continue;
        out += "const char* const aliases_" + std::to_string(i) + "[] = {";
        for (size_t k = 0; k < e.aliases.size(); ++k) {
            out += (k == 0 ? "" : ", ") + quoted(e.aliases[k]);
        }
        out += "};\n";
    }
    // Arrays hold one element at least: a file of no protocol has stand-ins.
    out += "\nconst irp::PreparedProtocol protocols[] = {\n";
    for (size_t i = 0; i < db.size(); ++i) {
        const ProtocolEntry& e = db.entry(i);
        out += "    {" + quoted(e.name) + ", " +
               (e.aliases.empty() ? std::string("nullptr") : "aliases_" + std::to_string(i)) +
               ", " + std::to_string(e.aliases.size()) + ", " + std::to_string(lines.at(e.line)) +
               ", " + std::to_string(e.line) + "},\n";
    }
    if (db.size() == 0) out += "    {\"\", nullptr, 0, 0, 0},\n";
    out += "};\n\nconst irp::Prefilter::Window windows[] = {\n";
    std::string filtered;
    for (size_t i = 0; i < db.size(); ++i) {
        const Prefilter::Window* w = db.prefilter().window(i);
        out += "    " + window_text(w != nullptr ? *w : Prefilter::Window{}) + ",\n";
        filtered += std::string(i == 0 ? "" : ", ") + (w != nullptr ? "1" : "0");
    }
    if (db.size() == 0) {
        out += "    {},\n";
        filtered = "0";
    }
    out += "};\n\nconst uint8_t filtered[] = {" + filtered + "};\n\nconst irp::RunBounds bounds[] = {\n";
    for (size_t i = 0; i < db.size(); ++i) out += "    " + bounds_text(db.run_bounds(i)) + ",\n";
    if (db.size() == 0) out += "    {},\n";
    return out + "};\n\n}  // namespace\n\nextern const irp::PreparedFile " + symbol +
           ";\nconst irp::PreparedFile " + symbol + " = {" + quoted(file_name) +
           ", text, sizeof text - 1, protocols, " + std::to_string(db.size()) +
           ", windows, filtered, bounds};\n";
}

}  // namespace irp
