// The protocol engine as info and make use it: one NEC frame identified
// against the whole protocol file, the file compiled whole and loaded as
// prepared by the build, and a frame rendered.
// Microseconds per run; the file is the one bench/CMakeLists.txt names.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "irtool/irp/database.h"
#include "irtool/irp/prepared.h"
#include "irtool/irp/renderer.h"

// The protocol file, prepared as the build prepares quivox-ir's (bench/CMakeLists.txt).
extern const irp::PreparedFile quivox_bench_protocols;

namespace {

std::string protocol_file() {
    std::ifstream in(QUIVOX_PROTOCOL_FILE);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const irp::Database& database() {
    static irp::Database db;
    static bool loaded = false;
    if (!loaded) {
        db.load(quivox_bench_protocols);
        loaded = true;
    }
    return db;
}

// NEC, address 4, command 8, as make sends it: ending with its mark.
std::vector<uint32_t> nec_frame() {
    irp::Rendering r;
    std::string why;
    const irp::Protocol* nec1 = database().find("NEC1");
    if (nec1 == nullptr || !irp::render(nec1->plan, {{"D", 4}, {"F", 8}}, r, why)) return {};
    r.intro.pop_back();
    return r.intro;
}

void IdentifyNecFrameAgainstTheProtocolFile(benchmark::State& state) {
    const std::vector<uint32_t> frame = nec_frame();
    if (frame.empty()) state.SkipWithError("no NEC1 in the protocol file");
    for (auto _ : state) benchmark::DoNotOptimize(database().identify(frame, 38400));
    state.SetLabel(std::to_string(database().size()) + " protocols");
}
BENCHMARK(IdentifyNecFrameAgainstTheProtocolFile)->Unit(benchmark::kMicrosecond);

void LoadTheProtocolFile(benchmark::State& state) {
    const std::string text = protocol_file();
    for (auto _ : state) {
        irp::Database db;
        std::string why;
        if (!db.load(text, QUIVOX_PROTOCOL_FILE, why))
            state.SkipWithError("the file does not load");
        benchmark::DoNotOptimize(db.size());
    }
}
BENCHMARK(LoadTheProtocolFile)->Unit(benchmark::kMillisecond);

// As quivox-ir loads it: prepared by the build, each protocol compiled when
// first needed.
void LoadThePreparedProtocolFile(benchmark::State& state) {
    for (auto _ : state) {
        irp::Database db;
        db.load(quivox_bench_protocols);
        benchmark::DoNotOptimize(db.size());
    }
}
BENCHMARK(LoadThePreparedProtocolFile)->Unit(benchmark::kMicrosecond);

void RenderNecFrame(benchmark::State& state) {
    const irp::Protocol* nec1 = database().find("NEC1");
    for (auto _ : state) {
        irp::Rendering r;
        std::string why;
        if (nec1 == nullptr || !irp::render(nec1->plan, {{"D", 4}, {"F", 8}}, r, why)) {
            state.SkipWithError("no NEC1");
        }
        benchmark::DoNotOptimize(r.intro.data());
    }
}
BENCHMARK(RenderNecFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
