#include "irtool/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "irtool/encoders.h"
#include "irtool/sample_files.h"
#include "tests/support/temp_dir.h"

namespace {

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

std::string contents(std::FILE* file) {
    std::string text;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

ToolRun run(std::vector<std::string> args) {
    args.insert(args.begin(), "quivox-ir");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = run_quivox_ir(int(args.size()), argv.data(), out, err);
    return {status, contents(out), contents(err)};
}

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        FrameFields nec;
        nec.address = 0x04;
        nec.command = 0x08;
        write_file(dir.file("nec.txt"), text_sample_lines(encode_signal({nec})));
        write_file(dir.file("prose"), "just words\n");
    }
    TempDir dir;
};

TEST_F(CommandLine, UsageErrorsExit2WithOneLine) {
    const std::string nec = dir.file("nec.txt");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"show", nec},
        {"info"},
        {"info", "--bogus", nec},
        {"info", "--speed", nec},  // the file is taken as the speed
        {"info", "--speed", "0", nec},
        {"info", "--speed", "12x", nec},
        {"info", "--speed"},
        {"info", "--text", "--binary", nec},
        {"info", "-o", "x.svg", nec},
        {"info", "--json=yes", nec},
        {"plot", nec},
        {"plot", "-o", "x.svg"},
        {"plot", "-o", "x.svg", nec, nec},
        {"plot", "--json", "-o", "x.svg", nec},
        {"plot", "--from", "5", "--to", "2", "-o", "x.svg", nec},
        {"plot", "--from", "-1", "-o", "x.svg", nec},
        {"plot", "--to=abc", "-o", "x.svg", nec},
        {"plot", "--raw", "--text", "-o", "x.svg", nec},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const std::string& a : args) shown += " " + a;
        const ToolRun r = run(args);
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << ": " << r.err;
        EXPECT_EQ(r.err.rfind("quivox-ir: ", 0), 0u) << r.err;
    }
}

TEST_F(CommandLine, HelpPrintsTheUsageAndExits0) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                                 {"-h"},
                                                 {"info", "--help"},
                                                 {"plot", "-o", "--help"}}) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, QUIVOX_IR_USAGE);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(CommandLine, AFileThatFailsIsNamedAndTheOthersStillProcessed) {
    const ToolRun r = run({"info", dir.file("missing"), dir.file("nec.txt"), dir.file("prose")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quivox-ir: " + dir.file("missing") + ": No such file or directory\n" +
                         "quivox-ir: " + dir.file("prose") +
                         ": neither a text sample file nor a binary sample file\n");
    EXPECT_NE(r.out.find("NEC address 0x04, command 0x08"), std::string::npos) << r.out;

    const ToolRun json = run({"info", "--json", dir.file("nec.txt"), dir.file("nec.txt")});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 2) << json.out;
}

TEST_F(CommandLine, PlotWritesThePictureOrSaysWhyNot) {
    const ToolRun ok = run({"plot", dir.file("nec.txt"), "-o", dir.file("nec.svg")});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out + ok.err, "");
    EXPECT_NE(read_file(dir.file("nec.svg")).find("</svg>"), std::string::npos);

    const ToolRun to_stdout = run({"plot", "--output=-", dir.file("nec.txt")});
    EXPECT_EQ(to_stdout.status, 0);
    EXPECT_EQ(to_stdout.out, read_file(dir.file("nec.svg")));

    const ToolRun unwritable =
        run({"plot", dir.file("nec.txt"), "-o", dir.file("no/such/dir.svg")});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.err,
              "quivox-ir: " + dir.file("no/such/dir.svg") + ": No such file or directory\n");

    const ToolRun raw_text = run({"plot", "--raw", dir.file("nec.txt"), "-o", dir.file("raw.svg")});
    EXPECT_EQ(raw_text.status, 1);
    EXPECT_EQ(raw_text.err, "quivox-ir: " + dir.file("nec.txt") +
                                ": --raw draws the samples of a binary sample file only\n");
    EXPECT_FALSE(file_exists(dir.file("raw.svg")));
}

}  // namespace
