// One hot path at a time, for scripts/bench-count to run under callgrind:
// the instructions of the named part are collected and nothing else, and
// the number of samples (or lines) it handled goes to standard output.
//
//   quivox_count capture | transmit | measure    over a do-nothing backend
//   quivox_count decode-remote | decode-noise    the text recording's decoder
//   quivox_count decode-precise                  quivox-ir's own, the remote's capture
//   quivox_count synthesis                       a full 255-entry table
//   quivox_count parse-mode2                     quivox-ir reading a mode2 file
//   quivox_count identify-frame                  info's identification of one NEC frame
//   quivox_count identify-irp | first-identify-irp | load-irp | compile-irp
//                                                the protocol engine: one NEC frame
//                                                against the whole protocol file (the
//                                                first after loading compiles what the
//                                                prefilter picks), loading the file as
//                                                prepared by the build, and compiling
//                                                all of it
//
// The do-nothing backend's operations are named idle_*, so that the script
// can take their share out and leave the loops' own cost.

#include <unistd.h>
#include <valgrind/callgrind.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "irtool/formats/load.h"
#include "irtool/formats/precise_decoder.h"
#include "irtool/irp/database.h"
#include "irtool/irp/prepared.h"
#include "irtool/irp/renderer.h"
#include "irtool/protocols/identify.h"
#include "irtool/protocols/protocol_database.h"
#include "platform/backend_table.h"
#include "platform/platform.h"
#include "platform/simulated_pc.h"
#include "sampling/calibration.h"
#include "sampling/capture.h"
#include "sampling/sample_buffer.h"
#include "textsamples/decoder.h"
#include "textsamples/pulse_table.h"
#include "textsamples/synthesis.h"
#include "textsamples/text_file.h"

// The protocol file, prepared as the build prepares quivox-ir's (bench/CMakeLists.txt).
extern const irp::PreparedFile quivox_bench_protocols;

