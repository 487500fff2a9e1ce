#include "tests/analyze/blind.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "irtool/analyze/analyze.h"
#include "irtool/analyze/engine.h"
#include "irtool/analyze/report.h"

namespace blind {

namespace {

struct Walk {
    std::vector<int> parameters;
    bool arithmetic = false;  // a sum, a difference, an XOR, a remainder
    bool parity = false;      // a count of one bits
};

void walk(const irp::Irp& irp, int node, Walk& w, int depth = 0) {
    if (node < 0 || depth > 64) return;
    const irp::Node& n = irp.pool.node(node);
    switch (n.op) {
        case irp::Op::name: {
            int name = int(n.value);
            if (const irp::Definition* d = irp.definition(name)) {
                walk(irp, d->node, w, depth + 1);
            } else if (irp.parameter(name) != nullptr) {
                bool seen = false;
                for (int p : w.parameters) seen = seen || p == name;
                if (!seen) w.parameters.push_back(name);
            }
            return;
        }
        case irp::Op::add:
        case irp::Op::subtract:
        case irp::Op::bit_xor:
        case irp::Op::modulo: w.arithmetic = true; break;
        case irp::Op::bit_count: w.parity = true; break;
        default: break;
    }
    walk(irp, n.a, w, depth + 1);
    walk(irp, n.b, w, depth + 1);
    walk(irp, n.c, w, depth + 1);
}

int64_t draw(std::mt19937_64& random, uint64_t min, uint64_t max) {
    uint64_t span = max - min;
    uint64_t v = span == ~uint64_t(0) ? random() : random() % (span + 1);
    return int64_t(min + v);
}

std::vector<irp::NamedValue> draw_parameters(const irp::Plan& plan, std::mt19937_64& random) {
    std::vector<irp::NamedValue> values;
    for (const irp::Parameter& p : plan.irp.parameters)
        values.push_back({plan.irp.pool.name(p.name), draw(random, p.min, p.max)});
    return values;
}

bool same_runs(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, std::string& why) {
    if (a.size() != b.size()) {
        why = std::to_string(b.size()) + " runs, not " + std::to_string(a.size());
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] + 1 < b[i] || b[i] + 1 < a[i]) {
            why = "run " + std::to_string(i) + " is " + std::to_string(b[i]) + ", not " +
                  std::to_string(a[i]);
            return false;
        }
    }
    return true;
}

// The reading of the whole of `durations` by `protocol`.
bool decodes(const irp::Protocol& protocol, const std::vector<uint32_t>& durations,
             irp::Reading& reading) {
    return irp::decode_at(protocol.decodable, durations, 0, nullptr, reading) &&
           reading.last_run + 2 >= durations.size();
}

std::string text_of(const std::vector<irp::NamedValue>& values) {
    std::string text;
    for (const irp::NamedValue& v : values)
        text += (text.empty() ? "" : ",") + v.name + "=" + std::to_string(v.value);
    return text;
}

}  // namespace

size_t checksum_items(const irp::Plan& plan) {
    const irp::Irp& irp = plan.irp;
    size_t items = 0;
    for (const irp::Stream& s : irp.streams)
        for (const irp::Item& item : s.items) {
            if (item.kind != irp::ItemKind::bitfield) continue;
            Walk w;
            walk(irp, item.node, w);
            if (w.parity || (w.arithmetic && w.parameters.size() >= 2)) ++items;
        }
    return items;
}

bool has_checksum(const irp::Plan& plan) { return checksum_items(plan) > 0; }

uint64_t seed_of(const std::string& name) {
    uint64_t h = 14695981039346656037u;  // FNV-1a
    for (unsigned char c : name) h = (h ^ c) * 1099511628211u;
    return h;
}

irp::Database load_database(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    irp::Database db;
    std::string why;
    if (!db.load(text.str(), path, why)) throw std::runtime_error(why);
    return db;
}

