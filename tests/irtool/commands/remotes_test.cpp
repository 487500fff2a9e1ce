// The commands over remotes and the traded formats: a remote read whole by
// info and convert, --code and --remote, and codes carried through every
// traded format and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "irtool/formats/format.h"
#include "tests/irtool/protocols/signal_text.h"
#include "irtool/protocols/frame_argument.h"
#include "irtool/protocols/identify.h"
#include "tests/irtool/commands/tool_run.h"
#include "tests/support/temp_dir.h"

namespace {

// From the Flipper-IRDB (commit d126fb1b), TVs/Samsung/Samsung.ir: its
// first four signals, as parsed entries; a fifth, raw, of TVs/Xiaomi's
// "Open" cut to its first frame.
const char* const SAMSUNG =
    "Filetype: IR signals file\nVersion: 1\n"
    "#\nname: Power\ntype: parsed\nprotocol: Samsung32\naddress: 07 00 00 00\n"
    "command: 02 00 00 00\n"
    "#\nname: Vol_up\ntype: parsed\nprotocol: Samsung32\naddress: 07 00 00 00\n"
    "command: 07 00 00 00\n"
    "#\nname: Vol_dn\ntype: parsed\nprotocol: Samsung32\naddress: 07 00 00 00\n"
    "command: 0B 00 00 00\n"
    "#\nname: Mute\ntype: parsed\nprotocol: Samsung32\naddress: 07 00 00 00\n"
    "command: 0F 00 00 00\n";

class Remotes : public ::testing::Test {
protected:
    void SetUp() override { write_file(dir.file("tv.ir"), SAMSUNG); }

    // The frames info --json identifies in `file`, code by code: "code:protocol".
    std::vector<std::string> identified(const std::string& file) {
        const ToolRun info = run({"info", "--json", file});
        EXPECT_EQ(info.status, 0) << info.err;
        std::vector<std::string> found;
        for (size_t at = info.out.find("{\"file\""); at != std::string::npos;
             at = info.out.find("{\"file\"", at + 1)) {
            const std::string line = info.out.substr(at, info.out.find('\n', at) - at);
            const size_t code = line.find("\"code\":\"");
            const size_t scancode = line.find("\"scancode\":\"");
            found.push_back((code == std::string::npos
                                 ? std::string()
                                 : line.substr(code + 8, line.find('"', code + 8) - code - 8)) +
                            "=" +
                            (scancode == std::string::npos
                                 ? std::string("none")
                                 : line.substr(scancode + 12,
                                               line.find('"', scancode + 12) - scancode - 12)));
        }
        return found;
    }

    TempDir dir;
};

TEST_F(Remotes, InfoReportsEachCodeOfARemote) {
    const ToolRun info = run({"info", dir.file("tv.ir")});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out.rfind(dir.file("tv.ir") + ", code Power: Flipper infrared file\n", 0), 0u)
        << info.out;
    EXPECT_NE(info.out.find(", code Mute: Flipper infrared file\n  carrier   38400 Hz\n"),
              std::string::npos);
    const std::vector<std::string> codes = {"Power=necx:0x70702", "Vol_up=necx:0x70707",
                                            "Vol_dn=necx:0x7070b", "Mute=necx:0x7070f"};
    EXPECT_EQ(identified(dir.file("tv.ir")), codes);

    // --code: that one; a name the file has not: the names it has.
    const ToolRun one = run({"info", "--code", "Mute", dir.file("tv.ir")});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out.find("code Power"), std::string::npos);
    const ToolRun none = run({"info", "--code", "Play", dir.file("tv.ir")});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "quivox-ir: " + dir.file("tv.ir") +
                            ":26: no code named Play; its 4 names are 'Power', 'Vol_up', "
                            "'Vol_dn', 'Mute'\n");
    // A code that cannot be read is said, and the others reported.
    write_file(dir.file("bad.ir"), std::string(SAMSUNG) +
                                       "#\nname: Old\ntype: parsed\nprotocol: NEC42ext\n"
                                       "address: 01 00 00 00\ncommand: 54 00 00 00\n");
    const ToolRun bad = run({"info", "--json", dir.file("bad.ir")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err,
              "quivox-ir: " + dir.file("bad.ir") +
                  ":28: code Old: the Flipper's NEC42ext with these fields is no protocol known "
                  "here\n");
    EXPECT_EQ(std::count(bad.out.begin(), bad.out.end(), '\n'), 4);
}

