/*
 * Tests keymaps in both directions. Text goes through read_keymap into protocol tables and on
 * through keymap_codes into a flat list of codes; entries go through write_keymap into text, with
 * notes for what was merged and a reason where the writing is refused. Between them stand the
 * helpers that choose a decoder for a protocol variant and a kernel key name for a code's name.
 * The last test runs the whole path through the format's own row: signals and readings become a
 * keymap, which is loaded back into signals and must give the same keymap again.
 */
#include "irtool/formats/keymap.h"

#include <gtest/gtest.h>

#include "irtool/formats/load.h"
#include "tests/irtool/protocols/signal_text.h"
#include "irtool/protocols/frame_argument.h"
#include "tests/irtool/formats/rows.h"
#include "irtool/formats/key_names.h"

namespace {

// Gathers the writer's separate outputs in one value, so that a test can look at the text, the
// notes or the refusal after a single call.
Written keymap_of(const std::string& name, const std::vector<KeymapEntry>& entries) {
    Written w;
    w.ok = write_keymap(name, entries, w.text, w.notes, w.why);
    return w;
}

// After ir-keytable's rc6_mce.toml and dish_network.toml (/lib/udev/rc_keymaps),
// cut short, with what else TOML lets a keymap hold.
const char* const KEYMAP =
    "# Generated with gen_keytables.pl from drivers/media/rc/keymaps/rc-rc6-mce.c\n"
    "[[protocols]]\n"
    "name = \"rc6_mce\"\n"
    "protocol = \"rc6\"\n"
    "variant = \"rc6_mce\"\n"
    "[protocols.scancodes]\n"
    "0x800f0400 = \"KEY_NUMERIC_0\"\n"
    "0x800f040c = \"KEY_SLEEP\"  # a comment after a key\n"
    "[[protocols]]\n"
    "name = 'Dish Network'\n"
    "protocol = 'pulse_distance'\n"
    "header_pulse = 525\n"
    "bit_1_space = 1_645\n"
    "margin = 0x12C\n"
    "[protocols.scancodes]\n"
    "0x0400 = 'KEY_SAT'\n"
    "1032 = \"KEY_POWER\"\n"
    "010 = \"KEY_MENU\"\n";

TEST(ReadKeymap, ReadsProtocolsTimingsAndScancodes) {
    const KeymapRead read = read_keymap(KEYMAP);
    ASSERT_TRUE(read.ok) << read.error.line << ": " << read.error.what;
    ASSERT_EQ(read.protocols.size(), 2u);
    const KeymapProtocol& mce = read.protocols[0];
    EXPECT_EQ(mce.name, "rc6_mce");
    EXPECT_EQ(mce.protocol, "rc6");
    EXPECT_EQ(mce.variant, "rc6_mce");
    EXPECT_EQ(mce.line, 2u);
    ASSERT_EQ(mce.scancodes.size(), 2u);
    EXPECT_EQ(mce.scancodes[1].scancode, 0x800f040cu);
    EXPECT_EQ(mce.scancodes[1].key, "KEY_SLEEP");
    const KeymapProtocol& dish = read.protocols[1];
    EXPECT_EQ(dish.name, "Dish Network");
    EXPECT_EQ(dish.variant, "");
    // Number values keep the order of the file and come out as plain integers whatever their
    // notation: 1_645 drops its underscore to give 1645, and hexadecimal 0x12C gives 300. The name
    // and protocol strings are not among them.
    const std::vector<std::pair<std::string, int64_t>> parameters = {
        {"header_pulse", 525}, {"bit_1_space", 1645}, {"margin", 300}};
    EXPECT_EQ(dish.parameters, parameters);
    ASSERT_EQ(dish.scancodes.size(), 3u);
    EXPECT_EQ(dish.scancodes[1].scancode, 1032u);
    EXPECT_EQ(dish.scancodes[2].scancode, 8u);  // 010 is octal, as ir-keytable reads it

    const std::vector<RemoteCode> codes = keymap_codes(read);
    ASSERT_EQ(codes.size(), 5u);
    EXPECT_EQ(codes[0].name, "KEY_NUMERIC_0");
    EXPECT_EQ(codes[0].reading.protocol, "kernel:rc6_mce");
    EXPECT_EQ(codes[0].reading.get("scancode"), 0x800f0400u);
    EXPECT_EQ(codes[4].reading.protocol, "kernel:pulse_distance");
    EXPECT_EQ(codes[4].line, 18u);
}

TEST(ReadKeymap, RefusesWhatIrKeytableRefuses) {
    const struct {
        const char* text;
        size_t line;
        const char* error;
    } cases[] = {
        {"[[protocols]]\nprotocol = \"nec\"\n[protocols.scancodes]\n0x408 = \"KEY_POWER\"\n"
         "0x408 = \"KEY_MUTE\"\n",
         5, "scancode 0x408 is given twice (first on line 4)"},
        {"[[protocols]]\nname = \"x\"\n[protocols.scancodes]\n0x408 = \"KEY_POWER\"\n", 1,
         "the [[protocols]] table gives no protocol"},
        {"[protocols.scancodes]\n0x408 = \"KEY_POWER\"\n", 1,
         "[protocols.scancodes] before any [[protocols]]"},
        {"[[protocols]]\nprotocol = \"nec\"\n[protocols.keys]\n", 3,
         "the table [protocols.keys] is none of a keymap's ([[protocols]], [protocols.scancodes])"},
        {"[[protocols]]\nprotocol = \"nec\"\n[protocols.scancodes]\npower = \"KEY_POWER\"\n", 4,
         "'power' is no scancode"},
        {"[[protocols]]\nprotocol = \"nec\"\n[protocols.scancodes]\n0x408 = KEY_POWER\n", 4,
         "the key of scancode 0x408 needs a quoted name, not KEY_POWER"},
        {"[[protocols]]\nprotocol = nec\n", 2, "protocol needs a quoted string, not nec"},
        {"[[protocols]]\nprotocol \"nec\"\n", 2, "expected 'key = value', not 'protocol \"nec\"'"},
        {"# nothing\n", 1, "no [[protocols]] table"},
    };
    for (const auto& c : cases) {
        const KeymapRead read = read_keymap(c.text);
        EXPECT_FALSE(read.ok) << c.text;
        EXPECT_EQ(read.error.line, c.line) << c.text;
        EXPECT_EQ(read.error.what, c.error) << c.text;
    }
}

TEST(LooksLikeKeymap, KnowsTheFirstTable) {
    // The comment before the first heading does not stop the text from being known. A scancodes
    // table with no [[protocols]] heading before it is not enough, just as read_keymap refuses it.
    EXPECT_TRUE(looks_like_keymap(KEYMAP));
    EXPECT_FALSE(looks_like_keymap("begin remote\n"));
    EXPECT_FALSE(looks_like_keymap("[protocols.scancodes]\n"));
}

// The last field is the reason why a code has no scancode, left empty here. A test that needs the
// reason in the message builds its KeymapEntry itself.
KeymapEntry entry(const char* code, const char* key, const char* variant, uint32_t scancode) {
    return KeymapEntry{code, key, variant, scancode, ""};
}

TEST(WriteKeymap, WritesATableForEachKernelProtocol) {
    // The entries alternate between variants on purpose. Tables come in the order in which their
    // variants first appear, so mute.txt joins power.txt under nec although the necx entry stands
    // between them. power2.txt repeats both scancode and key of power.txt, which costs it its line
    // and earns a note instead of a refusal. The quotes in the remote's name must be escaped, and
    // key_ok must come out in capitals.
    const Written written =
        keymap_of("Living room \"TV\"", {entry("power.txt", "KEY_POWER", "nec", 0x408),
                                            entry("ok.txt", "key_ok", "necx", 0x40bf10),
                                            entry("mute.txt", "KEY_MUTE", "nec", 0x409),
                                            entry("power2.txt", "KEY_POWER", "nec", 0x408)});
    ASSERT_TRUE(written.ok) << written.why;
    EXPECT_EQ(written.text,
              "[[protocols]]\nname = \"Living room \\\"TV\\\"\"\nprotocol = \"nec\"\n"
              "variant = \"nec\"\n[protocols.scancodes]\n0x408 = \"KEY_POWER\"\n"
              "0x409 = \"KEY_MUTE\"\n"
              "[[protocols]]\nname = \"Living room \\\"TV\\\"\"\nprotocol = \"nec\"\n"
              "variant = \"necx\"\n[protocols.scancodes]\n0x40bf10 = \"KEY_OK\"\n");
    EXPECT_EQ(written.notes, std::vector<std::string>{
                                 "power2.txt is power.txt again; its scancode is written once"});
    // What it wrote reads back as written.
    const KeymapRead read = read_keymap(written.text);
    // Stop here if the text does not parse, since the lines below index into the protocols and
    // their scancodes.
    ASSERT_TRUE(read.ok) << read.error.what;
    EXPECT_EQ(read.protocols[0].name, "Living room \"TV\"");
    EXPECT_EQ(read.protocols[1].scancodes[0].scancode, 0x40bf10u);
}

TEST(WriteKeymap, RefusesCodesItCannotMap) {
    const struct {
        std::vector<KeymapEntry> entries;
        const char* why;
    } cases[] = {
        {{entry("power.txt", "KEY_POWER", "nec", 0x408), entry("amp.txt", "KEY_AMP", "", 0)},
         "amp.txt: no scancode of the kernel's decoders"},
        {{KeymapEntry{"tv.txt", "KEY_TV", "", 0, "Panasonic frames have none"}},
         "tv.txt: no scancode of the kernel's decoders (Panasonic frames have none)"},
        {{entry("x.txt", "KEY_X", "rcmm", 1)},
         "x.txt: no scancode of the kernel's decoders (its protocol rcmm has no decoder)"},
        {{entry("vol up.txt", "vol_up", "nec", 1), entry("ch.txt", "Channel", "nec", 2),
          entry("ok.txt", "KEY_OK", "nec", 3)},
         "no key name of the kernel: vol up.txt (vol_up), ch.txt (Channel); name each code after "
         "its key (power: KEY_POWER, volumeup: KEY_VOLUMEUP)"},
        {{entry("a.txt", "KEY_POWER", "rc5", 0x10c), entry("b.txt", "KEY_MUTE", "rc5", 0x10c)},
         "a.txt and b.txt are both rc5 0x10c but name different keys"},
    };
    // One entry that cannot be mapped refuses the whole keymap, and the message names that entry,
    // not the good ones beside it. Unknown key names are gathered into one message, so vol up.txt
    // and ch.txt are both listed while ok.txt is not. The last case is the other side of the
    // merged duplicate: the same rc5 scancode 0x10c under two different keys has no single right
    // line, so it is an error.
    for (const auto& c : cases) {
        const Written written = keymap_of("QUIVOX", c.entries);
        EXPECT_FALSE(written.ok) << c.why;
        EXPECT_EQ(written.why, c.why);
    }
    // A line break in the remote's name is refused, even where the entry itself could be written.
    EXPECT_FALSE(keymap_of("two\nlines", {entry("a", "KEY_A", "nec", 1)}).ok);
}

TEST(KeymapDecoder, NamesTheDecoderOfEachKernelProtocol) {
    const std::pair<const char*, const char*> cases[] = {
        {"nec", "nec"},     {"nec32", "nec"},   {"rc5x_20", "rc5"},    {"rc5_sz", "rc-5-sz"},
        {"rc6_mce", "rc6"}, {"sony20", "sony"}, {"rc-mm-24", "rc-mm"}, {"imon", "imon"},
        {"sanyo", "sanyo"}, {"Panasonic", ""},
    };
    // Several variants share one decoder, as nec and nec32 do, and the decoder's spelling can
    // differ from the variant's: rc5_sz gives rc-5-sz. A name without a decoder gives an empty
    // string, which is what makes write_keymap refuse rcmm.
    for (const auto& [variant, decoder] : cases)
        EXPECT_EQ(keymap_decoder(variant), decoder) << variant;
}

TEST(KeyNameFor, NamesACodeAfterItsInput) {
    const std::pair<const char*, const char*> cases[] = {
        {"power", "KEY_POWER"},
        {"KEY_POWER", "KEY_POWER"},
        {"key_mute", "KEY_MUTE"},
        {"Power", "KEY_POWER"},
        {"volumeup", "KEY_VOLUMEUP"},
        {"channel up", "KEY_CHANNELUP"},
        {"BTN_LEFT", "BTN_LEFT"},
        {"3", "KEY_NUMERIC_3"},
        {"Vol_up", "KEY_VOLUMEUP"},
        {"Vol_dn", "KEY_VOLUMEDOWN"},
        {"VOL -", "KEY_VOLUMEDOWN"},
        {"Ch_next", "KEY_CHANNELUP"},
        {"Ch_prev", "KEY_CHANNELDOWN"},
        {"ch+", "KEY_CHANNELUP"},
        {"Mute", "KEY_MUTE"},
        {"power on", "power on"},
        {"#", "#"},
        {"16:9", "16:9"},
        {"KEY_BOGUS", "KEY_BOGUS"},
    };
    // A name that leads to no kernel key comes back unchanged, as "power on" and KEY_BOGUS do, so
    // the caller still has something to show in its refusal. Abbreviations and signs are
    // understood within their context: "VOL -" lowers the volume, while a lone "#" stays as it is.
    for (const auto& [stem, name] : cases) EXPECT_EQ(key_name_for(stem), name) << stem;
    // Unlike key_name_for, this one answers an unknown name with an empty string. KEY_MAX and
    // KEY_RESERVED are refused as well, although they look like key names.
    EXPECT_EQ(kernel_key_name("key_volumeup"), "KEY_VOLUMEUP");
    EXPECT_EQ(kernel_key_name("KEY_MAX"), "");
    EXPECT_EQ(kernel_key_name("KEY_RESERVED"), "");
}

}  // namespace

