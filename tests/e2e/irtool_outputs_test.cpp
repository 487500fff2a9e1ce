// What quivox-ir writes, run as a user runs it: it never writes over an
// input, a file it writes holds the old content or the whole new one, a
// file size limit fails the write and not the program, and the outputs of
// standard input are named for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/shell_runner.h"
#include "tests/support/temp_dir.h"

namespace {

ProgramRun quivox_ir(const std::string& cwd, std::vector<std::string> args,
                     const std::string& input = "") {
    return run_quivox_ir(QUIVOX_IR_BINARY, cwd, std::move(args), input);
}

// `script` under sh in `cwd`, "$1" the built quivox-ir.
ProgramRun shell(const std::string& cwd, const std::string& script, int timeout_ms = 30000) {
    ProgramOptions options;
    options.cwd = cwd;
    options.timeout_ms = timeout_ms;
    return run_shell(script, {QUIVOX_IR_BINARY}, options);
}

// A mode2 file of `runs` runs of `us` microseconds.
std::string mode2_of(size_t runs, unsigned us) {
    std::string text = "carrier 38000\n";
    for (size_t i = 0; i < runs; ++i) {
        text += (i % 2 == 0 ? "pulse " : "space ") + std::to_string(us) + "\n";
    }
    return text;
}

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class IrOutputs : public ::testing::Test {
protected:
    TempDir dir;
};

// Two FILEs whose outputs into -o DIR would land on one of them: the one in
// DIR would be gone before it is read. Neither is converted, nothing is
// written, and each says why.
TEST_F(IrOutputs, ConvertNeverWritesOverAnInput) {
    std::filesystem::create_directory(dir.file("cv"));
    write_file(dir.file("x.txt"), "CARRIER 38000\r\n1:9000 uSec\r\n0:4500 uSec\r\n1:560 uSec\r\n");
    const std::string input = mode2_of(3, 600);
    write_file(dir.file("cv/x.mode2"), input);
    const ProgramRun r =
        quivox_ir(dir.path(), {"convert", "x.txt", "cv/x.mode2", "--to", "mode2", "-o", "cv"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err,
              "quivox-ir: x.txt: its output cv/x.mode2 is one of the FILEs, which convert never "
              "writes over\n"
              "quivox-ir: cv/x.mode2: its output cv/x.mode2 is one of the FILEs, which convert "
              "never writes over\n");
    EXPECT_EQ(read_file(dir.file("cv/x.mode2")), input);
    EXPECT_EQ(names_in(dir.file("cv")), std::set<std::string>{"x.mode2"});

    // In another format x.txt's output is no input and is written; the
    // second FILE of the name x is refused, as before.
    const ProgramRun elsewhere =
        quivox_ir(dir.path(), {"convert", "x.txt", "cv/x.mode2", "--to", "pronto", "-o", "cv"});
    EXPECT_EQ(elsewhere.exit_status, 1);  // one name for two FILEs
    EXPECT_EQ(elsewhere.err,
              "quivox-ir: cv/x.mode2: another FILE already gives the file name "
              "x.pronto\n");
    EXPECT_TRUE(std::filesystem::exists(dir.file("cv/x.pronto")));
}

// Under a file size limit the write fails with "File too large" and status
// 1, to a file or to standard output; the old file stays whole, no new file
// is left beside it, and nothing claims the file was written whole.
TEST_F(IrOutputs, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    // 20,000 runs of 560 us: about 250 kB of text, more than quivox plays.
    write_file(dir.file("long.mode2"), mode2_of(20000, 560));
    write_file(dir.file("out.txt"), "the old file\n");
    const std::set<std::string> before = names_in(dir.path());
    const ProgramRun to_file =
        shell(dir.path(), "ulimit -f 16; exec \"$1\" convert long.mode2 --to text -o out.txt");
    EXPECT_EQ(to_file.exit_status, 1);
    EXPECT_EQ(to_file.err, "quivox-ir: out.txt: File too large\n");
    EXPECT_EQ(read_file(dir.file("out.txt")), "the old file\n");
    EXPECT_EQ(names_in(dir.path()), before);

    const ProgramRun to_stdout =
        shell(dir.path(), "ulimit -f 16; exec \"$1\" convert long.mode2 --to mode2 > piped.mode2");
    EXPECT_EQ(to_stdout.exit_status, 1);
    EXPECT_EQ(to_stdout.err, "quivox-ir: standard output: File too large\n");
}

// Two converts writing one name at once: the file is always one of the two
// whole outputs, never a mixture, and nothing else is left.
TEST_F(IrOutputs, SimultaneousConvertsLeaveOneWholeFile) {
    constexpr int ROUNDS = 40;
    write_file(dir.file("a.mode2"), mode2_of(30001, 560));
    write_file(dir.file("b.mode2"), mode2_of(20001, 1690));
    const ProgramRun whole = shell(dir.path(),
                                   "\"$1\" convert a.mode2 --to ir-ctl -o a.ir-ctl 2>/dev/null && "
                                   "\"$1\" convert b.mode2 --to ir-ctl -o b.ir-ctl 2>/dev/null");
    ASSERT_EQ(whole.exit_status, 0) << whole.err;
    const ProgramRun r = shell(dir.path(),
                               "i=0; mixed=0; while [ $i -lt " + std::to_string(ROUNDS) +
                                   " ]; do "
                                   "\"$1\" convert a.mode2 --to ir-ctl -o same 2>/dev/null & "
                                   "\"$1\" convert b.mode2 --to ir-ctl -o same 2>/dev/null & wait; "
                                   "cmp -s same a.ir-ctl || cmp -s same b.ir-ctl || "
                                   "mixed=$((mixed + 1)); i=$((i + 1)); done; echo $mixed",
                               120000);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "0\n");
    EXPECT_EQ(names_in(dir.path()),
              (std::set<std::string>{"a.mode2", "b.mode2", "a.ir-ctl", "b.ir-ctl", "same"}));
}

// The largest input there is, 16 MiB of a lircd.conf raw code of 1 us
// runs, 8.4 million of them: converted in a few times the input's size,
// though its output is four to five times as large, and what neither quivox
// nor quivox-ir would read of that output is said.
TEST_F(IrOutputs, ConvertOfTheLargestInputStaysNearItsSizeAndSaysWhatNoReaderTakes) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit";
#endif
    const std::string head =
        "begin remote\n  name big\n  flags RAW_CODES\n  frequency 38000\n"
        "  begin raw_codes\n    name KEY\n";
    const std::string tail = "\n  end raw_codes\nend remote\n";
    std::string lircd = head;
    while (lircd.size() + tail.size() + 2 <= 16 * 1024 * 1024) lircd += "1 ";
    const size_t runs = (lircd.size() - head.size()) / 2;
    write_file(dir.file("ones.lircd"), lircd + tail);
    for (const char* format : {"mode2", "text", "lircd"}) {
        const std::string out = std::string("ones.") + format;
        // 80 MB of address space: the program, the input and its durations.
        const ProgramRun r = shell(dir.path(),
                                   "ulimit -v 80000; exec \"$1\" convert ones.lircd "
                                   "--to " +
                                       std::string(format) + " -o " + out);
        EXPECT_EQ(r.exit_status, 0) << format << ": " << r.err;
        const std::string size = std::to_string(std::filesystem::file_size(dir.file(out)));
        EXPECT_EQ(r.err, "quivox-ir: " + out + ": more than quivox plays (" + std::to_string(runs) +
                             " durations of at most 262144); written whole\n"
                             "quivox-ir: " +
                             out + ": more than quivox-ir reads (" + size +
                             " bytes of at most 16777216); written whole\n")
            << format;
    }
}

// Standard input among several FILEs is named stdin: its file in -o DIR,
// its code in a remote.
TEST_F(IrOutputs, StandardInputIsNamedStdin) {
    write_file(dir.file("nec.mode2"), mode2_of(3, 560));
    std::filesystem::create_directory(dir.file("out"));
    const std::string piped = mode2_of(5, 600);
    const ProgramRun files =
        quivox_ir(dir.path(), {"convert", "-", "nec.mode2", "--to", "mode2", "-o", "out"}, piped);
    EXPECT_EQ(files.exit_status, 0) << files.err;
    EXPECT_EQ(names_in(dir.file("out")), (std::set<std::string>{"nec.mode2", "stdin.mode2"}));
    EXPECT_EQ(read_file(dir.file("out/stdin.mode2")), mode2_of(5, 600));

    const ProgramRun remote =
        quivox_ir(dir.path(), {"convert", "-", "nec.mode2", "--to", "lircd"}, piped);
    EXPECT_EQ(remote.exit_status, 0) << remote.err;
    EXPECT_NE(remote.out.find("    name stdin\n"), std::string::npos) << remote.out;
}

}  // namespace