// A Flipper TV remote to lircd.conf: one decoded remote, its codes named
// after their keys, which LIRC's tools take (the peer tests run them).
TEST_F(Remotes, ConvertWritesARemoteWholeAsOneRemote) {
    const ToolRun lircd =
        run({"convert", dir.file("tv.ir"), "--to", "lircd", "--remote", "Samsung_TV"});
    ASSERT_EQ(lircd.status, 0) << lircd.err;
    EXPECT_EQ(lircd.err, "");
    EXPECT_NE(lircd.out.find("# Decoded codes written by quivox-ir: each is one NECx2 frame."),
              std::string::npos)
        << lircd.out;
    EXPECT_NE(lircd.out.find("  name            Samsung_TV\n"), std::string::npos);
    // The timings of the protocol file's NECx2, as make sends the codes.
    EXPECT_NE(lircd.out.find("  header           4512  4512\n  one               564  1692\n"
                             "  zero              564   564\n"),
              std::string::npos)
        << lircd.out;
    for (const char* line :
         {"KEY_POWER                0x40BF\n", "KEY_VOLUMEUP             0xE01F\n",
          "KEY_VOLUMEDOWN           0xD02F\n", "KEY_MUTE                 0xF00F\n"}) {
        EXPECT_NE(lircd.out.find(line), std::string::npos) << line << lircd.out;
    }
    write_file(dir.file("tv.lircd"), lircd.out);
    const std::vector<std::string> codes = {"KEY_POWER=necx:0x70702", "KEY_VOLUMEUP=necx:0x70707",
                                            "KEY_VOLUMEDOWN=necx:0x7070b",
                                            "KEY_MUTE=necx:0x7070f"};
    EXPECT_EQ(identified(dir.file("tv.lircd")), codes);

    // And back to a Flipper file, each code parsed again.
    const ToolRun flipper = run({"convert", dir.file("tv.lircd"), "--to", "flipper"});
    ASSERT_EQ(flipper.status, 0) << flipper.err;
    EXPECT_NE(flipper.out.find("name: KEY_VOLUMEUP\ntype: parsed\nprotocol: Samsung32\n"
                               "address: 07 00 00 00\ncommand: 07 00 00 00\n"),
              std::string::npos)
        << flipper.out;

    // A keymap of the same remote, for ir-keytable.
    const ToolRun keymap = run({"convert", dir.file("tv.ir"), "--to", "keymap", "--remote", "tv"});
    ASSERT_EQ(keymap.status, 0) << keymap.err;
    EXPECT_EQ(keymap.out,
              "[[protocols]]\nname = \"tv\"\nprotocol = \"nec\"\nvariant = \"necx\"\n"
              "[protocols.scancodes]\n0x70702 = \"KEY_POWER\"\n0x70707 = \"KEY_VOLUMEUP\"\n"
              "0x7070b = \"KEY_VOLUMEDOWN\"\n0x7070f = \"KEY_MUTE\"\n");

    // One code of it, by --code, to a format of one signal; --name names
    // the one code, and refuses a remote of several.
    const ToolRun pronto = run({"convert", dir.file("tv.ir"), "--code", "Mute", "--to", "pronto"});
    EXPECT_EQ(pronto.status, 0) << pronto.err;
    EXPECT_EQ(pronto.out.rfind("0000 006C 0022 0000 00AD 00AD", 0), 0u) << pronto.out;
    const ToolRun named =
        run({"convert", dir.file("tv.ir"), "--code", "Mute", "--to", "lircd", "--name", "MUTE"});
    EXPECT_NE(named.out.find("          MUTE "), std::string::npos) << named.out;
    const ToolRun several = run({"convert", dir.file("tv.ir"), "--to", "lircd", "--name", "X"});
    EXPECT_EQ(several.status, 1);
    EXPECT_EQ(several.err, "quivox-ir: " + dir.file("tv.ir") +
                               ": --name names one code, and the file holds 4; --code NAME picks "
                               "one\n");
}