namespace {

// The receiver goes dark, then lit, then alternates: the waits end at once.
uint32_t idle_reads = 0;
__attribute__((noinline)) uint8_t idle_read(uint16_t) {
    return (++idle_reads & 1) != 0 ? RECEIVER_BIT : 0;
}
__attribute__((noinline)) void idle_write(uint16_t, uint8_t) {}
__attribute__((noinline)) void idle_mask() {}
__attribute__((noinline)) bool idle_claim(uint16_t, PortUse) { return true; }

void use_idle_backend() {
    install_platform_ops({idle_read, idle_write, idle_mask, idle_mask, idle_claim});
}

// A capture of the built-in remote on the simulated PC at its default speed.
bool remote_capture(std::vector<uint8_t>& window) {
    SimulatedPcConfig config;
    config.remote = builtin_remote_signal();
    uint16_t length = 0;
    if (!start_simulated_pc(config)) return false;
    const bool captured = capture_samples(sample_buffer, length) == CaptureResult::captured;
    stop_simulated_pc();
    window.assign(sample_buffer, sample_buffer + MAX_PLAY_BYTES);
    return captured;
}

struct Collected {
    Collected() { CALLGRIND_TOGGLE_COLLECT; }
    ~Collected() { CALLGRIND_TOGGLE_COLLECT; }
};

double decode(const std::vector<uint8_t>& window, uint32_t carrier) {
    std::FILE* sink = std::fopen("/dev/null", "wb");
    if (sink == nullptr) return 0;
    TextWriter writer(sink);
    {
        Collected collected;
        decode_pulses(carrier, DEFAULT_SPEED_FILE, window.data(), MAX_PLAY_BYTES, writer);
    }
    std::fclose(sink);
    return MAX_PLAY_BYTES * 8.0;
}

// A mode2 file of `lines` pulse and space lines, as LIRC's mode2 prints them.
double parse_mode2(uint32_t lines) {
    const std::string path = "/tmp/quivox_count_" + std::to_string(getpid()) + ".mode2";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    for (uint32_t i = 0; i < lines; ++i) {
        std::fprintf(file, i % 2 == 0 ? "pulse %u\n" : "space %u\n", i % 4 == 3 ? 1690u : 560u);
    }
    std::fclose(file);
    LoadedSignal loaded;
    std::string why;
    bool ok;
    {
        Collected collected;
        ok = load_sample_file(path, format_named("mode2"), {DEFAULT_SPEED_FILE}, loaded, why);
    }
    std::remove(path.c_str());
    if (!ok) std::fprintf(stderr, "quivox_count: %s\n", why.c_str());
    return ok ? lines : 0;
}

// Identifications counted, so that one frame's cost stands out of the loop's.
constexpr int IDENTIFICATIONS = 1000;

std::string protocol_file() {
    std::ifstream in(QUIVOX_PROTOCOL_FILE);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One NEC frame as make sends it: address 4, command 8, ending with its mark.
std::vector<uint32_t> nec_frame(const irp::Database& db) {
    const irp::Protocol* nec1 = db.find("NEC1");
    irp::Rendering r;
    std::string why;
    if (nec1 == nullptr || !irp::render(nec1->plan, {{"D", 4}, {"F", 8}}, r, why)) return {};
    std::vector<uint32_t> frame = r.intro;
    frame.pop_back();
    return frame;
}

// The frame identified against the protocol file as quivox-ir loads it
// (prepared by the build). `first`: the first identification after the
// load, which compiles the protocols the prefilter picks; else a thousand
// more after it.
double identify_irp(bool first) {
    irp::Database db;
    db.load(quivox_bench_protocols);
    const std::vector<uint32_t> frame = nec_frame(db);
    if (frame.empty()) return 0;
    const int count = first ? 1 : IDENTIFICATIONS;
    if (!first) db.identify(frame, 38400);
    size_t found = 0;
    {
        Collected collected;
        for (int n = 0; n < count; ++n) found += db.identify(frame, 38400).size();
    }
    return found == size_t(count) ? count : 0;
}

double run(const std::string& what) {
    if (what == "capture") {
        use_idle_backend();
        uint16_t length = 0;
        Collected collected;
        capture_samples(sample_buffer, length);
        return SAMPLE_BUFFER_SIZE * 8.0;
    }
    if (what == "transmit") {
        use_idle_backend();
        Collected collected;
        transmit_samples(sample_buffer, MAX_PLAY_BYTES);
        return MAX_PLAY_BYTES * 8.0;
    }
    if (what == "measure") {
        use_idle_backend();
        Collected collected;
        measure_cpu_speed();
        return CALIBRATION_PASSES * CALIBRATION_BYTES * 8.0;
    }
    if (what == "decode-remote") {
        std::vector<uint8_t> window;
        if (!remote_capture(window)) return 0;
        return decode(window, 38000);
    }
    if (what == "decode-precise") {
        std::vector<uint8_t> window;
        if (!remote_capture(window)) return 0;
        PreciseCapture precise;
        std::string why;
        Collected collected;
        decode_capture_precisely(window.data(), MAX_PLAY_BYTES,
                                 samples_per_usec(DEFAULT_SPEED_FILE), precise, why);
        return MAX_PLAY_BYTES * 8.0;
    }
    if (what == "decode-noise") {
        std::vector<uint8_t> window(MAX_PLAY_BYTES);
        std::mt19937 random(1);
        for (uint8_t& byte : window) byte = static_cast<uint8_t>(random());
        // A threshold of 0 samples: the most runs and lines.
        return decode(window, 2000000);
    }
    if (what == "synthesis") {
        // A full table of the old reader's size: 255 entries, then the 0.
        std::vector<uint32_t> durations;
        for (uint32_t i = 0; i < 255; ++i) durations.push_back(i % 2 == 0 ? 560 : 1690);
        durations.push_back(0);
        uint16_t length = MAX_PLAY_BYTES;
        Collected collected;
        synthesize_waveform(durations.data(), 38000, DEFAULT_SPEED_FILE, sample_buffer, length);
        return MAX_PLAY_BYTES * 8.0;
    }
    if (what == "parse-mode2") return parse_mode2(20000);
    if (what == "identify-frame") {
        // As info reads it: the protocol file, loaded, and the protocols
        // that read the frame compiled, before the count.
        const irp::Database& db = protocol_database();
        IrSignal signal;
        std::string why;
        if (!render_press(FrameRequest{db.find("NEC1"), {{"D", 4}, {"F", 8}}}, 0, signal, why)) {
            return 0;
        }
        size_t found = 0;
        identify_frames(signal, false);
        Collected collected;
        for (int n = 0; n < IDENTIFICATIONS; ++n) found += identify_frames(signal, false).size();
        return found == IDENTIFICATIONS ? IDENTIFICATIONS : 0;
    }
    if (what == "identify-irp") return identify_irp(false);
    if (what == "first-identify-irp") return identify_irp(true);
    if (what == "load-irp") {
        irp::Database db;
        Collected collected;
        db.load(quivox_bench_protocols);
        return db.size() > 0 ? 1 : 0;
    }
    if (what == "compile-irp") {
        const std::string text = protocol_file();
        irp::Database db;
        std::string why;
        Collected collected;
        return db.load(text, QUIVOX_PROTOCOL_FILE, why) ? 1 : 0;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quivox_count WHAT\n");
        return 2;
    }
    const double count = run(argv[1]);
    if (count <= 0) {
        std::fprintf(stderr, "quivox_count: nothing counted for '%s'\n", argv[1]);
        return 1;
    }
    std::printf("%.0f\n", count);
    return 0;
}
