// quivox-ir analyze, run as a user runs it: every format of the table, a
// remote of many codes, and the learned protocol saved into the user's
// protocol file, which info, make and protocols then read beside the
// built-in one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/simulated_pc.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

class Analyze : public ::testing::Test {
protected:
    // The user's home is the test's directory; XDG_CONFIG_HOME is not set.
    ProgramRun quivox_ir(std::vector<std::string> args, Env env = {}) {
        ProgramOptions options;
        options.binary = QUIVOX_IR_BINARY;
        options.program_name = "quivox-ir";
        options.cwd = dir.path();
        options.args = std::move(args);
        options.env = {{"HOME", dir.file("home")}, {"XDG_CONFIG_HOME", ""}};
        options.env.insert(options.env.end(), env.begin(), env.end());
        return run_program(options);
    }
    void make(const std::string& frame, const std::string& format, const std::string& file) {
        const ProgramRun made = quivox_ir({"make", frame, "--to", format, "-o", file});
        ASSERT_EQ(made.exit_status, 0) << made.err;
    }
    // Eight NEC codes of one address as one lircd.conf remote.
    void make_remote() {
        std::vector<std::string> args = {"convert"};
        for (int command = 8; command < 16; ++command) {
            const std::string file = "k" + std::to_string(command) + ".mode2";
            make("nec:4:" + std::to_string(command), "mode2", file);
            args.push_back(file);
        }
        args.insert(args.end(), {"--to", "lircd", "-o", "remote.lircd.conf"});
        const ProgramRun converted = quivox_ir(args);
        ASSERT_EQ(converted.exit_status, 0) << converted.err;
    }
    std::string user_file() { return dir.file("home") + "/.config/quivox/protocols.irp"; }

    TempDir dir;
};

const char NEC_4_8_HEX[] = "  hex      04 FB 08 F7  (lsb first";

