#include "irtool/irp/renderer.h"

#include <cmath>

namespace irp {

namespace {

// No protocol sends a part of more durations than this; a bigger one is a
// runaway count, stopped before it fills memory.
constexpr size_t MAX_PART_DURATIONS = 200000;
// Bitspec entries that send bitfields through bitspecs of their own, deeper
// than any protocol nests them.
constexpr int MAX_ENTRY_DEPTH = 8;

class Emitter {
public:
    Emitter(const Plan& plan, Environment& env, std::vector<RenderedSymbol>* symbols)
        : plan_(plan), env_(env), symbols_(symbols) {}

    void begin_part() {
        out_.clear();
        marks_.assign(1, elapsed_);
        part_start_ = elapsed_;
        ++part_;
        part_symbols_ = symbols_ == nullptr ? 0 : symbols_->size();
    }
    bool run(const Program& program, int depth = 0);
    // The part as the signal sends it: its leading gap moved to its end,
    // rounded to whole microseconds.
    bool finish(std::vector<uint32_t>& part);
    const std::string& why() const { return why_; }

private:
    const Plan& plan_;
    Environment& env_;
    std::vector<double> out_;  // + flash, - gap
    std::vector<double> marks_;
    double elapsed_ = 0;
    std::string why_;
    std::vector<RenderedSymbol>* symbols_;
    double part_start_ = 0;
    int part_ = -1;
    size_t part_symbols_ = 0;  // the first symbol of the part in symbols_

