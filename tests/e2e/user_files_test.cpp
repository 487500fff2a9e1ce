// The files a user names, through the quivox executable: pipes and FIFOs are
// read in every flow, a read that fails after the open plays what came
// before it, a save leaves the old file or the whole new one and never a
// part, a file size limit fails the write rather than the program, and a
// closed standard stream is never taken by a file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/control/menu_screen.h"
#include "tests/support/program_runner.h"
#include "tests/support/shell_runner.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string PLAY_PROMPT = "BINARY file to play: ";
const std::string SAVE_PROMPT = "BINARY file to save as: ";
const std::string TEXT_PLAY_PROMPT = "TEXT file to play: ";
const std::string TEXT_SAVE_PROMPT = "TEXT file to save as: ";
const std::string WRITE_FAILED = "ERROR!  Unable to write file!\n\n";

// A text sample of a short NEC-like burst train.
const std::string CODE_TEXT =
    "# a test signal\r\nCARRIER 38000\r\n1:9000 uSec\r\n0:4500 uSec\r\n1:560 uSec\r\n"
    "0:1690 uSec\r\n1:560 uSec\r\n0:560 uSec\r\n1:560 uSec\r\n";

// The part of the output that follows `prompt`, up to the next "Menu".
std::string after(const std::string& out, const std::string& prompt) {
    const size_t at = out.find(prompt);
    if (at == std::string::npos) return "<no \"" + prompt + "\">";
    const size_t from = at + prompt.size();
    return out.substr(from, out.find("Menu", from) - from);
}

class UserFiles : public testing::Test {
protected:
    ProgramOptions options(const std::string& input = "") {
        ProgramOptions o;
        o.cwd = dir.path();
        o.input = input;
        o.env = env;
        o.timeout_ms = 10000;  // a run that waits forever fails in seconds
        return o;
    }
    ProgramRun run(const std::string& input, std::vector<std::string> args = {}) {
        ProgramOptions o = options(input);
        o.args = std::move(args);
        return run_program(o);
    }
    ProgramRun shell(const std::string& script, const std::string& input = "") {
        return run_shell(script, {}, options(input));
    }
    // Every transmission from now on lands in this file; returns and clears
    // what it holds.
    std::string take_emitted() {
        const std::string content = read_file(dir.file("emitted"));
        std::remove(dir.file("emitted").c_str());
        return content;
    }
    void receive(const std::string& window) {
        write_file(dir.file("receiver.bits"), "\x01" + window);
        env.push_back({"QUIVOX_SIM_RECEIVER_BITS", dir.file("receiver.bits")});
    }

    TempDir dir;
    std::vector<std::pair<std::string, std::string>> env{
        {"QUIVOX_SIM_EMITTER", dir.file("emitted")}};
};

// A recording past the file size limit (ulimit -f, here 1024 or 2048 bytes
// against 5077) fails its write with the flow's message; the program goes on.
TEST_F(UserFiles, AFileSizeLimitFailsTheWriteNotTheProgram) {
    const ProgramRun r = shell("ulimit -f 2; printf '3\\nbig.bin\\n7\\n' | \"$0\"");
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(after(r.out, SAVE_PROMPT), WRITE_FAILED + "\n\n");
    EXPECT_NE(r.out.rfind("Choice: "), r.out.find("Choice: ")) << r.out;
}

}  // namespace
