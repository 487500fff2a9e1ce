// The blind recovery over a protocol file (scripts/analyze-blind): every
// protocol analysed with its name hidden, one line each with --each, the
// analysis of one with --show, and the shares recovered; with --rounds N,
// N rounds of other random parameter sets, and the least, mean and most of
// the shares. A measurement, never a test.
//   analyze_blind [--each] [--show NAME] [--rounds N] PROTOCOLS.irp
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "tests/analyze/blind.h"

namespace {

struct Shares {
    size_t recovered = 0, with_checksum = 0, checksums = 0;
};

Shares round_of(const irp::Database& db, uint64_t round, bool each, const std::string& show) {
    Shares s;
    for (size_t i = 0; i < db.size(); ++i) {
        const irp::Protocol& p = db.protocol(i);
        blind::Result r = blind::recover(p, blind::seed_of(p.entry.name) + round);
        s.recovered += r.recovered;
        s.with_checksum += r.has_checksum;
        s.checksums += r.checksum_recovered;
        if (p.entry.name == show)
            std::printf("%s\n%s\ninferred: %s\n%s\n", p.entry.name.c_str(), p.entry.irp.c_str(),
                        r.irp.c_str(), r.report.c_str());
        if (each)
            std::printf("%-22s %-9s %s%s\n", p.entry.name.c_str(),
                        r.recovered ? (r.checksum_recovered ? "checksum" : "recovered") : "missed",
                        r.has_checksum ? "[checksum] " : "", r.why.c_str());
    }
    return s;
}

double percent(size_t part, size_t whole) {
    return whole ? 100.0 * double(part) / double(whole) : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    bool each = false;
    const char* path = nullptr;
    std::string show;
    long rounds = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--each") == 0) {
            each = true;
        } else if (std::strcmp(argv[i], "--show") == 0 && i + 1 < argc) {
            show = argv[++i];
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1L, std::strtol(argv[++i], nullptr, 10));
        } else {
            path = argv[i];
        }
    }
    if (path == nullptr) {
        std::fprintf(stderr,
                     "usage: analyze_blind [--each] [--show NAME] [--rounds N] PROTOCOLS.irp\n");
        return 2;
    }
    try {
        irp::Database db = blind::load_database(path);
        Shares first = round_of(db, 0, each, show);
        std::printf("protocols recovered: %zu of %zu (%.1f %%)\n", first.recovered, db.size(),
                    percent(first.recovered, db.size()));
        std::printf("checksums recovered: %zu of the %zu protocols that send one (%.1f %%)\n",
                    first.checksums, first.with_checksum,
                    percent(first.checksums, first.with_checksum));
        if (rounds == 1) return 0;
        size_t least[2] = {first.recovered, first.checksums}, most[2] = {least[0], least[1]};
        double sum[2] = {double(least[0]), double(least[1])};
        for (long n = 1; n < rounds; ++n) {
            Shares s = round_of(db, uint64_t(n), false, "");
            size_t v[2] = {s.recovered, s.checksums};
            for (int k = 0; k < 2; ++k) {
                least[k] = std::min(least[k], v[k]);
                most[k] = std::max(most[k], v[k]);
                sum[k] += double(v[k]);
            }
        }
        std::printf("over %ld rounds, protocols recovered: least %zu, mean %.1f, most %zu\n",
                    rounds, least[0], sum[0] / double(rounds), most[0]);
        std::printf("over %ld rounds, checksums recovered: least %zu, mean %.1f, most %zu\n",
                    rounds, least[1], sum[1] / double(rounds), most[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "analyze_blind: %s\n", e.what());
        return 1;
    }
    return 0;
}
