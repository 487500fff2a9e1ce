// How quivox-ir takes its inputs, run as a user runs it: pipes and standard
// input, damaged and enormous files, and what it says of what it read.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

ProgramRun quivox_ir(const std::string& cwd, std::vector<std::string> args,
                     const std::string& input = "") {
    return run_quivox_ir(QUIVOX_IR_BINARY, cwd, std::move(args), input);
}

// quivox-ir under `ulimit -v` of `kilobytes`, through the shell.
ProgramRun quivox_ir_limited(const std::string& cwd, long kilobytes, const std::string& args) {
    ProgramOptions options;
    options.binary = "/bin/sh";
    options.program_name = "sh";
    options.cwd = cwd;
    options.args = {"-c", "ulimit -v " + std::to_string(kilobytes) + " && exec " +
                              std::string(QUIVOX_IR_BINARY) + " " + args};
    return run_program(options);
}

const std::string NEC_FRAME = "NEC address 0x04, command 0x08";

class IrInputs : public ::testing::Test {
protected:
    // An NEC frame of address 4 and command 8 as LIRC's remotes time it
    // (nec_4_8.txt: 9000 and 4500 us lead, 560 us marks), in every format.
    void SetUp() override {
        const std::string nec = std::string(FORMATS_DATA_DIR) + "/nec_4_8.txt";
        for (const char* format : {"text", "mode2", "ir-ctl", "lircd", "pronto"}) {
            const ProgramRun made = quivox_ir(dir.path(), {"convert", nec, "--to", format});
            ASSERT_EQ(made.exit_status, 0) << made.err;
            made_[format] = made.out;
        }
    }
    const std::string& made(const std::string& format) { return made_[format]; }
    TempDir dir;

private:
    std::map<std::string, std::string> made_;
};

TEST_F(IrInputs, StandardInputAndPipesAreReadWholeByEveryCommand) {
    for (const char* format : {"text", "mode2", "ir-ctl", "lircd", "pronto"}) {
        // - and /dev/stdin are both the pipe the test writes into.
        for (const char* name : {"-", "/dev/stdin"}) {
            const std::string what = std::string(format) + " through " + name;
            const ProgramRun info = quivox_ir(dir.path(), {"info", name}, made(format));
            EXPECT_EQ(info.exit_status, 0) << what << ": " << info.err;
            EXPECT_NE(info.out.find("frame 1   " + NEC_FRAME), std::string::npos)
                << what << ": " << info.out;
        }
    }
    const ProgramRun info = quivox_ir(dir.path(), {"info", "-"}, made("mode2"));
    EXPECT_EQ(info.out.rfind("standard input: mode2 file\n", 0), 0u) << info.out;

    // convert and plot read - and write -o - to standard output.
    const ProgramRun convert =
        quivox_ir(dir.path(), {"convert", "-", "--to", "mode2", "-o", "-"}, made("text"));
    EXPECT_EQ(convert.exit_status, 0) << convert.err;
    EXPECT_EQ(convert.out.rfind("carrier 38000\npulse 9000\nspace 4500\n", 0), 0u) << convert.out;
    const ProgramRun plot = quivox_ir(dir.path(), {"plot", "-", "-o", "-"}, made("ir-ctl"));
    EXPECT_EQ(plot.exit_status, 0) << plot.err;
    EXPECT_NE(plot.out.find(">" + NEC_FRAME + "</text>"), std::string::npos);
    EXPECT_EQ(plot.out.substr(plot.out.size() - 7), "</svg>\n");

    // An empty pipe is an empty file, not a signal of nothing.
    const ProgramRun empty = quivox_ir(dir.path(), {"info", "-"}, "");
    EXPECT_EQ(empty.exit_status, 1);
    EXPECT_EQ(empty.err, "quivox-ir: standard input: empty file\n");
}

