// The traded formats' codecs against the real tools of the field, as Debian
// installs them: LIRC's irsimsend and irsimreceive take the decoded
// lircd.conf remotes written here, ir-keytable the keymaps, and every keymap
// ir-keytable ships reads here.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "irtool/formats/key_names.h"
#include "irtool/formats/keymap.h"
#include "irtool/formats/lircd_decoded.h"
#include "tests/irtool/formats/lirc_layouts.h"
#include "tests/irtool/formats/rows.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

Written keymap_of(const std::string& name, const std::vector<KeymapEntry>& entries) {
    Written w;
    w.ok = write_keymap(name, entries, w.text, w.notes, w.why);
    return w;
}

Written decoded_of(const std::string& remote, const std::vector<LircCode>& codes) {
    Written w;
    w.ok = write_lircd_decoded(remote, codes, w.text, w.why);
    return w;
}

const std::string KEYMAPS = "/lib/udev/rc_keymaps";

bool exists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

class TradePeers : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool :
             {"/usr/bin/irsimsend", "/usr/bin/irsimreceive", "/usr/bin/ir-keytable"}) {
            ASSERT_TRUE(exists(tool)) << tool << " is missing (packages lirc, ir-keytable)";
        }
        ASSERT_TRUE(exists(KEYMAPS + "/rc6_mce.toml")) << "ir-keytable's keymaps are missing";
    }

    ProgramRun tool(const std::string& binary, std::vector<std::string> args) const {
        return run_tool(binary, std::move(args), dir.path(), {{"XDG_CACHE_HOME", dir.path()}});
    }

    // The durations of quivox-ir's frame `form` (make's PROTOCOL:...), as
    // lines of "pulse N" and "space N" between spaces of 100 ms, and alone.
    std::vector<uint32_t> made(const std::string& form, std::string& file) const {
        const ProgramRun run = tool(QUIVOX_IR_BINARY, {"make", form, "--to", "mode2"});
        EXPECT_EQ(run.exit_status, 0) << form << ": " << run.err;
        std::vector<uint32_t> durations;
        file = "space 100000\n";
        std::istringstream in(run.out);
        for (std::string kind, value; in >> kind >> value;) {
            if (kind == "carrier") continue;
            durations.push_back(uint32_t(std::stoul(value)));
            file += kind + " " + value + "\n";
        }
        file += "space 100000\n";
        return durations;
    }

    mutable TempDir dir;
};

// A protocol's codes in lircd.conf's terms, and the frames quivox-ir makes of
// them: `frame` as LIRC decodes the code, and `toggled` the frame with its
// toggle flipped, as irsimsend may send it (LIRC flips the toggle of each new
// press; irsimsend flips RC5's on its first, not RC6's).
struct DecodedCase {
    LircLayout layout;
    uint64_t value;
    const char* frame;
    const char* toggled;
};

std::vector<DecodedCase> decoded_cases() {
    std::vector<DecodedCase> cases;
    const LircLayout nec = nec1_layout();
    // Address 4, command 8: bytes 04 FB 08 F7, each least significant bit first.
    cases.push_back({nec, 0x20DF10EF, "nec:4:8", "nec:4:8"});

    LircLayout rc5;
    rc5.protocol = "RC5";
    rc5.coding = LircCoding::rc5;
    rc5.carrier_hz = 36000;
    rc5.plead_us = 889;  // the mark of the first start bit; its space is in the gap
    rc5.zero = {889, 889};
    rc5.one = {889, 889};
    rc5.gap_us = 113778;
    rc5.const_length = true;
    rc5.bits = 13;
    rc5.device_bits = 7;            // field, toggle, address
    rc5.toggle_bit_mask = 1 << 11;  // the toggle, second of the 13
    // Field 1, toggle 0, address 5, command 12.
    cases.push_back({rc5, 0x114C, "rc5:5:12", "rc5:5:12:1"});

    LircLayout rc6;
    rc6.protocol = "RC6";
    rc6.coding = LircCoding::rc6;
    rc6.carrier_hz = 36000;
    rc6.header = {2666, 889};
    rc6.zero = {444, 444};
    rc6.one = {444, 444};
    rc6.gap_us = 107000;
    rc6.const_length = true;
    rc6.bits = 21;  // start, mode 0, toggle, address, command
    rc6.device_bits = 13;
    rc6.toggle_bit_mask = 1 << 16;  // the toggle, sent twice as long
    rc6.rc6_mask = 1 << 16;
    // Start 1, mode 0, toggle 0, address 4, command 12 (0x10040C) as LIRC
    // numbers RC6: its 1 is dark then light, so every bit inverted.
    cases.push_back({rc6, 0x10040C ^ 0x1FFFFF, "rc6:4:12", "rc6:4:12:1"});

    LircLayout sony;
    sony.protocol = "Sony12";
    sony.carrier_hz = 40000;
    sony.header = {2400, 600};
    sony.zero = {600, 600};
    sony.one = {1200, 600};  // pulse width: the mark tells the bit
    sony.gap_us = 45000;
    sony.const_length = true;
    sony.bits = 12;
    // Command 21 then address 1, each least significant bit first.
    cases.push_back({sony, 0xA90, "sony12:1:21", "sony12:1:21"});

    LircLayout rcmm;
    rcmm.protocol = "RC-MM";
    rcmm.coding = LircCoding::rcmm;
    rcmm.carrier_hz = 36000;
    rcmm.header = {417, 278};
    rcmm.zero = {167, 278};
    rcmm.one = {167, 444};
    rcmm.two = {167, 611};
    rcmm.three = {167, 778};
    rcmm.ptrail_us = 167;
    rcmm.gap_us = 100000;
    rcmm.const_length = true;
    rcmm.bits = 32;
    rcmm.eps_percent = 2;
    cases.push_back({rcmm, 0x12345678, "rc-mm-32:0x12345678", "rc-mm-32:0x12345678"});
    return cases;
}