Result recover(const irp::Protocol& protocol, uint64_t seed) {
    Result result;
    const irp::Plan& plan = protocol.plan;
    result.has_checksum = has_checksum(plan);
    std::mt19937_64 random(seed);
    std::string why;

    std::vector<analyze::Capture> captures;
    std::vector<std::vector<uint32_t>> signals;
    auto signal_of = [&](const std::vector<irp::NamedValue>& values,
                         std::vector<uint32_t>& durations) {
        return analyze::render_press(plan, values, durations, why);
    };
    for (int i = 0; i < 8; ++i) {
        std::vector<uint32_t> durations;
        if (!signal_of(draw_parameters(plan, random), durations)) {
            result.why = "the protocol does not render: " + why;
            return result;
        }
        captures.push_back({"signal " + std::to_string(i + 1),
                            uint32_t(plan.irp.general.frequency_hz + 0.5), durations});
        signals.push_back(durations);
    }
    analyze::Analysis a = analyze::analyze_captures(captures);
    result.report = analyze::format_report(a);
    if (!a.found) {
        result.why = "no structure found";
        return result;
    }
    result.irp = a.irp;
    irp::Database learned;
    if (!learned.load(analyze::protocol_entry("learned", a), "learned", why)) {
        result.why = "the engine refuses the inferred IRP: " + why;
        return result;
    }
    const irp::Protocol& inferred = learned.protocol(0);
    for (size_t i = 0; i < captures.size(); ++i) {
        if (!a.signals[i].fits) {
            result.why =
                "signal " + std::to_string(i + 1) + " does not fit: " + a.signals[i].why_not;
            return result;
        }
        std::vector<uint32_t> rendered;
        if (!analyze::render_press(inferred.plan,
                                   analyze::engine_parameters(a.layout, a.signals[i].payload),
                                   rendered, why) ||
            !same_runs(signals[i], rendered, why)) {
            result.why = "signal " + std::to_string(i + 1) + " renders otherwise: " + why;
            return result;
        }
    }

    std::vector<irp::NamedValue> ninth = draw_parameters(plan, random);
    std::vector<uint32_t> sent, again;
    irp::Reading by_inferred, by_original;
    if (!signal_of(ninth, sent)) {
        result.why = "the ninth set does not render: " + why;
        return result;
    }
    if (!decodes(inferred, sent, by_inferred)) {
        result.why = "the inferred protocol does not read the ninth set " + text_of(ninth);
        return result;
    }
    if (!analyze::render_press(inferred.plan, by_inferred.parameters, again, why) ||
        !decodes(protocol, again, by_original)) {
        result.why = "the original does not read the ninth set rendered through the inferred IRP";
        return result;
    }
    if (by_original.parameters != ninth) {
        // Parameters the signal does not carry (a default never sent) may
        // read otherwise; the same signal is the same command.
        std::vector<uint32_t> original, read;
        if (!signal_of(ninth, original) || !signal_of(by_original.parameters, read) ||
            original != read) {
            result.why = "the ninth set reads as " + text_of(by_original.parameters) + ", not " +
                         text_of(ninth);
            return result;
        }
    }
    result.recovered = true;

    if (!result.has_checksum) return result;
    if (a.layout.checksums.size() < checksum_items(plan)) {
        result.why = std::to_string(a.layout.checksums.size()) + " of " +
                     std::to_string(checksum_items(plan)) + " checksums inferred";
        return result;
    }
    // Signals of new parameter sets: the inferred protocol reads them only
    // where its definitions give the checksums they were sent with.
    for (int n = 0; n < 4; ++n) {
        std::vector<irp::NamedValue> fresh = draw_parameters(plan, random);
        irp::Reading reading;
        if (!signal_of(fresh, sent) || !decodes(inferred, sent, reading)) {
            result.why = "the inferred checksum is not that of " + text_of(fresh);
            return result;
        }
    }
    result.checksum_recovered = true;
    return result;
}

}  // namespace blind