TEST_F(Remotes, SeveralFilesGiveTheirCodesToOneRemote) {
    const ToolRun made = run({"make", "samsung:7:0x99", "-o", dir.file("on.txt")});
    ASSERT_EQ(made.status, 0) << made.err;
    const ToolRun r = run({"convert", dir.file("tv.ir"), dir.file("on.txt"), "--to", "lircd"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The remote's codes by their own names, the file's after it.
    for (const char* name : {"KEY_POWER ", "KEY_MUTE ", "on "}) {
        EXPECT_NE(r.out.find("          " + std::string(name)), std::string::npos) << name;
    }
    EXPECT_NE(r.out.find("Decoded codes"), std::string::npos) << r.out;
}

std::string made(const char* argument, const char* format) {
    // A keymap maps the scancode to a key: the code is named as one.
    const ToolRun r = run({"make", argument, "--to", format, "--name", "KEY_OK"});
    EXPECT_EQ(r.status, 0) << argument << " " << format << ": " << r.err;
    return r.out;
}

// make's frames through each traded format written and read back by
// content: the same frame, and durations within what the format keeps
// (Broadlink's units of 30.5 us, sendir's carrier periods); a Flipper's
// parsed signal and a keymap's scancode hold no toggle, read back as 0.
TEST_F(Remotes, EveryTradedFormatCarriesAFrameBack) {
    const struct {
        const char* argument;
        const char* untoggled;  // the same frame with the toggle 0
    } frames_made[] = {{"nec:4:8", "nec:4:8"},
                       {"rc5:5:12:1", "rc5:5:12:0"},
                       {"sony20:1:21:3", "sony20:1:21:3"},
                       {"rc6:4:12:0", "rc6:4:12:0"}};
    for (const auto& [argument, untoggled] : frames_made) {
        for (const char* format : {"flipper", "broadlink", "broadlink-hex", "sendir", "keymap",
                                   "lircd"}) {
            const std::string what = std::string(argument) + " as " + format;
            const bool toggle_kept =
                std::string(format) != "flipper" && std::string(format) != "keymap";
            const IrSignal sent = made_signal(toggle_kept ? argument : untoggled);
            const std::vector<IdentifiedFrame> made_frames = identify_frames(sent);
            ASSERT_GE(made_frames.size(), 1u) << what;
            write_file(dir.file("there"), made(argument, format));
            const ToolRun back = run({"convert", dir.file("there"), "--to", "mode2"});
            ASSERT_EQ(back.status, 0) << what << ": " << back.err;
            IrSignal signal;
            std::istringstream in(back.out);
            for (std::string kind, value; in >> kind >> value;) {
                if (kind == "carrier") {
                    signal.carrier_hz = uint32_t(std::stoul(value));
                } else {
                    signal.durations_us.push_back(uint32_t(std::stoul(value)));
                }
            }
            const std::vector<IdentifiedFrame> frames = identify_frames(signal);
            ASSERT_GE(frames.size(), 1u) << what << "\n" << back.out;
            EXPECT_EQ(frames[0].reading.text(), made_frames[0].reading.text()) << what;
            const double allowed = std::string(format) == "broadlink" ||
                                           std::string(format) == "broadlink-hex"
                                       ? 16
                                   : std::string(format) == "sendir"
                                       ? 1e6 / sent.carrier_hz
                                       : 0;
            for (size_t i = 0; i < sent.durations_us.size(); ++i) {
                EXPECT_LE(std::abs(double(signal.durations_us[i]) - sent.durations_us[i]),
                          allowed)
                    << what << " at " << i;
            }
        }
    }
}

}  // namespace