TEST_F(Analyze, ReadsEveryFormatOfTheTable) {
    // quivox's own two files, recorded from the simulated PC's remote (an
    // NEC frame), and make's NEC frame in each format it writes.
    ProgramOptions record;
    record.cwd = dir.path();
    record.input = "5\npower.txt\n3\npower.bin\n7\n";
    ASSERT_EQ(run_program(record).exit_status, 0);
    char recorded_hex[64];
    std::snprintf(recorded_hex, sizeof recorded_hex, "  hex      %02X %02X %02X %02X  (lsb first",
                  unsigned(BUILTIN_REMOTE_ADDRESS), unsigned(0xFF & ~BUILTIN_REMOTE_ADDRESS),
                  unsigned(BUILTIN_REMOTE_COMMAND), unsigned(0xFF & ~BUILTIN_REMOTE_COMMAND));
    struct Case {
        std::string file;
        const char* title;
        std::string hex;
    } cases[] = {
        {"power.txt", "text sample file", recorded_hex},
        {"power.bin", "binary sample file", recorded_hex},
        {"nec.pronto", "Pronto Hex code", NEC_4_8_HEX},
        {"nec.mode2", "mode2 file", NEC_4_8_HEX},
        {"nec.lircd", "lircd.conf file, 1 code", NEC_4_8_HEX},
        {"nec.text", "text sample file", NEC_4_8_HEX},
    };
    for (const char* format : {"pronto", "mode2", "lircd", "text"})
        make("nec:4:8", format, std::string("nec.") + format);
    for (const Case& c : cases) {
        const ProgramRun r = quivox_ir({"analyze", c.file});
        EXPECT_EQ(r.exit_status, 0) << c.file << ": " << r.err;
        EXPECT_EQ(r.out.rfind(c.file + ": " + c.title + "\n", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("Structure: pulse distance, 32 bits, 1 frame"), std::string::npos)
            << c.file << ":\n"
            << r.out;
        EXPECT_NE(r.out.find(c.hex), std::string::npos) << c.file << ":\n" << r.out;
    }
}

TEST_F(Analyze, ARemoteOfManyCodesIsOneStructureOfFields) {
    make_remote();
    const ProgramRun r = quivox_ir({"analyze", "remote.lircd.conf"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    for (const char* line : {
             "remote.lircd.conf: lircd.conf file, 8 codes\n",
             "Signals: 8 (k8, k9, k10, k11, k12, k13, k14, k15)\n",
             "  D      bits 0-15    never changes: 64260 (0xFB04)\n",
             "  F      bits 16-18   changes\n",
             "         bits 24-26   always the complement of bits 16-18\n",
             "IRP: {38.4k,564}<1,-1|1,-3>(16,-8,D:16,F:3,S:5,~F:3,~S:1,E:4,1)",
             "  k13: F=5\n",
         }) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
}

TEST_F(Analyze, SavesWhatItLearnedIntoTheUsersProtocolFile) {
    make_remote();
    const ProgramRun saved = quivox_ir({"analyze", "--save", "MyTV", "remote.lircd.conf"});
    ASSERT_EQ(saved.exit_status, 0) << saved.err;
    EXPECT_NE(saved.out.find("\nSaved as protocol MyTV in " + user_file() + "\n"),
              std::string::npos)
        << saved.out;
    const std::string first = read_file(user_file());
    EXPECT_NE(first.find("\nprotocol MyTV\n  irp        {38.4k,564}<1,-1|1,-3>(16,-8,"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("\n  note       learned from 8 signals: pulse distance, 32 bits"),
              std::string::npos)
        << first;

    // A name the file holds, in any letter case, is refused; the file stays.
    for (const char* name : {"MyTV", "mytv"}) {
        const ProgramRun again = quivox_ir({"analyze", "--save", name, "remote.lircd.conf"});
        EXPECT_EQ(again.exit_status, 1) << name;
        EXPECT_NE(again.err.find("already holds a protocol MyTV; choose another name"),
                  std::string::npos)
            << again.err;
        EXPECT_EQ(read_file(user_file()), first);
    }
    // Another name is added behind it.
    ASSERT_EQ(quivox_ir({"analyze", "--save", "Other", "k8.mode2"}).exit_status, 0);
    const std::string both = read_file(user_file());
    EXPECT_EQ(both.rfind(first, 0), 0u);
    EXPECT_NE(both.find("\n\nprotocol Other\n  irp        "), std::string::npos) << both;

    // QUIVOX_PROTOCOLS names the file instead; its folders are not made.
    const Env named = {{"QUIVOX_PROTOCOLS", dir.file("mine.irp")}};
    ASSERT_EQ(quivox_ir({"analyze", "--save", "MyTV", "k8.mode2"}, named).exit_status, 0);
    EXPECT_NE(read_file(dir.file("mine.irp")).find("protocol MyTV\n"), std::string::npos);
    const Env nowhere = {{"QUIVOX_PROTOCOLS", dir.file("none/mine.irp")}};
    const ProgramRun missing = quivox_ir({"analyze", "--save", "MyTV", "k8.mode2"}, nowhere);
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_NE(missing.err.find(dir.file("none/mine.irp") + ": No such file or directory"),
              std::string::npos)
        << missing.err;
}

TEST_F(Analyze, ABrokenFileOrNoStructureSavesNothing) {
    make("nec:4:8", "mode2", "k8.mode2");
    write_file(dir.file("broken.irp"),
               "protocol A\n  irp {38k,500}<1,-1|1,-3>(A:8)\n  colour red\n");
    const Env broken = {{"QUIVOX_PROTOCOLS", dir.file("broken.irp")}};
    const ProgramRun refused = quivox_ir({"analyze", "--save", "B", "k8.mode2"}, broken);
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_NE(refused.err.find(dir.file("broken.irp") + ":3: unknown key 'colour'"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(read_file(dir.file("broken.irp")),
              "protocol A\n  irp {38k,500}<1,-1|1,-3>(A:8)\n  colour red\n");

    std::string noise = "carrier 38000\n";
    for (int i = 0; i < 40; ++i) {
        noise += "pulse " + std::to_string(100 + (i * 7919) % 3000) + "\n";
        noise += "space " + std::to_string(100 + (i * 104729) % 5000) + "\n";
    }
    write_file(dir.file("noise.mode2"), noise);
    const ProgramRun plain = quivox_ir({"analyze", "noise.mode2"});
    EXPECT_EQ(plain.exit_status, 0) << plain.err;
    EXPECT_NE(plain.out.find("No structure found.\nTried:\n  pulse pairs: "), std::string::npos)
        << plain.out;
    const ProgramRun nothing = quivox_ir({"analyze", "--save", "N", "noise.mode2"});
    EXPECT_EQ(nothing.exit_status, 1);
    EXPECT_NE(nothing.err.find(user_file() + ": nothing saved: no structure found"),
              std::string::npos)
        << nothing.err;
    EXPECT_FALSE(file_exists(user_file()));
}

TEST_F(Analyze, AFileThatCannotBeReadLeavesTheOthersAndUsageErrors) {
    make("nec:4:8", "mode2", "k8.mode2");
    const ProgramRun r = quivox_ir({"analyze", "gone.mode2", "k8.mode2"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "quivox-ir: gone.mode2: No such file or directory\n");
    EXPECT_NE(r.out.find("Signals: 1 (k8.mode2)"), std::string::npos) << r.out;

    struct Usage {
        std::vector<std::string> args;
        const char* error;
    } usages[] = {
        {{"analyze"}, "analyze needs at least one FILE"},
        {{"analyze", "--save", "my tv", "k8.mode2"},
         "--save needs one word without blanks, #, : or =, not 'my tv'"},
        {{"info", "--save", "A", "k8.mode2"}, "option --save belongs to analyze"},
    };
    for (const Usage& u : usages) {
        const ProgramRun bad = quivox_ir(u.args);
        EXPECT_EQ(bad.exit_status, 2);
        EXPECT_EQ(bad.err, std::string("quivox-ir: ") + u.error + " (see quivox-ir --help)\n");
    }
}

// The six captures of a Mitsubishi air conditioner's remote that
// tests/data/analyze holds (a 144-bit frame with a checksum byte, which no
// built-in protocol reads), each as a mode2 file: s1.mode2 to s6.mode2.
std::vector<std::string> write_air_conditioner(const TempDir& dir) {
    std::istringstream in(read_file(QUIVOX_TEST_DATA "/analyze/mitsubishi-MSY-GE10VA.ir"));
    std::vector<std::string> files;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("data: ", 0) != 0) continue;
        std::istringstream runs(line.substr(6));
        std::string mode2 = "carrier 38000\n";
        int n = 0;
        for (std::string run; runs >> run; ++n) mode2 += (n % 2 ? "space " : "pulse ") + run + "\n";
        files.push_back("s" + std::to_string(files.size() + 1) + ".mode2");
        write_file(dir.file(files.back()), mode2);
    }
    return files;
}

const char AC_FIELDS[] = "B0=35,B1=203,B2=38,B3=1,B4=0,B5=32,B6=24,";

// A learned protocol is one of quivox-ir's: info names it in the captures
// it was learned from, make renders a new state with the checksum its
// definition gives, info reads that back, and protocols lists it as the
// user's.
TEST_F(Analyze, InfoAndMakeUseTheProtocolItSaved) {
    std::vector<std::string> args = {"analyze", "--save", "MitsuAC"};
    const std::vector<std::string> captures = write_air_conditioner(dir);
    ASSERT_EQ(captures.size(), 6u);
    args.insert(args.end(), captures.begin(), captures.end());
    const ProgramRun before = quivox_ir({"info", "s3.mode2"});
    EXPECT_NE(before.out.find("  frames    none identified\n"), std::string::npos) << before.out;

    const ProgramRun saved = quivox_ir(args);
    ASSERT_EQ(saved.exit_status, 0) << saved.err;
    const ProgramRun known = quivox_ir({"info", "s3.mode2"});
    EXPECT_EQ(known.exit_status, 0);
    EXPECT_EQ(known.err, "");
    EXPECT_NE(known.out.find(std::string("  frame 1   MitsuAC ") + AC_FIELDS +
                             "B7=12,B8=54,B9=99,B10=119,B11=0,"),
              std::string::npos)
        << known.out;

    // One degree warmer than s1 (B7 11 to 13).
    const ProgramRun made = quivox_ir({"make", "MitsuAC", "B5=32", "B6=24", "B7=13", "B8=54",
                                       "B9=99", "B10=118", "--to", "mode2", "-o", "warm.mode2"});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    const ProgramRun read = quivox_ir({"info", "warm.mode2"});
    EXPECT_NE(read.out.find(std::string("  frame 1   MitsuAC ") + AC_FIELDS +
                            "B7=13,B8=54,B9=99,B10=118,B11=0,"),
              std::string::npos)
        << read.out;
    // The checksum byte, the frame's last 8 bits (lsb first), is the sum of
    // the others modulo 256: 0x69 where s1 (B7=11) has 0x67.
    std::istringstream runs(read_file(dir.file("warm.mode2")));
    std::vector<int> durations;
    std::string kind;
    for (int d; runs >> kind >> d;) {
        if (kind != "carrier") durations.push_back(d);
    }
    ASSERT_EQ(durations.size(), 2u + 2 * 144 + 1);
    int checksum = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const int space = durations[2 + 2 * (136 + bit) + 1];
        if (space > 1000) checksum |= 1 << bit;
    }
    EXPECT_EQ(checksum, 0x69);

    const ProgramRun listed = quivox_ir({"protocols"});
    EXPECT_NE(listed.out.find("\nMitsuAC  (user's, " + user_file() + ":5)\n    {38k,433}"),
              std::string::npos)
        << listed.out;
}

// The user's protocol may not go by a built-in protocol's name or alias in
// any letter case: each such entry is said in one line with its file and
// line and left out, the file's others used; --save refuses such a name.
TEST_F(Analyze, AUserProtocolMayNotTakeABuiltInName) {
    const std::string irp = "  irp {38k,433}<1,-1|1,-3>(8,-4,A:8,1,-17.1m)+[A:0..255]\n";
    const std::string text = "# mine\nprotocol nec1\n" + irp + "\nprotocol Mine\n" + irp +
                             "  alias Rc5\n\nprotocol Ok\n" + irp;
    write_file(dir.file("mine.irp"), text);
    const Env mine = {{"QUIVOX_PROTOCOLS", dir.file("mine.irp")}};
    const std::string said = "quivox-ir: " + dir.file("mine.irp") +
                             ":2: protocol nec1 left out: nec1 is a name of the built-in "
                             "protocol NEC1\nquivox-ir: " +
                             dir.file("mine.irp") +
                             ":5: protocol Mine left out: Rc5 is a name of the built-in protocol "
                             "RC5\n";
    const ProgramRun made =
        quivox_ir({"make", "Ok", "A=5", "--to", "mode2", "-o", "ok.mode2"}, mine);
    EXPECT_EQ(made.exit_status, 0);
    EXPECT_EQ(made.err, said);
    const ProgramRun read = quivox_ir({"info", "ok.mode2"}, mine);
    EXPECT_EQ(read.exit_status, 0);
    EXPECT_EQ(read.err, said);
    EXPECT_NE(read.out.find("  frame 1   Ok A=5 at 0.000 ms\n"), std::string::npos) << read.out;
    // nec1 is NEC1 still, and Mine is no protocol.
    EXPECT_EQ(quivox_ir({"make", "nec1", "D=4", "F=8", "-o", "nec.txt"}, mine).exit_status, 0);
    EXPECT_NE(quivox_ir({"info", "nec.txt"}, mine)
                  .out.find("  frame 1   NEC address 0x04, command 0x08 "),
              std::string::npos);
    const ProgramRun unknown = quivox_ir({"make", "Mine", "A=5", "-o", "x.txt"}, mine);
    EXPECT_EQ(unknown.exit_status, 2);
    EXPECT_NE(unknown.err.find("unknown protocol 'Mine'"), std::string::npos) << unknown.err;

    make("nec:4:8", "mode2", "k8.mode2");
    for (const char* name : {"NEC1", "nec1", "NECX", "rc5"}) {
        const ProgramRun r = quivox_ir({"analyze", "--save", name, "k8.mode2"}, mine);
        EXPECT_EQ(r.exit_status, 1) << name;
        EXPECT_NE(
            r.err.find(std::string("quivox-ir: ") + name + " is a name of the built-in protocol "),
            std::string::npos)
            << r.err;
        EXPECT_EQ(read_file(dir.file("mine.irp")), text);
    }
}

// A user's file that is wrong or cannot be read is one line on standard
// error with its file and line; the built-in protocols work as ever and the
// status is what the command's own work gives.
TEST_F(Analyze, ABrokenUserFileLeavesTheBuiltInProtocolsWorking) {
    const std::string file = dir.file("home") + "/.config/quivox/protocols.irp";
    const struct Case {
        std::string text;  // empty: a folder where the file should be
        std::string said;
    } cases[] = {
        {"protocol A\n  irp {38k,500}<1,-1|1,-3>(A:8)\n  colour red\n",
         file + ":3: unknown key 'colour'"},
        {"# mine\n\nprotocol A\n  irp {38k,500}<1,-1|1,-3>(16,-8,A:8[A:0..255]\n",
         file + ":3: protocol A: at "},
        {"protocol A\n  irp {38k,500}<1,-1|1,-3>(16,-8,A:8,1,-50m)[A:0..255]\n"
         "  prefer-over Nothing\n",
         file + ":3: protocol A: prefer-over Nothing: no such protocol"},
        {"", file + ": Is a directory"},
    };
    for (const Case& c : cases) {
        std::remove(file.c_str());
        ::mkdir(dir.file("home").c_str(), 0700);
        ::mkdir((dir.file("home") + "/.config").c_str(), 0700);
        ::mkdir((dir.file("home") + "/.config/quivox").c_str(), 0700);
        if (c.text.empty()) {
            ::mkdir(file.c_str(), 0700);
        } else {
            write_file(file, c.text);
        }
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"info", FORMATS_DATA_DIR "/nec1_4_8.txt"},
                 {"make", "NEC1", "D=4", "F=8", "-o", "nec.txt"},
                 {"plot", FORMATS_DATA_DIR "/nec1_4_8.txt", "-o", "nec.svg"},
                 {"protocols"}}) {
            const ProgramRun r = quivox_ir(args);
            EXPECT_EQ(r.exit_status, 0) << args[0] << ": " << r.err;
            EXPECT_EQ(r.err.rfind("quivox-ir: " + c.said, 0), 0u) << r.err;
            EXPECT_NE(r.err.find(" (the file's protocols are left out)\n"), std::string::npos)
                << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        EXPECT_NE(quivox_ir({"info", FORMATS_DATA_DIR "/nec1_4_8.txt"})
                      .out.find("  frame 1   NEC address 0x04, command 0x08 "),
                  std::string::npos);
        ::rmdir(file.c_str());
    }
}

}  // namespace
