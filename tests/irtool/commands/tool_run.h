// quivox-ir run in the test's own process, as the tests of its commands run
// it: its status, standard output and standard error.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "irtool/commands/command_line.h"
#include "tests/irtool/golden_date.h"

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

inline std::string contents(std::FILE* file) {
    std::string text;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

// quivox-ir with `args`, on the golden date.
inline ToolRun run(std::vector<std::string> args) {
    args.insert(args.begin(), "quivox-ir");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const std::tm date = golden_date();
    const int status = run_quivox_ir_at(int(args.size()), argv.data(), out, err, &date);
    return {status, contents(out), contents(err)};
}
