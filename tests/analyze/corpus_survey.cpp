// What the analysis makes of a corpus of real remotes: each Flipper-IRDB
// file named on standard input, a path a line, is analysed as the signals of one remote (its raw
// signals), and the figures printed are how many it found a structure for, how many it is sure of,
// how many have a checksum, and the codings; and, through the protocol engine, how many of the
// signals read with a structure the learned protocol decodes (as info would, from the entry
// analyze --save writes) to the fields the analysis gave them. With --each, a line per file. A
// measurement, not a test: scripts/analyze-survey runs it over the corpus of real captures.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

#include "irtool/analyze/analyze.h"
#include "irtool/analyze/engine.h"
#include "irtool/irp/database.h"
#include "tests/analyze/flipper_file.h"

namespace {

// How many of the signals that fit `a` the engine decodes, with the entry
// `a` makes, to the fields the analysis read; -1 when the engine refuses
// the entry.
long decoded_by_engine(const analyze::Analysis& a, const std::vector<analyze::Capture>& captures) {
    irp::Database learned;
    std::string why;
    if (!learned.load(analyze::protocol_entry("learned", a), "learned", why)) return -1;
    const irp::Protocol& p = learned.protocol(0);
    long decoded = 0;
    for (size_t i = 0; i < captures.size(); ++i) {
        if (!a.signals[i].fits) continue;
        irp::Reading reading;
        if (irp::decode_at(p.decodable, captures[i].durations_us, 0, nullptr, reading) &&
            reading.parameters == analyze::engine_parameters(a.layout, a.signals[i].payload))
            ++decoded;
    }
    return decoded;
}

}  // namespace

int main(int argc, char** argv) {
    bool each = false;
    size_t files = 0, signals = 0, found = 0, sure = 0, with_checksum = 0, fitting = 0;
    size_t decoded = 0, refused = 0;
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
            long by_engine = decoded_by_engine(a, captures);
            if (by_engine < 0) {
                ++refused;
            } else {
                decoded += size_t(by_engine);
            }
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
    std::printf(
        "through the engine: %zu of the %zu signals read decoded by the learned protocol to "
        "the same fields; %zu learned protocols refused\n",
        decoded, fitting, refused);
    return 0;
}