TEST_F(IrInputs, VersionExitsZero) {
    const ProgramRun version = quivox_ir(dir.path(), {"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out.rfind("quivox-ir ", 0), 0u) << version.out;
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1) << version.out;
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(quivox_ir(dir.path(), {"info", "--version"}).out, version.out);
}

TEST_F(IrInputs, AFileIsRecognisedByItsStructure) {
    // A long header of comments before the first duration line.
    std::string comments;
    while (comments.size() < 70000) comments += "# a comment line of a long header\r\n";
    write_file(dir.file("long.txt"), comments + made("text"));
    write_file(dir.file("long.mode2"), comments + made("mode2"));
    for (const char* name : {"long.txt", "long.mode2"}) {
        const ProgramRun info = quivox_ir(dir.path(), {"info", name});
        EXPECT_EQ(info.exit_status, 0) << name << ": " << info.err;
        EXPECT_NE(info.out.find(NEC_FRAME), std::string::npos) << name << ": " << info.out;
    }
    // One damaged byte makes no capture of a mode2 file: its reader names
    // the line.
    std::string damaged = made("mode2");
    damaged.insert(damaged.find("\nspace") + 8, 1, '\0');
    write_file(dir.file("nul.mode2"), damaged);
    const ProgramRun nul = quivox_ir(dir.path(), {"info", "nul.mode2"});
    EXPECT_EQ(nul.exit_status, 1);
    EXPECT_EQ(nul.out, "");
    EXPECT_EQ(nul.err,
              "quivox-ir: nul.mode2:3: space needs whole microseconds from 0 to "
              "4294967295, not '4\\x00500'\n");
}

// A text sample file that reads as nothing, or as noise, says why: lines
// that end in CR alone are one line to quivox's reader (a note, with what
// quivox makes of it), and text saved as UTF-16 is refused with its
// encoding rather than decoded as a capture.
TEST_F(IrInputs, TextThatQuivoxCannotReadSaysWhy) {
    std::string cr_only = made("text");
    cr_only.erase(std::remove(cr_only.begin(), cr_only.end(), '\n'), cr_only.end());
    std::string lf_only = made("text");
    lf_only.erase(std::remove(lf_only.begin(), lf_only.end(), '\r'), lf_only.end());
    const std::string header_only_cr = cr_only.substr(cr_only.find("CARRIER"));
    const auto utf16 = [](const std::string& text, bool little, bool mark) {
        std::string out = mark ? (little ? "\xFF\xFE" : "\xFE\xFF") : "";
        for (char c : text) out += little ? std::string{c, '\0'} : std::string{'\0', c};
        return out;
    };
    const std::string cr_note =
        "  note      its lines end in CR alone, which quivox takes for no line end: it reads the "
        "file as one long line; save it with LF or CR LF line ends\n";
    const struct {
        const char* what;
        std::string content;
        int status;
        std::string out;  // a part of standard output
        std::string err;  // after "quivox-ir: FILE: "
    } cases[] = {
        {"CR alone, with quivox's header", cr_only, 0, cr_note, ""},
        {"CR alone, from the CARRIER line", header_only_cr, 0, cr_note, ""},
        {"CR alone, from the CARRIER line: nothing read", header_only_cr, 0, "  runs      none\n", ""},
        {"LF alone, read as quivox reads it", lf_only, 0, NEC_FRAME, ""},
        {"UTF-16, little-endian with its mark", utf16(made("text"), true, true), 1, "",
         "text in UTF-16 (little-endian), not the ASCII quivox reads: save it as plain text\n"},
        {"UTF-16, big-endian with its mark", utf16(made("text"), false, true), 1, "",
         "text in UTF-16 (big-endian), not the ASCII quivox reads: save it as plain text\n"},
        {"UTF-16 without a mark", utf16(made("mode2"), true, false), 1, "",
         "text in UTF-16 (little-endian), not the ASCII quivox reads: save it as plain text\n"},
    };
    for (const auto& c : cases) {
        write_file(dir.file("odd.txt"), c.content);
        const ProgramRun info = quivox_ir(dir.path(), {"info", "odd.txt"});
        EXPECT_EQ(info.exit_status, c.status) << c.what << ": " << info.err;
        EXPECT_NE(info.out.find(c.out), std::string::npos) << c.what << ": " << info.out;
        EXPECT_EQ(info.err, c.err.empty() ? "" : "quivox-ir: odd.txt: " + c.err) << c.what;
    }
}

TEST_F(IrInputs, InfoNotesEachLineQuivoxTakesAsTheDurationBeforeIt) {
    std::string text = made("text");
    text.replace(text.find("0:4500 uSec"), 11, "0:abc uSec");
    text.insert(text.find("1:560 uSec"), "\r\n");
    write_file(dir.file("damaged.txt"), text);
    const ProgramRun info = quivox_ir(dir.path(), {"info", "damaged.txt"});
    EXPECT_EQ(info.exit_status, 0) << info.err;
    EXPECT_NE(info.out.find("  note      line 6 has no number ('0:abc uSec'): quivox takes it "
                            "as the duration before it again, 9000 us\n"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("  note      line 7 is empty: quivox takes it as the duration "
                            "before it again, 9000 us\n"),
              std::string::npos)
        << info.out;
    const ProgramRun json = quivox_ir(dir.path(), {"info", "--json", "damaged.txt"});
    EXPECT_NE(json.out.find("\"line 7 is empty: "), std::string::npos) << json.out;
}

// A remote held down for long: 16 MiB of ir-ctl, 5.6 million runs.
std::string held_remote_file() {
    std::string content = "carrier 38000\n";
    const std::string line = "+9 -9 +9 -9 +9 -9 +9 -9\n";
    while (content.size() + line.size() <= 16 * 1024 * 1024) content += line;
    return content;
}

TEST_F(IrInputs, ASixteenMegabyteFileFitsInAFewTimesItsSize) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit";
#endif
    write_file(dir.file("held.ir-ctl"), held_remote_file());
    // 150 MB of address space: the program, the file's bytes and one
    // signal's durations fit.
    const ProgramRun info = quivox_ir_limited(dir.path(), 150000, "info held.ir-ctl");
    EXPECT_EQ(info.exit_status, 0) << info.err;
    EXPECT_NE(info.out.find("runs      2796200 marks, 2796200 spaces"), std::string::npos)
        << info.out;
    const ProgramRun plot = quivox_ir_limited(dir.path(), 150000, "plot held.ir-ctl -o held.svg");
    EXPECT_EQ(plot.exit_status, 0) << plot.err;

    // 16 MiB of NEC frames, 46,000 of them: identified, each within the same
    // limit.
    // make writes pulse and space lines; the frames here are ir-ctl's other
    // form, a frame a line: +9000 -4500 +560 ...
    std::string frame;
    std::istringstream lines(made("ir-ctl").substr(made("ir-ctl").find('\n') + 1));
    for (std::string word, value; lines >> word >> value;) {
        frame += (word == "pulse" ? "+" : "-") + value + " ";
    }
    std::string presses = "carrier 38000\n";
    while (presses.size() + frame.size() + 8 <= 16 * 1024 * 1024) presses += frame + "-40000\n";
    write_file(dir.file("presses.ir-ctl"), presses);
    const ProgramRun frames = quivox_ir_limited(dir.path(), 150000, "info presses.ir-ctl");
    EXPECT_EQ(frames.exit_status, 0) << frames.err;
    EXPECT_NE(frames.out.find("  frame 46000 NEC address 0x04, command 0x08 at "),
              std::string::npos);
    const ProgramRun drawn =
        quivox_ir_limited(dir.path(), 150000, "plot presses.ir-ctl -o presses.svg");
    EXPECT_EQ(drawn.exit_status, 0) << drawn.err;

    // Far too little: said, with status 1, not an abort.
    const ProgramRun starved = quivox_ir_limited(dir.path(), 40000, "info held.ir-ctl");
    EXPECT_EQ(starved.exit_status, 1) << starved.err;
    EXPECT_EQ(starved.err, "quivox-ir: held.ir-ctl: not enough memory to read it\n");
}

TEST_F(IrInputs, APlotOfManyRunsIsAnOverviewThatSaysWhatItMerged) {
    // 300 presses of the frame, 68 runs each, with gaps between them.
    std::string presses = "carrier 38000\n";
    std::string frame = made("ir-ctl");
    frame = frame.substr(frame.find('\n') + 1);
    for (int i = 0; i < 300; ++i) presses += frame + "-" + std::to_string(40000 + i * 1000) + "\n";
    write_file(dir.file("presses.ir-ctl"), presses);
    const ProgramRun plot = quivox_ir(dir.path(), {"plot", "presses.ir-ctl", "-o", "p.svg"});
    EXPECT_EQ(plot.exit_status, 0) << plot.err;
    const std::string svg = read_file(dir.file("p.svg"));
    EXPECT_LT(svg.size(), 400000u);
    EXPECT_NE(svg.find("overview: 20400 runs in 300 bursts, 300 frames identified"),
              std::string::npos);
    EXPECT_EQ(plot.err.rfind("quivox-ir: presses.ir-ctl: 20400 runs merged into 300 bursts", 0), 0u)
        << plot.err;
    // A window of a few presses is drawn run by run again, by plot's names
    // for it or by those it had before.
    std::string first_picture;
    for (const std::vector<std::string>& window :
         {std::vector<std::string>{"--start", "0", "--end", "300"},
          {"--from", "0", "--to", "300"},
          {"--start=0", "--to=300"}}) {
        std::vector<std::string> args = {"plot", "presses.ir-ctl", "-o", "part.svg"};
        args.insert(args.end(), window.begin(), window.end());
        const ProgramRun part = quivox_ir(dir.path(), args);
        EXPECT_EQ(part.exit_status, 0) << window[0] << ": " << part.err;
        EXPECT_EQ(part.err, "") << window[0];
        const std::string picture = read_file(dir.file("part.svg"));
        EXPECT_NE(picture.find(">9000</text>"), std::string::npos) << window[0];
        if (first_picture.empty()) first_picture = picture;
        EXPECT_EQ(picture, first_picture) << window[0];
    }
}

TEST_F(IrInputs, APlotWindowMustStartBeforeItEnds) {
    write_file(dir.file("nec.ir-ctl"), made("ir-ctl"));
    for (const std::vector<std::string>& window :
         {std::vector<std::string>{"--start", "5", "--end", "2"},
          {"--start", "2", "--end", "2"},
          {"--from", "5", "--to", "2"},
          {"--end=2", "--from=5"}}) {
        std::vector<std::string> args = {"plot", "nec.ir-ctl", "-o", "nec.svg"};
        args.insert(args.end(), window.begin(), window.end());
        const ProgramRun plot = quivox_ir(dir.path(), args);
        EXPECT_EQ(plot.exit_status, 2) << window[0] << window[1];
        EXPECT_EQ(plot.out, "");
        EXPECT_EQ(plot.err,
                  "quivox-ir: the window's start must be before its end (see quivox-ir --help)\n");
        EXPECT_FALSE(file_exists(dir.file("nec.svg")));
    }
    // The window's names belong to plot alone.
    const ProgramRun convert =
        quivox_ir(dir.path(), {"convert", "nec.ir-ctl", "--start", "0", "--to", "mode2"});
    EXPECT_EQ(convert.exit_status, 2);
    EXPECT_EQ(convert.err, "quivox-ir: option --start belongs to plot (see quivox-ir --help)\n");
}

// A line at fault is named as compilers name it, FILE:LINE:, by every
// command, so that an editor can go to it.
TEST_F(IrInputs, ALineAtFaultIsSaidAsFileColonLine) {
    const std::string bad = "carrier 38000\npulse 9000\nspace -4500\n";
    write_file(dir.file("bad.mode2"), bad);
    const std::string fault =
        ":3: space needs whole microseconds from 0 to 4294967295, not '-4500'\n";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"info", "bad.mode2"},
                                                 {"info", "--json", "bad.mode2"},
                                                 {"plot", "bad.mode2", "-o", "bad.svg"},
                                                 {"convert", "bad.mode2", "--to", "text"}}) {
        const ProgramRun r = quivox_ir(dir.path(), args);
        EXPECT_EQ(r.exit_status, 1) << args[0];
        EXPECT_EQ(r.err, "quivox-ir: bad.mode2" + fault) << args[0];
    }
    EXPECT_EQ(quivox_ir(dir.path(), {"info", "-"}, bad).err, "quivox-ir: standard input" + fault);

    // convert says so of each line quivox takes as the duration before it.
    std::string text = made("text");
    text.replace(text.find("0:4500 uSec"), 11, "0:abc uSec");
    text.insert(text.find("1:560 uSec"), "\r\n");
    write_file(dir.file("damaged.txt"), text);
    const ProgramRun convert = quivox_ir(dir.path(), {"convert", "damaged.txt", "--to", "mode2"});
    EXPECT_EQ(convert.exit_status, 0) << convert.err;
    EXPECT_EQ(convert.err,
              "quivox-ir: damaged.txt:6: line has no number ('0:abc uSec'): quivox takes it as "
              "the duration before it again, 9000 us\n"
              "quivox-ir: damaged.txt:7: line is empty: quivox takes it as the duration before "
              "it again, 9000 us\n");
}

// What a receiver that was never lit records, a capture of zeros (as
// /dev/zero gives), is said as such rather than as a burst too short.
TEST_F(IrInputs, ACaptureOfNoLightIsSaidToHoldNone) {
    const std::string dark(30000, '\0');
    write_file(dir.file("dark.bin"), dark);
    const std::string said = ": the capture holds no light: every sample is dark\n";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"info", "dark.bin"},
                                                 {"info", "--binary", "dark.bin"},
                                                 {"info", "--decoder=quivox", "dark.bin"},
                                                 {"plot", "--raw", "dark.bin", "-o", "dark.svg"},
                                                 {"convert", "dark.bin", "--to", "mode2"}}) {
        const ProgramRun r = quivox_ir(dir.path(), args);
        EXPECT_EQ(r.exit_status, 1) << args[0] << " " << args[1];
        EXPECT_EQ(r.out, "") << args[0] << " " << args[1];
        EXPECT_EQ(r.err, "quivox-ir: dark.bin" + said) << args[0] << " " << args[1];
    }
    EXPECT_FALSE(file_exists(dir.file("dark.svg")));
    EXPECT_EQ(quivox_ir(dir.path(), {"info", "-"}, dark).err, "quivox-ir: standard input" + said);
}

}  // namespace
