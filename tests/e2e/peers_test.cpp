// quivox-ir against the real tools of the field and their data, as Debian
// installs them: LIRC's irsimsend and irsimreceive over LIRC's remote
// database (lirc, lirc-compat-remotes), v4l-utils' ir-ctl, and ir-keytable's
// keymaps of the kernel's scancodes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string LIRC_REMOTES = "/usr/share/lirc/remotes";
const std::string KEYMAPS = "/lib/udev/rc_keymaps";
// The space irsimsend sends before a code, and irsimreceive needs before and
// after one to take it as a press.
const char* const START_SPACE = "100000";

// What every test here needs, and the Debian package that brings it.
std::string missing_peers() {
    const std::pair<std::string, const char*> needed[] = {
        {"/usr/bin/irsimsend", "lirc"},
        {"/usr/bin/irsimreceive", "lirc"},
        {LIRC_REMOTES + "/generic/NEC.conf", "lirc-compat-remotes"},
        {"/usr/bin/ir-ctl", "v4l-utils"},
        {KEYMAPS + "/rc6_mce.toml", "ir-keytable"},
    };
    std::string missing;
    for (const auto& [path, package] : needed) {
        struct stat status {};
        if (stat(path.c_str(), &status) != 0) {
            missing += std::string(missing.empty() ? "" : "; ") + path + " is missing (package " +
                       package + ")";
        }
    }
    return missing;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", unsigned(value));
    return text;
}

uint8_t reversed(uint8_t byte) {
    uint8_t r = 0;
    for (int bit = 0; bit < 8; ++bit) r = uint8_t(r | (((byte >> bit) & 1) << (7 - bit)));
    return r;
}

class Peers : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = missing_peers();
        ASSERT_EQ(missing, "");
    }

    ProgramRun tool(const std::string& binary, std::vector<std::string> args) const {
        return run_tool(binary, std::move(args), dir.path(),
                        {{"XDG_CACHE_HOME", dir.path()}, {"SOURCE_DATE_EPOCH", "889106829"}});
    }
    ProgramRun quivox_ir(std::vector<std::string> args) const {
        return tool(QUIVOX_IR_BINARY, std::move(args));
    }

    // The durations irsimsend sends for `key` of `conf`, after a start
    // space, as lines of "pulse N" and "space N"; empty when it fails.
    std::string simsend(const std::string& conf, const std::string& key) const {
        std::remove(dir.file("simsend.out").c_str());
        const ProgramRun run = tool("/usr/bin/irsimsend", {"-s", START_SPACE, "-k", key, conf});
        if (run.exit_status != 0) return "";
        return read_file(dir.file("simsend.out"));
    }

    // The buttons irsimreceive finds in the durations of `file` with `conf`.
    std::vector<std::string> simreceive(const std::string& conf, const std::string& file) const {
        const ProgramRun run = tool("/usr/bin/irsimreceive", {conf, file});
        std::vector<std::string> buttons;
        for (const std::string& line : lines_of(run.out)) {
            const std::vector<std::string> words = words_of(line);
            if (words.size() >= 3) buttons.push_back(words[2]);
        }
        return buttons;
    }

    // What `ir-ctl -d /dev/null --send` says of `file` other than that
    // /dev/null is no LIRC device: empty when it parsed the file, warnings
    // of a trailing space left out if `trailing_space` is given.
    std::string ir_ctl_complaints(const std::string& file, bool trailing_space) const {
        const ProgramRun run = tool("/usr/bin/ir-ctl", {"-d", "/dev/null", "--send", file});
        std::string complaints;
        for (const std::string& line : lines_of(run.err)) {
            if (line == "/dev/null: failed to get lirc features: Inappropriate ioctl for device")
                continue;
            if (trailing_space && line.find(": trailing space ignored") != std::string::npos)
                continue;
            complaints += line + "\n";
        }
        return complaints;
    }

    TempDir dir;
};

// The buttons of the database in tests/data/peers/lirc_buttons.txt, by
// remote (under /usr/share/lirc/remotes), in the file's order.
std::vector<std::pair<std::string, std::vector<std::string>>> sampled_remotes() {
    std::vector<std::pair<std::string, std::vector<std::string>>> remotes;
    for (const std::string& line :
         lines_of(read_file(std::string(PEERS_DATA_DIR) + "/lirc_buttons.txt"))) {
        const std::vector<std::string> words = words_of(line);
        if (line[0] == '#' || words.size() != 2) continue;
        if (remotes.empty() || remotes.back().first != words[0]) remotes.push_back({words[0], {}});
        remotes.back().second.push_back(words[1]);
    }
    return remotes;
}

TEST(PeersSample, AtLeastAHundredButtonsOfTwentyRemotes) {
    size_t buttons = 0;
    const auto remotes = sampled_remotes();
    for (const auto& remote : remotes) buttons += remote.second.size();
    EXPECT_GE(buttons, 100u);
    EXPECT_GE(remotes.size(), 20u);  // of many protocols: NEC, RC5, RC6 6A, RECS80, Sanyo, ...
}

