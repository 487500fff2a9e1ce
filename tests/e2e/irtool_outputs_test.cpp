// What quivox-ir writes, run as a user runs it: a file it writes holds the
// old content or the whole new one, and a file size limit fails the write
// and not the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/shell_runner.h"
#include "tests/support/temp_dir.h"

namespace {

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

}  // namespace
