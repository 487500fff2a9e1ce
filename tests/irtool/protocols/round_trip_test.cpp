// The whole protocol file, rendered and read back: every protocol's frames
// with random parameters and their edges, and every scancode the kernel's
// layouts allow.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "irtool/irp/kernel_scancode.h"
#include "irtool/irp/renderer.h"
#include "irtool/protocols/identify.h"
#include "irtool/protocols/protocol_database.h"
#include "signal_text.h"
#include "tests/irp/preferences.h"

namespace {

using irp::NamedValue;

std::string readings_text(const irp::Frame& frame) {
    std::string out = irp::match_text(frame.best);
    for (const irp::Match& m : frame.alternatives) out += " | " + irp::match_text(m);
    return out;
}

// The parameter sets of a protocol: all at their least, all at their most,
// each at its most with the others least, then random ones, `count` in all.
std::vector<std::vector<NamedValue>> parameter_sets(const irp::Protocol& p, int count,
                                                    std::mt19937_64& random) {
    const std::vector<irp::Parameter>& params = p.plan.irp.parameters;
    auto named = [&](auto value_of) {
        std::vector<NamedValue> set;
        for (size_t k = 0; k < params.size(); ++k) {
            set.push_back({p.plan.irp.pool.name(params[k].name), int64_t(value_of(k))});
        }
        return set;
    };
    std::vector<std::vector<NamedValue>> sets;
    sets.push_back(named([&](size_t k) { return params[k].min; }));
    sets.push_back(named([&](size_t k) { return params[k].max; }));
    for (size_t at = 0; at < params.size(); ++at) {
        sets.push_back(named([&](size_t k) { return k == at ? params[k].max : params[k].min; }));
    }
    while (int(sets.size()) < count) {
        sets.push_back(named([&](size_t k) {
            const uint64_t span = params[k].max - params[k].min;
            return span == UINT64_MAX ? random() : params[k].min + random() % (span + 1);
        }));
    }
    sets.resize(size_t(count));
    return sets;
}

// Every protocol's press, held for two repeats where it repeats, is read as
// that protocol with the same parameters, or as one that the file prefers
// for the same signal with that protocol's reading among the alternatives.
TEST(WholeFile, EveryProtocolReadsBackItsParameters) {
    const irp::Database& db = protocol_database();
    std::mt19937_64 random(24);
    size_t protocols = 0;
    for (size_t i = 0; i < db.size(); ++i) {
        const irp::Protocol& p = db.protocol(i);
        if (p.entry.decode_only) continue;
        ++protocols;
        int rendered = 0;
        for (const std::vector<NamedValue>& given : parameter_sets(p, 100, random)) {
            FrameRequest request{&p, given};
            IrSignal signal;
            std::string why;
            if (!render_press(request, p.plan.repeating ? 2 : 0, signal, why)) continue;
            ++rendered;
            irp::Environment env(p.plan.irp);
            ASSERT_TRUE(irp::complete_parameters(p.plan, given, env, why)) << why;
            std::vector<NamedValue> expected;
            for (const irp::Parameter& s : p.plan.irp.parameters) {
                expected.push_back({p.plan.irp.pool.name(s.name), env.raw(s.name)});
            }
            const std::vector<irp::Frame> frames =
                db.identify(signal.durations_us, signal.carrier_hz);
            ASSERT_FALSE(frames.empty()) << p.entry.name << ": " << text_of(signal.durations_us);
            const irp::Match& best = frames[0].best;
            if (best.protocol == &p) {
                EXPECT_EQ(best.reading.parameters, expected)
                    << p.entry.name << ": " << readings_text(frames[0]);
                continue;
            }
            EXPECT_TRUE(preferred_through(frames[0], p))
                << p.entry.name << " read as " << readings_text(frames[0]);
            bool among = false;
            for (const irp::Match& m : frames[0].alternatives) {
                among = among || (m.protocol == &p && m.reading.parameters == expected);
            }
            EXPECT_TRUE(among) << p.entry.name << ": " << readings_text(frames[0]);
        }
        EXPECT_GE(rendered, 90) << p.entry.name << " renders too few of its parameter sets";
    }
    EXPECT_GE(protocols, 190u);
}

// Every kernel scancode make takes comes back from info as the same
// scancode, over the whole of each layout: none, all its bits, each byte at
// its most, and random ones; a scancode make refuses is refused with why.
TEST(WholeFile, EveryKernelScancodeComesBackOrIsRefusedWithAReason) {
    const irp::Database& db = protocol_database();
    std::mt19937_64 random(19);
    for (const std::string& name : kernel_protocol_names(db)) {
        // The layout's bits, from the refusal of a scancode with all of them.
        FrameRequest request;
        std::string why;
        uint64_t mask = 0;
        if (!frame_of_kernel_scancode(db, name, ~uint64_t(0), request, why)) {
            const size_t at = why.find("outside 0x");
            ASSERT_NE(at, std::string::npos) << name << ": " << why;
            mask = std::stoull(why.substr(at + 8), nullptr, 16);
        }
        // The bits every scancode of the layout has (rc6_mce's 0x800f).
        const irp::Protocol* p = db.find(name);
        uint64_t fixed = 0;
        for (const irp::KernelLayout& k : p->kernel) {
            if (k.protocol != name) continue;
            irp::KernelLayout any = k;
            any.condition = -1;
            std::vector<NamedValue> none;
            for (const irp::Parameter& s : p->plan.irp.parameters) {
                none.push_back({p->plan.irp.pool.name(s.name), 0});
            }
            irp::scancode_of(any, none, fixed);
            break;
        }
        std::vector<uint64_t> scancodes{0, mask, fixed};
        for (int byte = 0; byte < 8; ++byte) {
            scancodes.push_back(fixed | (mask & (uint64_t(0xFF) << (8 * byte))));
        }
        while (scancodes.size() < 110) scancodes.push_back(fixed | (random() & mask));
        int made = 0;
        for (uint64_t scancode : scancodes) {
            if (!frame_of_kernel_scancode(db, name, scancode, request, why)) {
                EXPECT_FALSE(why.empty()) << name;
                continue;
            }
            IrSignal signal;
            ASSERT_TRUE(render_press(request, -1, signal, why)) << name << ": " << why;
            ++made;
            const std::vector<IdentifiedFrame> frames = identify_frames(db, signal, false);
            const std::string want = kernel_scancode_text({name, scancode});
            ASSERT_FALSE(frames.empty()) << want << ": " << text_of(signal.durations_us);
            EXPECT_TRUE(frames[0].has_scancode && kernel_scancode_text(frames[0].scancode) == want)
                << want << ": read as " << frames[0].reading.text() << ", "
                << (frames[0].has_scancode ? kernel_scancode_text(frames[0].scancode)
                                           : "no scancode");
        }
        EXPECT_GE(made, 50) << name;
    }
}

// Random runs are no frame of any protocol.
TEST(WholeFile, NoiseIsNoFrame) {
    std::mt19937 random(11);
    for (int n = 0; n < 300; ++n) {
        IrSignal noise;
        noise.durations_us.resize(2 + random() % 150);
        for (uint32_t& d : noise.durations_us) d = 100 + random() % 5000;
        EXPECT_EQ(readings(noise), "none") << text_of(noise.durations_us);
    }
}

}  // namespace