// LIRC takes a duration within eps percent or aeps microseconds of another,
// whichever is wider.
bool within_lirc_tolerance(const LircLayout& l, uint32_t a, uint32_t b) {
    const double allowed = std::max(double(l.aeps_us), b * l.eps_percent / 100.0);
    return std::abs(double(a) - double(b)) <= allowed;
}

TEST_F(TradePeers, LircDecodesAndSendsTheDecodedRemotesWritten) {
    for (const DecodedCase& c : decoded_cases()) {
        const std::string what = c.layout.protocol;
        const LircCode code{"KEY_OK", true, c.layout, c.value, ""};
        const Written written = decoded_of("QUIVOX", {code});
        ASSERT_TRUE(written.ok) << what << ": " << written.why;
        write_file(dir.file("remote.conf"), written.text);

        // irsimreceive decodes quivox-ir's frame to the code.
        std::string frame_file;
        made(c.frame, frame_file);
        write_file(dir.file("frame.mode2"), frame_file);
        const ProgramRun received =
            tool("/usr/bin/irsimreceive", {dir.file("remote.conf"), dir.file("frame.mode2")});
        std::vector<std::string> names;
        std::istringstream lines(received.out);
        for (std::string line; std::getline(lines, line);) {
            const std::vector<std::string> words = words_of(line);
            if (words.size() == 4 && words[3] == "QUIVOX") names.push_back(words[2]);
        }
        EXPECT_EQ(names, std::vector<std::string>{"KEY_OK"})
            << what << "\n"
            << received.out << received.err << written.text;

        // irsimsend sends, between its start space and its gap, what quivox-ir
        // makes, within LIRC's tolerances.
        std::remove(dir.file("simsend.out").c_str());
        const ProgramRun sent =
            tool("/usr/bin/irsimsend", {"-s", "100000", "-k", "KEY_OK", dir.file("remote.conf")});
        ASSERT_EQ(sent.exit_status, 0) << what << ": " << sent.err;
        std::vector<uint32_t> lirc;
        std::istringstream in(read_file(dir.file("simsend.out")));
        for (std::string kind, value; in >> kind >> value;)
            lirc.push_back(uint32_t(std::stoul(value)));
        ASSERT_GE(lirc.size(), 3u) << what;
        lirc.erase(lirc.begin());  // the start space
        lirc.pop_back();           // the gap
        std::string unused;
        const std::vector<uint32_t> frame = made(c.frame, unused);
        const std::vector<uint32_t> toggled = made(c.toggled, unused);
        const std::vector<uint32_t>& ours = lirc.size() == frame.size() ? frame : toggled;
        ASSERT_EQ(lirc.size(), ours.size()) << what;
        bool near = true;
        for (size_t i = 0; i < ours.size(); ++i)
            near = near && within_lirc_tolerance(c.layout, lirc[i], ours[i]);
        if (!near && &ours == &frame) {
            near = true;
            for (size_t i = 0; i < ours.size(); ++i) {
                near = near && toggled.size() == lirc.size() &&
                       within_lirc_tolerance(c.layout, lirc[i], toggled[i]);
            }
        }
        EXPECT_TRUE(near) << what << ": irsimsend sends another frame than quivox-ir makes";
    }
}

