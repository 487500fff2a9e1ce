#include "irtool/irp/protocol_file.h"

#include <gtest/gtest.h>

namespace {

TEST(ProtocolFile, ReadsEveryKey) {
    const std::string text =
        "# the protocols\n"
        "\n"
        "protocol NEC1\n"
        "  irp         "
        "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m)*[D:0..255,S:0..255=255-D,F:0..255]"
        "\n"
        "  # a comment inside an entry\n"
        "  prefer-over NEC2\n"
        "  prefer-over Pioneer if 160<=D && D<=175\n"
        "  alias       nec\n"
        "  alias       necx\n"
        "  kernel      nec D<<8|F if S==255-D\n"
        "  kernel      necx D<<16|S<<8|F\n"
        "  reject-repeatless true\n"
        "  decode-only false\n"
        "  carrier-required true\n"
        "  relative-tolerance 0.2\n"
        "  absolute-tolerance 150\n"
        "  frequency-tolerance -1\n"
        "  minimum-leadout 15000\n"
        "  note        the common NEC,\n"
        "  note        with a ditto\n"
        "  show        NEC, standard, address:2=D, command:2=F if S==255-D\n"
        "  show-repeat NEC, repeat\n"
        "protocol B&O repeat\n"
        "\tirp {455k,3125,msb}<200u,-1|200u,-3>(D:9)[D:0..511]\n";
    std::vector<irp::ProtocolEntry> entries;
    std::string why;
    ASSERT_TRUE(irp::read_protocol_file(text, "p.irp", entries, why)) << why;
    ASSERT_EQ(entries.size(), 2u);
    const irp::ProtocolEntry& e = entries[0];
    EXPECT_EQ(e.name, "NEC1");
    EXPECT_EQ(e.line, 3u);
    EXPECT_EQ(e.irp.substr(0, 12), "{38.4k,564}<");
    ASSERT_EQ(e.prefer_over.size(), 2u);
    EXPECT_EQ(e.prefer_over[0].protocol, "NEC2");
    EXPECT_EQ(e.prefer_over[0].condition, "");
    EXPECT_EQ(e.prefer_over[1].protocol, "Pioneer");
    EXPECT_EQ(e.prefer_over[1].condition, "160<=D && D<=175");
    EXPECT_EQ(e.aliases, (std::vector<std::string>{"nec", "necx"}));
    ASSERT_EQ(e.kernel.size(), 2u);
    EXPECT_EQ(e.kernel[0].protocol, "nec");
    EXPECT_EQ(e.kernel[0].layout, "D<<8|F");
    EXPECT_EQ(e.kernel[0].condition, "S==255-D");
    EXPECT_EQ(e.kernel[0].line, 10u);
    EXPECT_EQ(e.kernel[1].layout, "D<<16|S<<8|F");
    EXPECT_EQ(e.kernel[1].condition, "");
    EXPECT_TRUE(e.reject_repeatless);
    EXPECT_TRUE(e.carrier_required);
    EXPECT_FALSE(e.decode_only);
    EXPECT_DOUBLE_EQ(*e.relative_tolerance, 0.2);
    EXPECT_DOUBLE_EQ(*e.absolute_tolerance, 150);
    EXPECT_DOUBLE_EQ(*e.frequency_tolerance, -1);
    EXPECT_DOUBLE_EQ(*e.minimum_leadout, 15000);
    EXPECT_EQ(e.note, "the common NEC, with a ditto");
    ASSERT_EQ(e.shown.size(), 2u);
    EXPECT_EQ(e.shown[0].text, "NEC, standard, address:2=D, command:2=F");
    EXPECT_EQ(e.shown[0].condition, "S==255-D");
    EXPECT_FALSE(e.shown[0].repeat);
    EXPECT_EQ(e.shown[1].text, "NEC, repeat");
    EXPECT_EQ(e.shown[1].condition, "");
    EXPECT_TRUE(e.shown[1].repeat);
    EXPECT_EQ(e.shown[1].line, 22u);
    EXPECT_EQ(entries[1].name, "B&O repeat");
    EXPECT_FALSE(entries[1].relative_tolerance.has_value());
    EXPECT_FALSE(entries[1].carrier_required);
}

// A mistake in the file stops it with its line: a typo must not drop a
// tolerance silently.
TEST(ProtocolFile, NamesTheLineOfEveryMistake) {
    const struct Case {
        const char* text;
        const char* why;
    } cases[] = {
        {"protocol A\n  irp {38k}<1,-1|1,-3>(1)\n  prefer A\n", "f:3: unknown key 'prefer'"},
        {"  irp {38k}<1,-1|1,-3>(1)\n", "f:1: 'irp' before the first protocol"},
        {"protocol A\n  alias a\n", "f:1: protocol A has no irp"},
        {"protocol A\n  irp x\nprotocol B\n", "f:3: protocol B has no irp"},
        {"protocol A\n  irp x\n  irp y\n", "f:3: a second irp for A"},
        {"protocol A\n  irp x\nprotocol a\n  irp y\n", "f:3: the name a is given twice"},
        {"protocol A\n  irp x\n  alias b\nprotocol B\n  irp y\n  alias b\n",
         "f:6: the name b is given twice"},
        {"protocol A\n  irp x\n  alias B\nprotocol B\n  irp y\n", "f:4: the name B is given twice"},
        {"protocol A\n  irp x\n  decode-only yes\n",
         "f:3: decode-only is true or false, not 'yes'"},
        {"protocol A\n  irp x\n  relative-tolerance 20%\n",
         "f:3: relative-tolerance is a number, not '20%'"},
        {"protocol A\n  irp x\n  relative-tolerance 1.5\n",
         "f:3: relative-tolerance is a fraction below 1"},
        {"protocol A\n  irp x\n  absolute-tolerance -5\n",
         "f:3: absolute-tolerance is a number, not '-5'"},
        {"protocol A\n  irp x\n  minimum-leadout\n", "f:3: minimum-leadout without a value"},
        {"protocol A\n  irp x\n  kernel nec\n", "f:3: kernel needs a scancode layout"},
        {"protocol\n", "f:1: a protocol without a name"},
    };
    for (const Case& c : cases) {
        std::vector<irp::ProtocolEntry> entries;
        std::string why;
        EXPECT_FALSE(irp::read_protocol_file(c.text, "f", entries, why)) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
    }
}

// An alias equal to another protocol's name in other letter case is the
// old name of one protocol beside the field's name of another (nec of NEC1
// beside NEC); two names that differ in case only are one name given twice.
TEST(ProtocolFile, TellsAliasesFromNames) {
    std::vector<irp::ProtocolEntry> entries;
    std::string why;
    EXPECT_TRUE(irp::read_protocol_file(
        "protocol NEC\n  irp x\nprotocol NEC1\n  irp y\n  alias nec\n", "f", entries, why))
        << why;
    EXPECT_TRUE(irp::same_name("nec1", "NEC1"));
    EXPECT_FALSE(irp::same_name("nec", "NEC1"));
}

// One entry read on its own, from where its protocol line begins, is the
// entry the whole file gives, comments and blank lines about it included.
TEST(ProtocolFile, ReadsOneEntryAsTheWholeFileReadsIt) {
    const std::string text =
        "# the file\nprotocol A\n  irp x\n  alias a1\n\n# B\nprotocol B\n"
        "  irp y\n  prefer-over A if D>1\n  note one\n  note two\nprotocol C\n  irp z\n";
    std::vector<irp::ProtocolEntry> whole;
    std::string why;
    ASSERT_TRUE(irp::read_protocol_file(text, "f", whole, why)) << why;
    ASSERT_EQ(whole.size(), 3u);
    const size_t at = text.find("protocol B");
    irp::ProtocolEntry b;
    ASSERT_TRUE(irp::read_protocol_entry(text, at, 7, "f", b, why)) << why;
    EXPECT_EQ(b.name, "B");
    EXPECT_EQ(b.irp, "y");
    EXPECT_EQ(b.line, 7u);
    ASSERT_EQ(b.prefer_over.size(), 1u);
    EXPECT_EQ(b.prefer_over[0].condition, "D>1");
    EXPECT_EQ(b.prefer_over[0].line, whole[1].prefer_over[0].line);
    EXPECT_EQ(b.note, "one two");
    // Not where a protocol begins: said so.
    EXPECT_FALSE(irp::read_protocol_entry(text, text.find("  irp y"), 8, "f", b, why));
    EXPECT_EQ(why, "f:8: 'irp' before the first protocol");
}

}  // namespace