namespace {

IrSignal frame_of(const char* argument) { return made_signal(argument); }

// The row: recordings and readings alike, each code's scancode as the
// kernel reports its frames, its key after its name.
TEST(KeymapFormat, MapsTheScancodeOfEachCodeToTheKeyOfItsName) {
    // The scancodes follow from the arguments: NEC address 4 and command 8 give 0x408, and RC5
    // address 5 with command 53 (0x35) gives 0x535, its toggle bit of 1 leaving no trace. KEY_MENU
    // has no recording at all, just a reading, whose 4, 15 and 14 appear in 0x800f040e as 04, 0f
    // and 0e.
    const std::vector<NamedSignal> codes = {
        {"power", frame_of("nec:4:8")},
        {"Vol_up", frame_of("nec:4:2")},
        {"KEY_MENU", IrSignal{}, CodeReading{"MCE", {{"D", 4}, {"S", 15}, {"F", 14}}}},
        {"play", frame_of("rc5:5:53:1")},
    };
    WriteOptions options;
    options.remote_name = "tv";
    const Written written = write_remote_as("keymap", codes, options);
    ASSERT_TRUE(written.ok) << written.why;
    EXPECT_EQ(written.text,
              "[[protocols]]\nname = \"tv\"\nprotocol = \"nec\"\nvariant = \"nec\"\n"
              "[protocols.scancodes]\n0x408 = \"KEY_POWER\"\n0x402 = \"KEY_VOLUMEUP\"\n"
              "[[protocols]]\nname = \"tv\"\nprotocol = \"rc6\"\nvariant = \"rc6_mce\"\n"
              "[protocols.scancodes]\n0x800f040e = \"KEY_MENU\"\n"
              "[[protocols]]\nname = \"tv\"\nprotocol = \"rc5\"\nvariant = \"rc5\"\n"
              "[protocols.scancodes]\n0x535 = \"KEY_PLAY\"\n");

    // Read whole, a keymap gives each scancode as the frame the kernel's
    // encoder of its protocol sends, which writes the same keymap again.
    std::vector<LoadedCode> loaded;
    IrError error;
    ASSERT_TRUE(load_codes(written.text, BY_CONTENT, {}, loaded, error)) << error.what;
    std::vector<NamedSignal> again;
    // Only the name and the signal are carried over, not a reading, so the second writing has to
    // find each scancode in the durations themselves. The options are the same because the
    // remote's name is part of the text compared.
    for (const LoadedCode& code : loaded) {
        ASSERT_TRUE(code.ok) << code.error.what;
        again.push_back({code.name, code.loaded.signal});
    }
    EXPECT_EQ(write_remote_as("keymap", again, options).text, written.text);

    const struct {
        NamedSignal code;
        const char* why;
    } refused[] = {
        {{"power", IrSignal{38000, {9000, 4500, 560}}},
         "power: no scancode of the kernel's decoders (no frame of a known protocol)"},
        {{"KEY_TV", IrSignal{}, CodeReading{"Panasonic", {{"D", 144}, {"S", 0}, {"F", 61}}}},
         "KEY_TV: no scancode of the kernel's decoders (the kernel has no scancode of "
         "Panasonic frames)"},
        {{"Input HDMI", frame_of("nec:4:9")},
         "no key name of the kernel: Input HDMI (Input HDMI); name each code after its key "
         "(power: KEY_POWER, volumeup: KEY_VOLUMEUP)"},
    };
    // A refusal must leave the text empty, so that no caller can take half a keymap for a whole
    // one. The first signal is a header and one mark, too little for a frame.
    for (const auto& c : refused) {
        const Written w = write_remote_as("keymap", {c.code});
        EXPECT_FALSE(w.ok) << c.why;
        EXPECT_EQ(w.why, c.why);
        EXPECT_EQ(w.text, "");
    }
}

}  // namespace