// A Flipper TV remote, TVs/LG/LG_48LV340H.ir of the Flipper-IRDB corpus
// (its five signals, parsed NEC of two addresses), converted whole to one
// lircd.conf: a decoded remote, whose codes irsimreceive finds in each
// signal of the file as quivox-ir sends it, under its key name.
TEST_F(TradePeers, AFlipperTvRemoteBecomesADecodedLircdConfLircDecodes) {
    write_file(dir.file("tv.ir"),
               "Filetype: IR signals file\nVersion: 1\n#\n# LG TV 48LV340H\n#\n"
               "name: Power\ntype: parsed\nprotocol: NEC\naddress: 04 00 00 00\n"
               "command: 08 00 00 00\n#\n"
               "name: Menu\ntype: parsed\nprotocol: NEC\naddress: 04 00 00 00\n"
               "command: 0C 00 00 00\n#\n"
               "name: Guide\ntype: parsed\nprotocol: NEC\naddress: 04 00 00 00\n"
               "command: AB 00 00 00\n#\n"
               "name: Apps\ntype: parsed\nprotocol: NEC\naddress: D3 00 00 00\n"
               "command: 02 00 00 00\n#\n"
               "name: Netflix\ntype: parsed\nprotocol: NEC\naddress: D3 00 00 00\n"
               "command: 01 00 00 00\n");
    const ProgramRun converted =
        tool(QUIVOX_IR_BINARY, {"convert", dir.file("tv.ir"), "--to", "lircd", "--remote",
                                "LG_TV", "-o", dir.file("tv.lircd")});
    ASSERT_EQ(converted.exit_status, 0) << converted.err;
    const std::string lircd = read_file(dir.file("tv.lircd"));
    ASSERT_EQ(lircd.rfind("#\n# Decoded codes written by quivox-ir: each is one NEC1 frame.", 0),
              0u)
        << lircd;
    const struct {
        const char* signal;
        const char* key;
    } codes[] = {{"Power", "KEY_POWER"},
                 {"Menu", "KEY_MENU"},
                 {"Guide", "Guide"},
                 {"Apps", "Apps"},
                 {"Netflix", "Netflix"}};
    for (const auto& code : codes) {
        const ProgramRun sent = tool(QUIVOX_IR_BINARY, {"convert", dir.file("tv.ir"), "--code",
                                                        code.signal, "--to", "mode2"});
        ASSERT_EQ(sent.exit_status, 0) << code.signal << ": " << sent.err;
        std::string frame = "space 100000\n";
        std::istringstream in(sent.out);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("carrier ", 0) != 0) frame += line + "\n";
        }
        write_file(dir.file("frame.mode2"), frame + "space 100000\n");
        const ProgramRun received =
            tool("/usr/bin/irsimreceive", {dir.file("tv.lircd"), dir.file("frame.mode2")});
        std::vector<std::string> names;
        std::istringstream lines(received.out);
        for (std::string line; std::getline(lines, line);) {
            const std::vector<std::string> words = words_of(line);
            if (words.size() == 4 && words[3] == "LG_TV") names.push_back(words[2]);
        }
        EXPECT_EQ(names, std::vector<std::string>{code.key})
            << code.signal << "\n"
            << received.out << received.err << lircd;
    }
}

TEST_F(TradePeers, IrKeytableTakesTheKeymapsWritten) {
    std::vector<KeymapEntry> entries;
    const char* stems[] = {"Power", "Vol_up", "Vol_dn", "Ch_next", "Ch_prev", "Mute", "1", "ok"};
    uint32_t scancode = 0x400;
    for (const char* stem : stems) {
        entries.push_back({std::string(stem) + ".txt", key_name_for(stem), "nec", scancode++, ""});
    }
    entries.push_back({"menu.txt", "KEY_MENU", "rc6_mce", 0x800f040e, ""});
    entries.push_back({"tv.txt", "KEY_TV", "sony12", 0x10015, ""});
    entries.push_back({"play.txt", "KEY_PLAY", "rc5", 0x1035, ""});
    const Written written = keymap_of("QUIVOX", entries);
    ASSERT_TRUE(written.ok) << written.why;
    write_file(dir.file("remote.toml"), written.text);
    const ProgramRun run =
        tool("/usr/bin/ir-keytable", {"--test-keymap=" + dir.file("remote.toml")});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // ir-keytable warns of each key name it does not know, and of nothing else.
    EXPECT_EQ(run.out + run.err, "") << written.text;
}

