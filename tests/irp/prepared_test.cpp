#include "irtool/irp/prepared.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <random>
#include <sstream>

#include "irp_signals.h"
#include "irtool/irp/database.h"
#include "irtool/irp/renderer.h"

// The engine's sample, prepared by the build (tests/irp/CMakeLists.txt).
extern const irp::PreparedFile irp_test_sample;

namespace {

std::string sample_text() {
    std::ifstream in(IRP_TEST_DATA "/protocols.irp");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every reading of a signal, with the runs each explains.
std::string readings(const irp::Database& db, const std::vector<uint32_t>& signal,
                     double carrier_hz) {
    std::string out;
    for (const irp::Frame& f : db.identify(signal, carrier_hz)) {
        for (size_t k = 0; k <= f.alternatives.size(); ++k) {
            const irp::Match& m = k == 0 ? f.best : f.alternatives[k - 1];
            out += irp::match_text(m) + " [" + std::to_string(m.reading.first_run) + "-" +
                   std::to_string(m.reading.last_run) + "] ";
        }
        out += "; ";
    }
    return out;
}

// An entry's every field.
std::string entry_text(const irp::ProtocolEntry& e) {
    std::ostringstream out;
    out.precision(17);
    out << e.name << '|' << e.irp << '|' << e.line << '|' << e.decode_only << e.reject_repeatless
        << e.carrier_required << '|' << e.relative_tolerance.value_or(-2) << '|'
        << e.absolute_tolerance.value_or(-2) << '|' << e.frequency_tolerance.value_or(-2) << '|'
        << e.minimum_leadout.value_or(-2) << '|' << e.note;
    for (const irp::Preference& p : e.prefer_over)
        out << "|over " << p.protocol << " if " << p.condition << " @" << p.line;
    for (const std::string& a : e.aliases) out << "|alias " << a;
    for (const irp::KernelLine& k : e.kernel)
        out << "|kernel " << k.protocol << ' ' << k.layout << " if " << k.condition << " @"
            << k.line;
    for (const irp::ShownLine& k : e.shown)
        out << "|show " << k.repeat << ' ' << k.text << " if " << k.condition << " @" << k.line;
    return out.str();
}

// A prefilter window's every field, to 17 digits.
std::string fields(const irp::Prefilter::Window* w) {
    if (w == nullptr) return "none";
    std::ostringstream out;
    out.precision(17);
    out << w->mark_low << ' ' << w->mark_high << ' ' << w->space_low << ' ' << w->space_high << ' '
        << w->carrier_hz << ' ' << w->carrier_tolerance << ' ' << w->lead_in_us << ' '
        << w->frame.known << ' ' << w->frame.runs << ' ' << w->frame.leadout_low << ' '
        << w->frame.check_count;
    for (size_t k = 0; k < w->frame.check_count; ++k) {
        out << ' ' << w->frame.checks[k].run << ' ' << w->frame.checks[k].low << ' '
            << w->frame.checks[k].high;
    }
    out << ' ' << w->quantum_us << ' ' << w->relative << ' ' << w->absolute_us << ' '
        << w->least.runs << ' ' << w->least.leadout_low << ' ' << w->carrier_required << ' '
        << w->time.high_us << ' ' << w->time.leadout_low;
    return out.str();
}

// Signals of every protocol of the sample, and noise.
std::vector<std::vector<uint32_t>> signals(const irp::Database& db) {
    std::vector<std::vector<uint32_t>> out;
    std::mt19937_64 random(9);
    for (size_t i = 0; i < db.size(); ++i) {
        const irp::Plan& plan = db.protocol(i).plan;
        for (int n = 0; n < 4; ++n) {
            std::vector<irp::NamedValue> given;
            for (const irp::Parameter& p : plan.irp.parameters) {
                given.push_back(
                    {plan.irp.pool.name(p.name), int64_t(p.min + random() % (p.max - p.min + 1))});
            }
            irp::Rendering r;
            std::string why;
            if (irp::render(plan, given, r, why)) out.push_back(held(r, n % 3));
        }
    }
    for (int n = 0; n < 50; ++n) {
        std::vector<uint32_t> noise(2 + random() % 100);
        for (uint32_t& d : noise) d = uint32_t(100 + random() % 10000);
        out.push_back(noise);
    }
    return out;
}

// The prepared form is what a fresh compile of its text gives: written
// again from the database it loads, it is the same source byte for byte, and
// that database reads every signal as the freshly compiled one does.
TEST(Prepared, LoadsWhatAFreshCompileGives) {
    const std::string text = sample_text();
    irp::Database fresh, prepared;
    std::string why;
    ASSERT_TRUE(fresh.load(text, "protocols.irp", why)) << why;
    prepared.load(irp_test_sample);
    ASSERT_EQ(prepared.size(), fresh.size());
    // Every entry as the file reads, each name and alias finding the same
    // protocol, in any letter case.
    for (size_t i = 0; i < fresh.size(); ++i) {
        EXPECT_EQ(entry_text(prepared.entry(i)), entry_text(fresh.entry(i)));
        std::vector<std::string> names = fresh.entry(i).aliases;
        names.push_back(fresh.entry(i).name);
        for (std::string name : names) {
            EXPECT_EQ(prepared.find(name), &prepared.protocol(fresh.find(name)->index)) << name;
            for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_EQ(prepared.find(name) == nullptr, fresh.find(name) == nullptr) << name;
        }
    }
    for (size_t i = 0; i < fresh.size(); ++i) {
        EXPECT_EQ(fields(prepared.prefilter().window(i)), fields(fresh.prefilter().window(i)))
            << fresh.entry(i).name;
    }
    EXPECT_EQ(irp::prepared_source(prepared, text, "protocols.irp", "irp_test_sample"),
              irp::prepared_source(fresh, text, "protocols.irp", "irp_test_sample"));
    for (const std::vector<uint32_t>& signal : signals(fresh)) {
        for (double carrier : {0.0, 38000.0}) {
            EXPECT_EQ(readings(prepared, signal, carrier), readings(fresh, signal, carrier))
                << text_of(signal);
        }
    }
    // Found by name, a protocol is compiled as the fresh one is.
    const irp::Protocol* nec1 = prepared.find("nec");
    ASSERT_NE(nec1, nullptr);
    EXPECT_EQ(nec1->entry.name, "NEC1");
    EXPECT_EQ(nec1->plan.prefix.code.size(), fresh.find("nec")->plan.prefix.code.size());
    EXPECT_EQ(nec1->preferred_over.size(), fresh.find("nec")->preferred_over.size());
}

// A database moves whole, what it has not compiled yet too, and leaves the
// one it moved from empty.
TEST(Prepared, ADatabaseMovesWithWhatItHasNotCompiledYet) {
    const std::string text = sample_text();
    irp::Database fresh;
    std::string why;
    ASSERT_TRUE(fresh.load(text, "protocols.irp", why)) << why;
    const std::vector<std::vector<uint32_t>> all = signals(fresh);
    for (bool lazy : {false, true}) {
        irp::Database from;
        if (lazy) {
            from.load(irp_test_sample);
        } else {
            ASSERT_TRUE(from.load(text, "protocols.irp", why)) << why;
        }
        // One signal read before the move: some protocols compiled, most not.
        const std::string first = readings(from, all.front(), 0);
        irp::Database moved(std::move(from));
        EXPECT_EQ(from.size(), 0u);
        EXPECT_EQ(from.find("NEC1"), nullptr);
        EXPECT_TRUE(from.identify(all.front(), 0).empty());
        irp::Database assigned;
        assigned = std::move(moved);
        ASSERT_EQ(assigned.size(), fresh.size());
        EXPECT_EQ(readings(assigned, all.front(), 0), first);
        for (const std::vector<uint32_t>& signal : all) {
            EXPECT_EQ(readings(assigned, signal, 0), readings(fresh, signal, 0))
                << lazy << " " << text_of(signal);
        }
        ASSERT_NE(assigned.find("nec"), nullptr);
        EXPECT_EQ(assigned.find("nec")->entry.name, "NEC1");
    }
}

}  // namespace
