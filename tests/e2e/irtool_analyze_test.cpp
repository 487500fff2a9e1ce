// quivox-ir analyze, run as a user runs it: every format of the table, a
// remote of many codes, and the learned protocol saved into the user's
// protocol file.
#include <gtest/gtest.h>

#include <cstdio>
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

}  // namespace