    bool fail(const std::string& what) {
        if (why_.empty()) why_ = what;
        return false;
    }
    bool emit(double d) {
        if (d == 0) return true;
        elapsed_ += std::fabs(d);
        if (!out_.empty() && (out_.back() < 0) == (d < 0)) {
            out_.back() += d;
        } else {
            if (out_.size() >= MAX_PART_DURATIONS) return fail("the signal is too long");
            out_.push_back(d);
        }
        return true;
    }
    bool value(int node, int64_t& v) {
        if (plan_.irp.pool.evaluate(node, env_, v)) return true;
        return fail("cannot work out " + plan_.irp.pool.text(node));
    }
    bool duration(const Instruction& in, double& us) {
        if (in.node < 0) {
            us = in.us;
            return true;
        }
        int64_t v;
        if (!value(in.node, v)) return false;
        if (v < 0) return fail("a negative duration: " + plan_.irp.pool.text(in.node));
        us = double(v) * in.us;
        return true;
    }
    bool bits(const Instruction& in, int depth, struct BitQueue& queue);
    bool symbol(const CompiledBitspec& b, size_t symbol, int depth);
};

// Bits of consecutive bitfields waiting to fill a symbol (most
// significant first).
struct BitQueue {
    uint64_t value = 0;
    int count = 0;
};

bool Emitter::symbol(const CompiledBitspec& b, size_t symbol, int depth) {
    // Symbols of the part's own bitfields, not those inside a bitspec entry.
    const bool traced = symbols_ != nullptr && depth == 0;
    const size_t at = traced ? symbols_->size() : 0;
    if (traced) {
        const double from = elapsed_ - part_start_;
        symbols_->push_back({part_, from, from, uint64_t(symbol), b.bits_per_symbol});
    }
    bool ok = true;
    if (b.simple) {
        for (double d : b.durations[symbol]) ok = ok && emit(d);
    } else {
        ok = run(b.entries[symbol], depth + 1);
    }
    if (traced) (*symbols_)[at].end_us = elapsed_ - part_start_;
    return ok;
}

bool Emitter::bits(const Instruction& in, int depth, BitQueue& queue) {
    const Node& field = plan_.irp.pool.node(in.field);
    int64_t data, width, shift = 0;
    if (!value(field.a, data) || !value(field.b, width)) return false;
    if (field.c >= 0 && !value(field.c, shift)) return false;
    const CompiledBitspec& b = plan_.bitspecs[size_t(in.bitspec)];
    const int k = b.bits_per_symbol;
    if (width < 0 || width > 64 || shift < 0) {
        return fail("a bitfield of " + std::to_string(width) + " bits from bit " +
                    std::to_string(shift));
    }
    const uint64_t v =
        bitfield_value(uint64_t(data), width, shift, field.complement, field.reverse);
    if (plan_.irp.general.msb) {
        for (int64_t bit = width - 1; bit >= 0; --bit) {
            queue.value = (queue.value << 1) | ((v >> bit) & 1);
            if (++queue.count < k) continue;
            if (!symbol(b, size_t(queue.value), depth)) return false;
            queue = BitQueue{};
        }
        return true;
    }
    if (width % k != 0) return fail("a bitfield of " + std::to_string(width) + " bits");
    for (int64_t j = 0; j < width / k; ++j) {
        if (!symbol(b, size_t((v >> (j * k)) & low_mask(k)), depth)) return false;
    }
    return true;
}

bool Emitter::run(const Program& program, int depth) {
    if (depth > MAX_ENTRY_DEPTH) return fail("bitspecs nested too deeply");
    BitQueue queue;
    for (const Instruction& in : program.code) {
        if (queue.count != 0 && in.code != Code::bits) {
            return fail("bitfields that do not fill whole symbols");
        }
        double us;
        switch (in.code) {
            case Code::flash:
            case Code::gap:
                if (!duration(in, us) || !emit(in.code == Code::flash ? us : -us)) return false;
                break;
            case Code::extent: {
                if (!duration(in, us)) return false;
                const double gap = us - (elapsed_ - marks_.back());
                if (gap <= 0) return fail("a stream longer than its extent");
                if (!emit(-gap)) return false;
                marks_.back() = elapsed_;
                break;
            }
            case Code::bits:
                if (!bits(in, depth, queue)) return false;
                break;
            case Code::assign: {
                int64_t v;
                if (!value(in.node, v)) return false;
                env_.set(in.target, v);
                break;
            }
            case Code::begin: marks_.push_back(elapsed_); break;
            case Code::end:
                if (marks_.size() > 1) marks_.pop_back();
                break;
        }
    }
    if (queue.count != 0) return fail("bitfields that do not fill whole symbols");
    return true;
}

bool Emitter::finish(std::vector<uint32_t>& part) {
    part.clear();
    if (!out_.empty() && out_.front() < 0) {
        const double lead = out_.front();
        if (symbols_ != nullptr) {
            for (size_t i = part_symbols_; i < symbols_->size(); ++i) {
                (*symbols_)[i].start_us += lead;
                (*symbols_)[i].end_us += lead;
            }
        }
        out_.erase(out_.begin());
        if (!out_.empty()) {
            if (out_.back() < 0) {
                out_.back() += lead;
            } else {
                out_.push_back(lead);
            }
        }
    }
    for (double d : out_) {
        const double us = std::round(std::fabs(d));
        if (us > double(UINT32_MAX)) return fail("a duration longer than 4294967295 us");
        part.push_back(uint32_t(us));
    }
    return true;
}

}  // namespace

bool complete_parameters(const Plan& plan, const std::vector<NamedValue>& given, Environment& env,
                         std::string& why) {
    const Irp& irp = plan.irp;
    for (size_t i = 0; i < given.size(); ++i) {
        const int name = irp.pool.find_name(given[i].name);
        if (name < 0 || irp.parameter(name) == nullptr) {
            why = "no parameter " + given[i].name;
            return false;
        }
        if (env.known(name)) {
            why = "parameter " + given[i].name + " given twice";
            return false;
        }
        env.set(name, given[i].value);
    }
    // Defaults may refer to other parameters (S=255-D): as many rounds as
    // it takes.
    for (bool progress = true; progress;) {
        progress = false;
        for (const Parameter& p : irp.parameters) {
            int64_t v;
            if (env.known(p.name) || p.default_node < 0 ||
                !irp.pool.evaluate(p.default_node, env, v)) {
                continue;
            }
            env.set(p.name, v);
            progress = true;
        }
    }
    for (const Parameter& p : irp.parameters) {
        const std::string& name = irp.pool.name(p.name);
        if (!env.known(p.name)) {
            why = "parameter " + name + " is missing";
            return false;
        }
        const int64_t v = env.raw(p.name);
        if (v < 0 || uint64_t(v) < p.min || uint64_t(v) > p.max) {
            why = name + "=" + std::to_string(v) + " lies outside " + std::to_string(p.min) + ".." +
                  std::to_string(p.max);
            return false;
        }
    }
    return true;
}

bool render(const Plan& plan, const std::vector<NamedValue>& parameters, Rendering& out,
            std::string& why, std::vector<RenderedSymbol>* symbols) {
    out = Rendering{};
    Environment env(plan.irp);
    if (!complete_parameters(plan, parameters, env, why)) return false;
    if (symbols != nullptr) symbols->clear();
    Emitter emitter(plan, env, symbols);
    bool ok = true;
    emitter.begin_part();
    ok = emitter.run(plan.prefix);
    if (plan.repeating && plan.copies[0].present) {
        for (int n = 0; ok && n < plan.intro_copies; ++n) ok = emitter.run(plan.copies[0]);
    }
    ok = ok && emitter.finish(out.intro);
    emitter.begin_part();
    if (ok && plan.repeating && plan.copies[1].present) ok = emitter.run(plan.copies[1]);
    ok = ok && emitter.finish(out.repeat);
    emitter.begin_part();
    if (ok && plan.ending_copy && plan.copies[2].present) ok = emitter.run(plan.copies[2]);
    ok = ok && emitter.run(plan.suffix) && emitter.finish(out.ending);
    if (!ok) {
        why = emitter.why();
        return false;
    }
    out.carrier_hz = plan.irp.general.frequency_hz;
    out.duty_percent = plan.irp.general.duty_percent;
    for (const Parameter& p : plan.irp.parameters) {
        if (p.persistent) out.persistent.push_back({plan.irp.pool.name(p.name), env.raw(p.name)});
    }
    return true;
}

}  // namespace irp