// One remote of the sample (its index), so that the remotes run side by side.
class SampledRemote : public Peers, public ::testing::WithParamInterface<size_t> {};

TEST_P(SampledRemote, LircdOutputIsSentWithTheInputsDurationsAndDecodedToTheSameButton) {
    const auto remotes = sampled_remotes();
    ASSERT_LT(GetParam(), remotes.size());
    const std::string remote = LIRC_REMOTES + "/" + remotes[GetParam()].first;
    for (const std::string& button : remotes[GetParam()].second) {
        const std::string what = remote + " " + button;
        const std::string input = simsend(remote, button);
        ASSERT_NE(input.find("pulse"), std::string::npos) << what << ": irsimsend sent nothing";
        write_file(dir.file("in.mode2"), input);
        ASSERT_EQ(simreceive(remote, "in.mode2"), std::vector<std::string>{button}) << what;

        const ProgramRun convert =
            quivox_ir({"convert", "in.mode2", "--to", "lircd", "--name", button, "-o", "out.conf"});
        ASSERT_EQ(convert.exit_status, 0) << what << ": " << convert.err;
        const std::string output = simsend("out.conf", button);
        EXPECT_EQ(output, input) << what << ": irsimsend of\n" << read_file(dir.file("out.conf"));
        write_file(dir.file("out.mode2"), output);
        EXPECT_EQ(simreceive(remote, "out.mode2"), std::vector<std::string>{button}) << what;

        for (const char* format : {"ir-ctl", "mode2"}) {
            const ProgramRun to = quivox_ir({"convert", "in.mode2", "--to", format, "-o", "out"});
            ASSERT_EQ(to.exit_status, 0) << what << ": " << to.err;
            EXPECT_EQ(ir_ctl_complaints("out", std::string(format) == "mode2"), "")
                << what << " as " << format;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Database, SampledRemote,
                         ::testing::Range(size_t{0}, sampled_remotes().size()));

TEST_F(Peers, AWholeRemoteFromSeveralRecordingsSendsEachButton) {
    const std::string remote = LIRC_REMOTES + "/imon/lircd.conf.imon";
    const std::vector<std::string> buttons{"KEY_POWER", "KEY_1",        "KEY_2",
                                           "KEY_MUTE",  "KEY_VOLUMEUP", "KEY_ENTER"};
    std::vector<std::string> args{"convert"};
    for (const std::string& button : buttons) {
        const std::string recording = simsend(remote, button);
        ASSERT_NE(recording.find("pulse"), std::string::npos) << button;
        write_file(dir.file(button + ".mode2"), recording);
        args.push_back(button + ".mode2");
    }
    for (const char* more : {"--to", "lircd", "-o", "remote.conf"}) args.push_back(more);
    const ProgramRun convert = quivox_ir(args);
    ASSERT_EQ(convert.exit_status, 0) << convert.err;
    // irsimsend sends every code of the remote, in order, each with its gap.
    std::remove(dir.file("simsend.out").c_str());
    const ProgramRun send = tool("/usr/bin/irsimsend", {"-s", START_SPACE, "remote.conf"});
    ASSERT_EQ(send.exit_status, 0) << send.err;
    EXPECT_EQ(lines_of(send.out), buttons);
    EXPECT_EQ(simreceive(remote, "simsend.out"), buttons);
    EXPECT_EQ(simreceive("remote.conf", "simsend.out"), buttons);
}

// A keymap's protocol (its variant where it names one) and scancodes.
struct Keymap {
    std::string protocol;
    std::vector<uint32_t> scancodes;
};

// The kernel protocol of one scancode of a keymap: a keymap of NEC holds
// the scancodes of standard and extended addresses alike.
std::string protocol_of(const Keymap& keymap, uint32_t scancode) {
    if (keymap.protocol == "nec" && scancode > 0xFFFF) return "necx";
    return keymap.protocol;
}

Keymap read_keymap(const std::string& path) {
    Keymap keymap;
    for (const std::string& line : lines_of(read_file(path))) {
        const std::vector<std::string> words = words_of(line);
        if (words.size() < 3 || words[1] != "=") continue;
        const std::string value = words[2].substr(1, words[2].size() - 2);
        if (words[0] == "protocol" && keymap.protocol.empty()) keymap.protocol = value;
        if (words[0] == "variant") keymap.protocol = value;
        if (words[0].rfind("0x", 0) == 0) {
            keymap.scancodes.push_back(uint32_t(std::strtoul(words[0].c_str(), nullptr, 16)));
        }
    }
    return keymap;
}

// A LIRC remote of the protocol with a code named sc_SCANCODE for each
// scancode, written from LIRC's generic remotes: LIRC sends its codes most
// significant bit first, so the bytes NEC sends least significant bit first
// are reversed.
std::string lirc_remote_of(const Keymap& keymap) {
    std::string codes;
    const bool rc5 = keymap.protocol == "rc5";
    for (uint32_t scancode : keymap.scancodes) {
        uint32_t code = 0;
        if (rc5) {
            // The second start bit (cleared for commands from 64 up), toggle
            // 0, 5 address bits, the 6 low command bits.
            const uint32_t command = scancode & 0x7F, address = (scancode >> 8) & 0x1F;
            code = (((command >> 6) ^ 1) << 12) | (address << 6) | (command & 0x3F);
        } else {
            const bool nec = protocol_of(keymap, scancode) == "nec";
            const uint8_t first = uint8_t(nec ? scancode >> 8 : scancode >> 16);
            const uint8_t second = uint8_t(nec ? ~first : scancode >> 8);
            const uint8_t command = uint8_t(scancode);
            code = uint32_t(reversed(first)) << 24 | uint32_t(reversed(second)) << 16 |
                   uint32_t(reversed(command)) << 8 | reversed(uint8_t(~command));
        }
        codes += "    sc_" + hex(scancode) + " " + hex(code) + "\n";
    }
    const std::string head =
        rc5 ? "  bits 13\n  flags RC5|CONST_LENGTH\n  one 889 889\n  zero 889 889\n"
              "  plead 889\n  gap 113792\n  frequency 36000\n"
            : "  bits 32\n  flags SPACE_ENC|CONST_LENGTH\n  header 9000 4500\n"
              "  one 563 1687\n  zero 563 562\n  ptrail 563\n  gap 108000\n  frequency 38000\n";
    return "begin remote\n  name KEYMAP\n  eps 30\n  aeps 100\n" + head + "  begin codes\n" +
           codes + "  end codes\nend remote\n";
}

TEST_F(Peers, EveryScancodeOfKeymapsIsMadeDecodedByLircAndIdentifiedBack) {
    // A few keymaps of each protocol the installed keymaps use and quivox-ir
    // makes: NEC (standard and extended addresses) and RC5. (dib0700_rc5 also
    // holds NEC scancodes of another remote, past the layout of rc5.)
    const char* keymaps[] = {"avermedia_m135a", "dib0700_nec", "kworld_315u",
                             "pixelview_002t",  "behold",      "total_media_in_hand",
                             "nebula",          "hauppauge",   "asus_ps3_100"};
    for (const char* name : keymaps) {
        const Keymap keymap = read_keymap(KEYMAPS + "/" + name + ".toml");
        ASSERT_FALSE(keymap.scancodes.empty()) << name;
        ASSERT_TRUE(keymap.protocol == "nec" || keymap.protocol == "necx" ||
                    keymap.protocol == "rc5")
            << name << ": " << keymap.protocol;
        // Every frame behind the start space, in one file of durations.
        std::string all = std::string("space ") + START_SPACE + "\n";
        std::vector<std::string> expected, scancodes;
        for (uint32_t scancode : keymap.scancodes) {
            const std::string argument = protocol_of(keymap, scancode) + ":" + hex(scancode);
            const ProgramRun make = quivox_ir({"make", argument, "--to", "mode2"});
            ASSERT_EQ(make.exit_status, 0) << name << " " << argument << ": " << make.err;
            for (const std::string& line : lines_of(make.out)) {
                if (line.rfind("carrier", 0) != 0) all += line + "\n";
            }
            all += std::string("space ") + START_SPACE + "\n";
            expected.push_back("sc_" + hex(scancode));
            scancodes.push_back(argument);
        }
        write_file(dir.file("keymap.conf"), lirc_remote_of(keymap));
        write_file(dir.file("keymap.mode2"), all);
        EXPECT_EQ(simreceive("keymap.conf", "keymap.mode2"), expected) << name;

        const ProgramRun info = quivox_ir({"info", "--json", "keymap.mode2"});
        ASSERT_EQ(info.exit_status, 0) << info.err;
        std::vector<std::string> identified;
        for (size_t at = info.out.find("\"scancode\":\""); at != std::string::npos;
             at = info.out.find("\"scancode\":\"", at + 1)) {
            const size_t start = at + 12;
            identified.push_back(info.out.substr(start, info.out.find('"', start) - start));
        }
        EXPECT_EQ(identified, scancodes) << name;
    }
}

TEST_F(Peers, IrCtlParsesWhatMakeWritesOfEveryProtocol) {
    for (const char* frame :
         {"nec:0x408", "necx:0x341256", "samsung:7:2", "jvc:0x317", "sony12:0x10015",
          "sony15:0x1a003c", "sony20:0x52a10", "rc5:0x1435", "rc6_0:0xc", "panasonic:0x123:0x45"}) {
        for (const char* format : {"ir-ctl", "mode2"}) {
            const ProgramRun make = quivox_ir({"make", frame, "--to", format, "-o", "out"});
            ASSERT_EQ(make.exit_status, 0) << frame << ": " << make.err;
            EXPECT_EQ(ir_ctl_complaints("out", false), "") << frame << " as " << format;
        }
    }
}

}  // namespace
