// A second protocol file added beside the engine's sample, loaded from its
// text or as the build prepares it: its protocols found, read and ordered
// with the others, its taken names left out, a faulty file adding nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "irp_signals.h"
#include "irtool/irp/database.h"
#include "irtool/irp/prepared.h"
#include "irtool/irp/renderer.h"

extern const irp::PreparedFile irp_test_sample;

namespace {

using irp::NamedValue;

const char NEC1_IRP[] =
    "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m,(16,-4,1,^108m)*)"
    "[D:0..255,S:0..255=255-D,F:0..255]";
// A structure no protocol of the sample has: a 3 ms lead-in, 12 bits.
const char MINE_IRP[] = "{36k,400}<1,-2|2,-1>(7,-7,D:4,F:8,2,^60m)[D:0..15,F:0..255]";

// The sample, from its text (first) or prepared (second).
void load_sample(irp::Database& db, bool prepared) {
    if (prepared) {
        db.load(irp_test_sample);
        return;
    }
    std::ifstream in(IRP_TEST_DATA "/protocols.irp");
    std::stringstream text;
    text << in.rdbuf();
    std::string why;
    ASSERT_TRUE(db.load(text.str(), "protocols.irp", why)) << why;
}

std::vector<uint32_t> signal_of(const irp::Database& db, const std::string& name,
                                const std::vector<NamedValue>& parameters) {
    const irp::Protocol* p = db.find(name);
    if (p == nullptr) throw std::runtime_error("no " + name);
    irp::Rendering r;
    std::string why;
    if (!irp::render(p->plan, parameters, r, why)) throw std::runtime_error(why);
    return held(r, 1);
}

// "NEC1 D=4,S=251,F=8 | Copy D=4,S=251,F=8" for a signal's first frame.
std::string readings(const irp::Database& db, const std::vector<uint32_t>& signal) {
    const std::vector<irp::Frame> frames = db.identify(signal, 0);
    if (frames.empty()) return "none";
    std::string out = irp::match_text(frames[0].best);
    for (const irp::Match& m : frames[0].alternatives) {
        if (m.reading.last_run == frames[0].best.reading.last_run) out += " | " + match_text(m);
    }
    return out;
}

class DatabaseAdd : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(FromTextOrPrepared, DatabaseAdd, ::testing::Bool());

// Its protocols come after the others, are found, rendered and read (the
// prefilter has them), and name their own file and lines; where one reads
// the runs a protocol already there reads, the one there is named first
// unless the new one prefers itself over it.
TEST_P(DatabaseAdd, PutsTheSecondFilesProtocolsAfterTheOthers) {
    const std::vector<NamedValue> nec_4_8 = {{"D", 4}, {"F", 8}};
    const struct Case {
        std::string text;
        const char* nec_reading;
    } cases[] = {
        {"# mine\n\nprotocol Mine\n  irp " + std::string(MINE_IRP) + "\n\nprotocol Copy\n  irp " +
             NEC1_IRP + "\n",
         "NEC1 D=4,S=251,F=8 | Copy D=4,S=251,F=8 | NEC1-f16 D=4,S=251,F=63240"},
        {"protocol Mine\n  irp " + std::string(MINE_IRP) + "\nprotocol Favourite\n  irp " +
             NEC1_IRP + "\n  prefer-over NEC1\n",
         "Favourite D=4,S=251,F=8 | NEC1 D=4,S=251,F=8 | NEC1-f16 D=4,S=251,F=63240"},
    };
    for (const Case& c : cases) {
        irp::Database db;
        load_sample(db, GetParam());
        const size_t before = db.size();
        const std::vector<uint32_t> nec = signal_of(db, "NEC1", nec_4_8);
        std::vector<irp::LeftOut> left_out;
        std::string why;
        ASSERT_TRUE(db.add(c.text, "mine.irp", left_out, why)) << why;
        EXPECT_TRUE(left_out.empty());
        ASSERT_EQ(db.size(), before + 2);
        const irp::Protocol* mine = db.find("mine");
        ASSERT_NE(mine, nullptr);
        EXPECT_EQ(mine->index, before);
        EXPECT_EQ(mine->entry.line, c.text[0] == '#' ? 3u : 1u);
        EXPECT_EQ(db.file_of(mine->index), "mine.irp");
        EXPECT_EQ(db.file_of(before - 1), "protocols.irp");
        EXPECT_EQ(readings(db, signal_of(db, "Mine", {{"D", 9}, {"F", 200}})), "Mine D=9,F=200");
        EXPECT_EQ(readings(db, nec), c.nec_reading);
        // The protocols already there are as they were, those compiled
        // after the addition too.
        EXPECT_EQ(readings(db, signal_of(db, "RC5", {{"D", 1}, {"F", 2}, {"T", 0}})),
                  "RC5 D=1,F=2,T=0");
    }
}

// An entry that goes by a name or alias already there, in any letter case,
// is left out and said; the file's other entries are added.
TEST_P(DatabaseAdd, LeavesOutEntriesWhoseNamesAreTaken) {
    irp::Database db;
    load_sample(db, GetParam());
    const size_t before = db.size();
    const std::string mine = std::string("  irp ") + MINE_IRP + "\n";
    const std::string text = "protocol nec1\n" + mine +        // a name, another case
                             "protocol NEC32\n" + mine +       // an alias, another case
                             "protocol Fine\n" + mine +        // new
                             "protocol Other\n" + mine +       //
                             "  alias Sony12\n" +              // an alias that is a name
                             "protocol Third\n" + mine +       //
                             "  alias third\n  alias NecX\n";  // one alias of two taken
    std::vector<irp::LeftOut> left_out;
    std::string why;
    ASSERT_TRUE(db.add(text, "mine.irp", left_out, why)) << why;
    std::string said;
    for (const irp::LeftOut& l : left_out) {
        said += std::to_string(l.line) + " " + l.name + " " + l.taken + " " +
                db.entry(l.holder).name + "; ";
    }
    EXPECT_EQ(said,
              "1 nec1 nec1 NEC1; 3 NEC32 NEC32 NEC1-f16; 7 Other Sony12 Sony12; "
              "10 Third NecX NEC1; ");
    ASSERT_EQ(db.size(), before + 1);
    EXPECT_EQ(db.find("fine")->index, before);
    EXPECT_EQ(db.find("nec1")->entry.name, "NEC1");
    EXPECT_EQ(db.find("NEC32")->entry.name, "NEC1-f16");
}

// A file at fault, or one protocol of it, adds nothing, and says where in
// its own lines; the database reads as before, and takes a good file after.
TEST_P(DatabaseAdd, AddsNothingOfAFaultyFile) {
    const std::string good = std::string("protocol Good\n  irp ") + MINE_IRP + "\n";
    const struct Case {
        std::string text;
        const char* why;
    } cases[] = {
        {good + "protocol Bad\n  irp {38k,500}<1,-1|1,-3>(D:8\n", "mine.irp:3: protocol Bad: "},
        {good + "protocol Bad\n  irp " + MINE_IRP + "\n  prefer-over Nothing\n",
         "mine.irp:5: protocol Bad: prefer-over Nothing: no such protocol"},
        {good + "\nprotocol Bad\n  irp " + MINE_IRP + "\n  prefer\n", "mine.irp:6: "},
        {good + "protocol GOOD\n  irp " + MINE_IRP + "\n", "mine.irp:3: "},
        {good + "protocol Bad\n  irp " + MINE_IRP + "\n  kernel nec Q\n", "mine.irp:5: "},
    };
    for (const Case& c : cases) {
        irp::Database db;
        load_sample(db, GetParam());
        const size_t before = db.size();
        const std::vector<uint32_t> nec = signal_of(db, "NEC1", {{"D", 4}, {"F", 8}});
        std::vector<irp::LeftOut> left_out;
        std::string why;
        EXPECT_FALSE(db.add(c.text, "mine.irp", left_out, why)) << c.text;
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
        EXPECT_EQ(db.size(), before);
        EXPECT_EQ(db.find("Good"), nullptr);
        EXPECT_EQ(readings(db, nec), "NEC1 D=4,S=251,F=8 | NEC1-f16 D=4,S=251,F=63240");
        ASSERT_TRUE(db.add(good, "later.irp", left_out, why)) << why;
        ASSERT_EQ(db.size(), before + 1);
        EXPECT_EQ(db.file_of(before), "later.irp");
        EXPECT_EQ(readings(db, signal_of(db, "Good", {{"D", 1}, {"F", 2}})), "Good D=1,F=2");
    }
}

}  // namespace
