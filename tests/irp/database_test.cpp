#include "irtool/irp/database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "irp_signals.h"
#include "irtool/irp/renderer.h"
#include "tests/irp/preferences.h"

namespace {

using irp::NamedValue;

const irp::Database& sample() {
    static irp::Database db;
    static bool loaded = false;
    if (!loaded) {
        std::ifstream in(IRP_TEST_DATA "/protocols.irp");
        std::stringstream text;
        text << in.rdbuf();
        std::string why;
        if (!db.load(text.str(), "protocols.irp", why)) throw std::runtime_error(why);
        loaded = true;
    }
    return db;
}

std::vector<uint32_t> rendered(const irp::Protocol& p, const std::vector<NamedValue>& parameters,
                               int repeats = 2) {
    irp::Rendering r;
    std::string why;
    if (!irp::render(p.plan, parameters, r, why))
        throw std::runtime_error(p.entry.name + ": " + why);
    return held(r, repeats);
}

// "NEC2 D=4,S=251,F=8 | NEC D=4,S=251,F=8 | ..." for a signal's first frame.
std::string readings(const std::vector<uint32_t>& signal, double carrier_hz = 0) {
    const std::vector<irp::Frame> frames = sample().identify(signal, carrier_hz);
    if (frames.empty()) return "none";
    std::string out = irp::match_text(frames[0].best);
    for (const irp::Match& m : frames[0].alternatives) out += " | " + irp::match_text(m);
    return out;
}

TEST(Database, FindsAProtocolByNameOrAlias) {
    const irp::Database& db = sample();
    const struct Case {
        const char* name;
        const char* found;
    } cases[] = {
        {"NEC1", "NEC1"}, {"nec", "NEC1"},          {"NEC", "NEC"},
        {"nec1", "NEC1"}, {"NEC32", "NEC1-f16"},    {"denon{1}", "Denon{1}"},
        {"B&O", "B&O"},   {"G.I.4DTV", "G.I.4DTV"}, {"nothing", ""},
    };
    for (const Case& c : cases) {
        const irp::Protocol* p = db.find(c.name);
        EXPECT_EQ(p == nullptr ? "" : p->entry.name, c.found) << c.name;
    }
}

// Every protocol's signal is read as that protocol, or as one that the file
// names before it for the same signal (through other preferences perhaps),
// and then that protocol's reading is among the alternatives.
TEST(Database, ReadsEveryProtocolsSignalAsItOrAsOneThatIsPreferred) {
    const irp::Database& db = sample();
    std::mt19937_64 random(5);
    for (size_t i = 0; i < db.size(); ++i) {
        const irp::Protocol& p = db.protocol(i);
        for (int n = 0; n < 20; ++n) {
            std::vector<NamedValue> given;
            for (const irp::Parameter& s : p.plan.irp.parameters) {
                if (s.default_node >= 0 && random() % 2 == 0) continue;
                given.push_back({p.plan.irp.pool.name(s.name),
                                 int64_t(s.min + random() % (s.max - s.min + 1))});
            }
            const std::vector<uint32_t> signal = rendered(p, given);
            irp::Environment env(p.plan.irp);
            std::string why;
            ASSERT_TRUE(irp::complete_parameters(p.plan, given, env, why));
            std::vector<NamedValue> expected;
            for (const irp::Parameter& s : p.plan.irp.parameters) {
                expected.push_back({p.plan.irp.pool.name(s.name), env.raw(s.name)});
            }
            const std::vector<irp::Frame> frames =
                db.identify(signal, p.plan.irp.general.frequency_hz);
            ASSERT_EQ(frames.size(), 1u) << p.entry.name << ": " << readings(signal);
            const irp::Match& best = frames[0].best;
            if (best.protocol == &p) {
                EXPECT_EQ(best.reading.parameters, expected) << readings(signal);
                continue;
            }
            EXPECT_TRUE(preferred_through(frames[0], p))
                << p.entry.name << " read as " << readings(signal);
            bool among = false;
            for (const irp::Match& m : frames[0].alternatives) {
                among = among || (m.protocol == &p && m.reading.parameters == expected);
            }
            EXPECT_TRUE(among) << p.entry.name << ": " << readings(signal);
        }
    }
}

// A protocol told from another by its carrier alone reads only a signal
// that gives one, within its frequency tolerance.
TEST(Database, ACarrierRequiredIsOneTheSignalGives) {
    irp::Database db;
    std::string why;
    ASSERT_TRUE(
        db.load("protocol Mix\n"
                "  irp {40k,564}<1,-1|1,-3>(16,-8,D:8,1,^50m)*[D:0..255]\n"
                "  carrier-required true\n"
                "  frequency-tolerance 1000\n",
                "f", why))
        << why;
    irp::Rendering r;
    ASSERT_TRUE(irp::render(db.protocol(0).plan, {{"D", 9}}, r, why)) << why;
    const std::vector<uint32_t> signal = held(r, 1);
    EXPECT_TRUE(db.identify(signal, 0).empty());
    EXPECT_TRUE(db.identify(signal, 38400).empty());
    EXPECT_EQ(db.identify(signal, 40500).size(), 1u);
}

TEST(Database, FindsNothingInNoise) {
    std::mt19937 random(11);
    for (int n = 0; n < 300; ++n) {
        std::vector<uint32_t> noise(2 + random() % 150);
        for (uint32_t& d : noise) d = 100 + random() % 5000;
        EXPECT_EQ(readings(noise), "none") << text_of(noise);
    }
}

// The order of readings: more runs first, then the file's preferences
// (with their conditions), the nearer carrier, file order.
TEST(Database, NamesThePreferredReadingFirst) {
    const irp::Database& db = sample();
    const irp::Protocol& nec1 = *db.find("NEC1");
    // A frame alone: NEC1 wants its ditto; NEC2 is preferred over NEC; the
    // carrier is not known, so Pioneer's 40 kHz is no reason against it.
    EXPECT_EQ(readings(rendered(nec1, {{"D", 4}, {"F", 8}}, 0)),
              "NEC2 D=4,S=251,F=8 | Pioneer D=4,S=251,F=8 | NEC D=4,S=251,F=8 | "
              "NEC1-f16 D=4,S=251,F=63240");
    // With its ditto NEC1 explains more runs; of the readings of the frame
    // alone NEC2 and Pioneer are preferred over none, NEC is NEC2's.
    EXPECT_EQ(readings(rendered(nec1, {{"D", 4}, {"F", 8}}, 1), 38400),
              "NEC1 D=4,S=251,F=8 | NEC1-f16 D=4,S=251,F=63240 | NEC2 D=4,S=251,F=8 | "
              "Pioneer D=4,S=251,F=8 | NEC D=4,S=251,F=8");
    // Pioneer is preferred over NEC2 for its devices 160 to 175 only; else,
    // where the carrier is not known, file order names NEC2.
    const irp::Protocol& pioneer = *db.find("Pioneer");
    EXPECT_EQ(readings(rendered(pioneer, {{"D", 165}, {"F", 1}}, 1)).substr(0, 25),
              "Pioneer D=165,S=90,F=1 | ");
    EXPECT_EQ(readings(rendered(pioneer, {{"D", 10}, {"F", 1}}, 1)).substr(0, 22),
              "NEC2 D=10,S=245,F=1 | ");
    EXPECT_EQ(readings(rendered(pioneer, {{"D", 10}, {"F", 1}}, 1), 40000).substr(0, 25),
              "Pioneer D=10,S=245,F=1 | ");
}

TEST(Database, ReadsTheFramesOfASignalInOrder) {
    const irp::Database& db = sample();
    std::vector<uint32_t> signal = rendered(*db.find("NEC1"), {{"D", 1}, {"F", 2}}, 2);
    const std::vector<uint32_t> rc5 = rendered(*db.find("RC5"), {{"D", 3}, {"F", 4}}, 1);
    signal.back() += 50000;
    signal.insert(signal.end(), rc5.begin(), rc5.end());
    const std::vector<irp::Frame> frames = db.identify(signal, 0);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(irp::match_text(frames[0].best), "NEC1 D=1,S=254,F=2");
    EXPECT_EQ(frames[0].best.reading.repeats, 2);
    EXPECT_EQ(irp::match_text(frames[1].best), "RC5 D=3,F=4,T=0");
    EXPECT_EQ(frames[1].best.reading.first_run, frames[0].best.reading.last_run + 2);
}

// Protocols whose frames are another's with some bits fixed (Roku's is
// NEC's) take the other's read of the runs where no symbol of it had two
// entries that fit: each reads every signal as it does on its own, where
// the bitspec's entries overlap (a gap of 600 is 500 and 750) too.
TEST(Database, ReadsAsItWouldAloneWhereAnotherReadTheRunsFirst) {
    const char* const irps[] = {
        "{38k,500}<1,-1|1,-3>(16,-8,D:8,F:8,1,-20m)*[D:0..255,F:0..255]",
        "{38k,500}<1,-1|1,-3>(16,-8,D:7,1:1,F:8,1,-20m)*[D:0..127,F:0..255]",
        "{38k,500}<1,-1|1,-3>(16,-8,D:8,F:4,0:4,1,-20m)*[D:0..255,F:0..15]",
        "{38k,500}<1,-1|1,-1.5>(16,-8,D:8,F:8,1,-20m)*[D:0..255,F:0..255]",
        "{38k,500}<1,-1|1,-1.5>(16,-8,D:7,1:1,F:8,1,-20m)*[D:0..127,F:0..255]",
        // more fixed bits than the prefilter looks at
        "{38k,500}<1,-1|1,-3>(16,-8,D:4,0:12,1,-20m)*[D:0..15]",
    };
    std::string all;
    std::vector<std::unique_ptr<irp::Database>> alone;
    for (size_t i = 0; i < std::size(irps); ++i) {
        const std::string entry = "protocol P" + std::to_string(i) + "\n  irp " + irps[i] + "\n";
        all += entry;
        alone.push_back(std::make_unique<irp::Database>());
        std::string why;
        ASSERT_TRUE(alone.back()->load(entry, "f", why)) << why;
    }
    irp::Database db;
    std::string why;
    ASSERT_TRUE(db.load(all, "f", why)) << why;
    auto same_readings = [&](const std::vector<uint32_t>& signal) {
        const std::vector<irp::Frame> frames = db.identify(signal, 0);
        for (size_t i = 0; i < alone.size(); ++i) {
            std::string together = "none", own = "none";
            for (const irp::Frame& f : frames) {
                for (size_t k = 0; k <= f.alternatives.size(); ++k) {
                    const irp::Match& m = k == 0 ? f.best : f.alternatives[k - 1];
                    if (m.protocol->index == i && m.reading.first_run == 0)
                        together = irp::match_text(m);
                }
            }
            for (const irp::Frame& f : alone[i]->identify(signal, 0)) {
                if (f.best.reading.first_run == 0) own = irp::match_text(f.best);
            }
            EXPECT_EQ(together, own) << "P" << i << ": " << text_of(signal);
        }
    };
    std::mt19937 random(31);
    for (int n = 0; n < 400; ++n) {
        const irp::Protocol& p = db.protocol(random() % db.size());
        std::vector<NamedValue> given;
        for (const irp::Parameter& s : p.plan.irp.parameters) {
            given.push_back(
                {p.plan.irp.pool.name(s.name), int64_t(s.min + random() % (s.max - s.min + 1))});
        }
        std::vector<uint32_t> signal = rendered(p, given, int(random() % 2));
        for (uint32_t& d : signal) d = uint32_t(d * (0.85 + 0.3 * (random() % 1000) / 1000.0));
        same_readings(signal);
    }
    // P0's frames that P6's fixed bits take only where F's high half is 0.
    for (int f : {0x00, 0x10, 0x80}) {
        same_readings(rendered(db.protocol(0), {{"D", 7}, {"F", f}}, 0));
    }
}

// The prefilter leaves the protocols that may begin with the frame's first
// runs and have its run count: here the NEC variants, not the others.
TEST(Database, TriesOnlyTheProtocolsThatMayFit) {
    const irp::Database& db = sample();
    const std::vector<uint32_t> signal = rendered(*db.find("NEC1"), {{"D", 1}, {"F", 2}}, 0);
    std::vector<size_t> candidates;
    db.candidates(signal, 0, 0, candidates);
    std::string names;
    for (size_t c : candidates) names += db.protocol(c).entry.name + " ";
    EXPECT_EQ(names, "NEC NEC1 NEC2 NEC1-f16 Pioneer B&O ");
}

// A user's file may be anything: mangled copies of the sample's protocols
// load or are refused with a reason, and what loads renders and reads
// without harm (the sanitizer build watches).
TEST(Database, SurvivesMangledProtocols) {
    const irp::Database& db = sample();
    const char alphabet[] = "(){}[]<>|,:;=*+-^~#@!?&0123456789.kmupDFST ";
    std::mt19937 random(3);
    int loaded = 0;
    for (int n = 0; n < 12000; ++n) {
        std::string irp = db.protocol(random() % db.size()).entry.irp;
        for (int edits = 1 + int(random() % 3); edits > 0; --edits) {
            const size_t at = random() % irp.size();
            const char c = alphabet[random() % (sizeof alphabet - 1)];
            switch (random() % 3) {
                case 0: irp[at] = c; break;
                case 1: irp.insert(irp.begin() + long(at), c); break;
                default: irp.erase(at, 1 + random() % 3); break;
            }
        }
        irp::Database one;
        std::string why;
        if (!one.load("protocol P\n  irp " + irp + "\n", "f", why)) {
            EXPECT_FALSE(why.empty()) << irp;
            continue;
        }
        ++loaded;
        const irp::Plan& plan = one.protocol(0).plan;
        std::vector<NamedValue> least;
        for (const irp::Parameter& p : plan.irp.parameters) {
            least.push_back({plan.irp.pool.name(p.name), int64_t(p.min)});
        }
        irp::Rendering r;
        if (irp::render(plan, least, r, why)) one.identify(held(r, 1), 0);
        std::vector<uint32_t> noise(40);
        for (uint32_t& d : noise) d = 200 + random() % 9000;
        one.identify(noise, 0);
    }
    EXPECT_GT(loaded, 600);  // enough of them load to have been tried
}

TEST(Database, SaysWhereTheFileIsWrong) {
    const struct Case {
        const char* text;
        const char* why;
    } cases[] = {
        {"protocol A\n  irp {38k}<1,-1|1,-3>(1,D:8)\n",
         "f:1: protocol A: 'D' is no parameter and has no definition"},
        {"protocol A\n  irp {38k}<1,-1|1,-3>(1\n", "f:1: protocol A: at 19: expected ',' or ')'"},
        {"protocol A\n  irp {38k}<1,-1|1,-3>(D:8)[D:0..255]\n  prefer-over B\n",
         "f:3: protocol A: prefer-over B: no such protocol"},
        {"protocol A\n  irp {38k}<1,-1|1,-3>(D:8)[D:0..255]\n  prefer-over A if X>1\n",
         "f:3: protocol A: prefer-over A: 'X' is no parameter"},
        {"protocol A\n  irp {38k}<1,-1|1,-3>(D:8)[D:0..255]\n  kernel nec D<<\n",
         "f:3: protocol A: kernel scancode D<<: at 4: expected a number"},
    };
    for (const Case& c : cases) {
        irp::Database db;
        std::string why;
        EXPECT_FALSE(db.load(c.text, "f", why)) << c.text;
        EXPECT_EQ(why, c.why);
    }
}

}  // namespace