// Recordings of buttons of several protocols to a keymap, with the real
// command: ir-keytable takes it without a word.
TEST_F(TradePeers, IrKeytableTakesTheKeymapOfRecordings) {
    std::vector<std::string> args{"convert"};
    const std::pair<const char*, const char*> buttons[] = {
        {"power", "nec:4:8"},       {"Vol_up", "necx:0x1234:0x56"}, {"mute", "rc5:5:13:1"},
        {"ok", "rc6_mce:0x800f0422"}, {"1", "sony12:1:0"},          {"menu", "jvc:3:0x17"}};
    for (const auto& [name, frame] : buttons) {
        const ProgramRun made = tool(QUIVOX_IR_BINARY, {"make", frame, "--to", "mode2", "-o",
                                                        std::string(name) + ".mode2"});
        ASSERT_EQ(made.exit_status, 0) << frame << ": " << made.err;
        args.push_back(std::string(name) + ".mode2");
    }
    for (const char* more : {"--to", "keymap", "--remote", "living room", "-o", "tv.toml"}) {
        args.push_back(more);
    }
    const ProgramRun convert = tool(QUIVOX_IR_BINARY, args);
    ASSERT_EQ(convert.exit_status, 0) << convert.err;
    EXPECT_EQ(convert.err, "");
    const std::string keymap = read_file(dir.file("tv.toml"));
    for (const char* line : {"0x408 = \"KEY_POWER\"", "0x341256 = \"KEY_VOLUMEUP\"",
                             "0x50d = \"KEY_MUTE\"", "0x800f0422 = \"KEY_OK\"",
                             "0x10000 = \"KEY_NUMERIC_1\"", "0x317 = \"KEY_MENU\""}) {
        EXPECT_NE(keymap.find(line), std::string::npos) << line << "\n" << keymap;
    }
    const ProgramRun run = tool("/usr/bin/ir-keytable", {"--test-keymap=" + dir.file("tv.toml")});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "") << keymap;
}

TEST_F(TradePeers, ReadsEveryKeymapIrKeytableShips) {
    DIR* folder = opendir(KEYMAPS.c_str());
    ASSERT_NE(folder, nullptr);
    size_t files = 0;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() < 5 || name.compare(name.size() - 5, 5, ".toml") != 0) continue;
        ++files;
        const std::string text = read_file(KEYMAPS + "/" + name);
        const KeymapRead read = read_keymap(text);
        EXPECT_TRUE(read.ok) << name << ": line " << read.error.line << ": " << read.error.what;
        // Every line that opens with a digit is a scancode.
        size_t lines = 0, scancodes = 0;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            lines += !line.empty() && line[0] >= '0' && line[0] <= '9';
        }
        for (const KeymapProtocol& p : read.protocols) scancodes += p.scancodes.size();
        EXPECT_EQ(scancodes, lines) << name;
        EXPECT_TRUE(looks_like_keymap(text)) << name;
    }
    closedir(folder);
    EXPECT_GT(files, 100u);
}

// ---------------------------------------------------------------------------
// LIRC's remote database (lirc-compat-remotes), each remote of it a test.

const std::string LIRC_REMOTES = "/usr/share/lirc/remotes";

// One remote of the database: the file it stands in and its text, from
// "begin remote" to "end remote".
struct DatabaseRemote {
    std::string file;
    std::string text;
};

std::vector<std::string> files_under(const std::string& folder) {
    std::vector<std::string> files;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return files;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat status {};
        if (stat(path.c_str(), &status) != 0) continue;
        if (S_ISDIR(status.st_mode)) {
            for (const std::string& file : files_under(path)) files.push_back(file);
        } else if (S_ISREG(status.st_mode)) {
            files.push_back(path);
        }
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}

// Every remote of the database, in the order of its files.
const std::vector<DatabaseRemote>& database_remotes() {
    static const std::vector<DatabaseRemote> remotes = [] {
        std::vector<DatabaseRemote> found;
        for (const std::string& file : files_under(LIRC_REMOTES)) {
            std::istringstream in(read_file(file));
            std::string text;
            bool inside = false;
            for (std::string line; std::getline(in, line);) {
                const std::vector<std::string> words = words_of(line);
                const bool begin = words.size() >= 2 && words[0] == "begin" && words[1] == "remote";
                if (begin) inside = true;
                if (inside) text += line + "\n";
                if (inside && words.size() >= 2 && words[0] == "end" && words[1] == "remote") {
                    found.push_back({file.substr(LIRC_REMOTES.size() + 1), text});
                    text.clear();
                    inside = false;
                }
            }
        }
        return found;
    }();
    return remotes;
}

