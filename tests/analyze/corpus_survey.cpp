// What the analysis makes of a corpus of real remotes: each Flipper-IRDB
// file named on standard input, a path a line, is analysed as the signals of one remote (its raw
// signals), and the figures printed are how many it found a structure for, how many it is sure of,
// how many have a checksum, and the codings; with --each, a line per file. A measurement, not a
// test: scripts/analyze-survey runs it over the corpus of real captures.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

#include "irtool/analyze/analyze.h"
#include "tests/analyze/flipper_file.h"

int main(int argc, char** argv) {
    bool each = false;
    size_t files = 0, signals = 0, found = 0, sure = 0, with_checksum = 0, fitting = 0;
    std::map<std::string, size_t> codings;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--each") == 0) each = true;
    for (std::string path; std::getline(std::cin, path);) {
        std::vector<analyze::Capture> captures = flipper::read_raw_signals(path);
        if (captures.empty()) continue;
        ++files;
        signals += captures.size();
        analyze::Analysis a = analyze::analyze_captures(captures);
        size_t fit = 0;
        for (const auto& s : a.signals) fit += s.fits;
        if (a.found) {
            ++found;
            fitting += fit;
            ++codings[analyze::coding_name(a.structure.coding)];
            if (a.sureness == analyze::Sureness::sure) ++sure;
            if (!a.layout.checksums.empty()) ++with_checksum;
        }
        if (each)
            std::printf("%s: %zu signals, %zu read: %s, %d bits, %zu checksums, %s\n", path.c_str(),
                        captures.size(), fit,
                        a.found ? analyze::coding_name(a.structure.coding) : "no structure found",
                        a.found ? a.structure.payload_bits() : 0, a.layout.checksums.size(),
                        a.found ? analyze::sureness_name(a.sureness) : "-");
    }
    std::printf("files with raw signals: %zu (%zu signals)\n", files, signals);
    std::printf(
        "a structure found: %zu (%zu signals read with it), sure of it: %zu, with a checksum: "
        "%zu\n",
        found, fitting, sure, with_checksum);
    for (const auto& [coding, count] : codings) std::printf("  %s: %zu\n", coding.c_str(), count);
    return 0;
}
