// quivox_robustness: the robustness scoreboard of quivox-ir's identification
// (robustness/scoreboard.h); scripts/robustness builds and runs it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "robustness/scoreboard.h"

namespace {

const char USAGE[] =
    "usage: quivox_robustness [--seed N] [--frames N] [--cross N] [--noise N] [--threads N]\n"
    "                         [--protocol NAME]...\n"
    "  --seed N         the seed of every random choice (default 1)\n"
    "  --frames N       random frames per protocol and distortion (default 1000)\n"
    "  --cross N        frames per protocol read by every other protocol (default 20)\n"
    "  --noise N        signals of random runs (default 1000000)\n"
    "  --threads N      threads to run on (default 1); the table is the same on any number\n"
    "  --protocol NAME  only this protocol's row (repeatable); NAME as the table names it\n";

// Accepts plain decimal digits only. The first character is checked because strtoull would itself
// skip blanks and take a sign, so "-1" would become a huge number. The end check then refuses
// trailing text: "12x" stops at the x and fails. The value may be written even when the result is
// false.
bool number(const char* text, uint64_t& value) {
    if (text == nullptr || *text < '0' || *text > '9') return false;
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    ScoreboardOptions options;
    // Every option but --help takes a value.
    for (int n = 1; n < argc; n += 2) {
        const std::string option = argv[n];
        // Null when the option is the last argument; both branches that need a value then fail and
        // the usage text ends the run with status 2. With "--seed 7 --frames 50", n is 1, then 3,
        // and the loop ends at 5, which is argc.
        const char* value = n + 1 < argc ? argv[n + 1] : nullptr;
        uint64_t figure = 0;
        if (option == "--help" || option == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (option == "--protocol" && value != nullptr) {
            bool known = false;
            // The name must match a row exactly, including case and blanks, so one with a blank
            // needs quoting in the shell.
            for (const std::string& row : protocol_rows()) known = known || row == value;
            if (!known) {
                std::fprintf(stderr,
                             "quivox_robustness: no protocol \"%s\"; the protocols:", value);
                for (const std::string& row : protocol_rows()) {
                    std::fprintf(stderr, " \"%s\"", row.c_str());
                }
                std::fputs("\n", stderr);
                return 2;
            }
            // Repeated options add up in the order given, and a name given twice is kept twice.
            options.rows.push_back(value);
        } else if ((option == "--seed" || option == "--frames" || option == "--cross" ||
                    option == "--noise" || option == "--threads") &&
                   number(value, figure)) {
            // The option equals just one of these names, so a single field is set; a later repeat
            // of the same option overwrites it.
            if (option == "--seed") options.seed = figure;
            if (option == "--frames") options.frames = static_cast<size_t>(figure);
            if (option == "--threads") options.threads = static_cast<size_t>(figure);
            if (option == "--cross") options.cross_frames = static_cast<size_t>(figure);
            if (option == "--noise") options.noise_signals = static_cast<size_t>(figure);
        } else {
            std::fputs(USAGE, stderr);
            return 2;
        }
    }
    // Reached only once every argument has been accepted, so a mistyped option ends the program
    // before the long work starts.
    const Scoreboard board = run_scoreboard(options);
    std::fputs(scoreboard_text(board, options).c_str(), stdout);
    return 0;
}