// The names of a remote's codes, as LIRC reads them: a line that opens
// with '#' is a comment, any other line of its codes a name and a number.
std::vector<std::string> code_names(const std::string& text) {
    std::vector<std::string> names;
    bool codes = false;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '#') continue;
        const std::vector<std::string> w = words_of(line);
        if (w.size() >= 2 && (w[0] == "begin" || w[0] == "end") &&
            (w[1] == "codes" || w[1] == "raw_codes")) {
            codes = w[0] == "begin";
        } else if (codes && w.size() >= 2 && w[0] == "name") {
            names.push_back(w[1]);
        } else if (codes && w.size() >= 2 && std::isdigit(static_cast<unsigned char>(w[1][0]))) {
            names.push_back(w[0]);
        }
    }
    return names;
}

// A number of the remote's header ("eps"), or `otherwise`.
int header_number(const std::string& text, const char* key, int otherwise) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = words_of(line);
        if (w.size() >= 2 && w[0] == key) return std::atoi(w[1].c_str());
        if (w.size() >= 2 && w[0] == "begin" && w[1] != "remote") break;
    }
    return otherwise;
}

// The remote without its toggle bits, which irsimsend sends set on a first
// press while a code read is its bits as written.
std::string without_toggle(const std::string& text) {
    std::string plain;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = words_of(line);
        if (!w.empty() &&
            (w[0] == "toggle_bit" || w[0] == "toggle_bit_mask" || w[0] == "repeat_bit")) {
            continue;
        }
        plain += line + "\n";
    }
    return plain;
}

class LircDatabase : public TradePeers, public ::testing::WithParamInterface<size_t> {
protected:
    void SetUp() override {
        TradePeers::SetUp();
        ASSERT_LT(GetParam(), database_remotes().size());
        remote = database_remotes()[GetParam()];
    }

    // What irsimsend sends for one press of `code` of `conf`, its start
    // space left out: empty when it sends no infrared (a receiver's own
    // codes, which it gives as "code N").
    std::vector<std::string> simsend(const std::string& conf, const std::string& code) const {
        std::remove(dir.file("simsend.out").c_str());
        ProgramOptions options;
        options.binary = "/usr/bin/irsimsend";
        options.program_name = "irsimsend";
        options.cwd = dir.path();
        options.args = {"-s", "100000", "-k", code, conf};
        options.timeout_ms = 10000;
        if (run_program(options).exit_status != 0) return {};
        std::vector<std::string> lines;
        std::istringstream in(read_file(dir.file("simsend.out")));
        bool pulse = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("code", 0) == 0) return {};
            pulse = pulse || line.rfind("pulse", 0) == 0;
            lines.push_back(line);
        }
        if (!pulse) return {};
        lines.erase(lines.begin());  // the start space
        return lines;
    }

    std::vector<std::string> simreceive(const std::string& conf, const std::string& file) const {
        ProgramOptions options;
        options.binary = "/usr/bin/irsimreceive";
        options.program_name = "irsimreceive";
        options.cwd = dir.path();
        options.args = {conf, file};
        options.timeout_ms = 20000;
        std::vector<std::string> names;
        std::istringstream in(run_program(options).out);
        for (std::string line; std::getline(in, line);) {
            const std::vector<std::string> w = words_of(line);
            if (w.size() >= 3) names.push_back(w[2]);
        }
        return names;
    }

    DatabaseRemote remote;
};

// Each code read as the frame irsimsend sends for it.
TEST_P(LircDatabase, EachCodeIsReadAsIrsimsendSendsIt) {
    write_file(dir.file("remote.conf"), without_toggle(remote.text));
    size_t read = 0;
    for (const std::string& code : code_names(remote.text)) {
        std::vector<std::string> sent = simsend("remote.conf", code);
        if (sent.empty()) continue;
        if (sent.back().rfind("space", 0) == 0) sent.pop_back();  // the gap
        const ProgramRun ours =
            tool(QUIVOX_IR_BINARY, {"convert", "remote.conf", "--code", code, "--to", "mode2"});
        if (ours.err.find("one and zero with a part of 0 us are not read") != std::string::npos) {
            GTEST_SKIP() << remote.file << ": of halves, which irsimsend sends as pulses and "
                                           "spaces that do not alternate";
        }
        ASSERT_EQ(ours.exit_status, 0) << remote.file << " " << code << ": " << ours.err;
        std::vector<std::string> lines;
        std::istringstream in(ours.out);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("carrier", 0) != 0) lines.push_back(line);
        }
        EXPECT_EQ(lines, sent) << remote.file << " " << code;
        ++read;
    }
    if (read == 0) GTEST_SKIP() << remote.file << ": no code irsimsend sends as infrared";
    std::printf("%s: %zu codes read as irsimsend sends them\n", remote.file.c_str(), read);
}

// Recordings of every button (irsimsend's) converted to one lircd.conf:
// irsimreceive takes each recording for its button with it, as with the
// original, and where it is decoded, irsimsend sends each code within the
// original's eps and aeps of its recording.
TEST_P(LircDatabase, RecordingsOfItsButtonsMakeARemoteLircDecodes) {
    if (remote.text.find("\n  one           0 ") != std::string::npos) GTEST_SKIP();
    write_file(dir.file("remote.conf"), remote.text);
    const std::vector<std::string> names = code_names(remote.text);
    std::vector<std::vector<std::string>> recordings;
    std::vector<size_t> recording_of(names.size(), SIZE_MAX);  // of each code, by its index
    std::vector<std::string> args{"convert"};
    std::string all;
    for (size_t i = 0; i < names.size(); ++i) {
        std::vector<std::string> sent = simsend("remote.conf", names[i]);
        if (sent.empty()) continue;
        recording_of[i] = recordings.size();
        std::string file;
        for (const std::string& line : sent) file += line + "\n";
        const std::string name = "b" + std::to_string(recordings.size());
        write_file(dir.file(name + ".mode2"), "space 100000\n" + file);
        all += "space 100000\n" + file;
        args.push_back(name + ".mode2");
        recordings.push_back(sent);
    }
    if (recordings.empty()) GTEST_SKIP() << remote.file << ": no code irsimsend sends as infrared";
    for (const char* more : {"--to", "lircd", "-o", "ours.conf"}) args.push_back(more);
    if (recordings.size() == 1) args.insert(args.end(), {"--name", "b0"});
    write_file(dir.file("all.mode2"), all);

    // The buttons the original takes its own recordings for, by the index
    // of their first code of that name.
    std::vector<std::string> wanted;
    for (const std::string& name : simreceive("remote.conf", "all.mode2")) {
        const size_t at = size_t(std::find(names.begin(), names.end(), name) - names.begin());
        wanted.push_back(at < names.size() ? "b" + std::to_string(recording_of[at]) : name);
    }
    if (wanted.empty()) GTEST_SKIP() << remote.file << ": LIRC takes none of its own recordings";

    const ProgramRun convert = tool(QUIVOX_IR_BINARY, args);
    ASSERT_EQ(convert.exit_status, 0) << remote.file << ": " << convert.err;
    const std::string ours = read_file(dir.file("ours.conf"));
    const bool decoded = ours.find("begin codes") != std::string::npos;
    EXPECT_EQ(simreceive("ours.conf", "all.mode2"), wanted) << remote.file << "\n" << ours;

    if (decoded) {
        const double eps = header_number(remote.text, "eps", 30);
        const double aeps = header_number(remote.text, "aeps", 100);
        for (size_t i = 0; i < recordings.size(); ++i) {
            const std::vector<std::string> sent = simsend("ours.conf", "b" + std::to_string(i));
            ASSERT_EQ(sent.size(), recordings[i].size()) << remote.file << " b" << i;
            for (size_t r = 0; r < sent.size(); ++r) {
                const std::vector<std::string> a = words_of(sent[r]), b = words_of(recordings[i][r]);
                ASSERT_EQ(a[0], b[0]) << remote.file << " b" << i << " run " << r;
                const double us = std::stod(a[1]), original = std::stod(b[1]);
                EXPECT_LE(std::abs(us - original), std::max(aeps, original * eps / 100))
                    << remote.file << " b" << i << " run " << r << ": " << us << " for "
                    << original;
            }
        }
    }
    std::printf("%s: %zu buttons, %s\n", remote.file.c_str(), recordings.size(),
                decoded ? "decoded" : "raw");
}

INSTANTIATE_TEST_SUITE_P(Remote, LircDatabase,
                         ::testing::Range(size_t{0}, database_remotes().size()));

}  // namespace
