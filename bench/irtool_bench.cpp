// quivox-ir as a user runs it: `info` on a full 30,000-byte binary capture,
// decoding included, `plot` of a full 255-entry text sample file, and
// `convert` of that capture into each format, and reading a large mode2
// file. Milliseconds per run, files read from and written to disk. And the
// start-up of the whole program beside ir-ctl's.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "irtool/commands/command_line.h"
#include "irtool/formats/capture.h"
#include "irtool/formats/load.h"
#include "irtool/formats/text_sample.h"
#include "irtool/protocols/identify.h"
#include "irtool/protocols/protocol_database.h"
#include "sampling/sample_buffer.h"
#include "textsamples/synthesis.h"

namespace {

// An NEC button held down, a repeat every 108 ms: as many as fill `entries`
// runs.
IrSignal nec_presses(size_t entries) {
    const irp::Protocol* nec1 = protocol_database().find("NEC1");
    const int repeats = entries < 67 ? 0 : int((entries - 67) / 4);
    IrSignal signal;
    std::string why;
    render_press(FrameRequest{nec1, {{"D", 4}, {"F", 8}}}, repeats, signal, why);
    while (signal.durations_us.size() < entries) signal.durations_us.push_back(564);
    return signal;
}

std::string temp_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = "/tmp/quivox_irtool_bench_" + std::to_string(getpid()) + "_" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

int run_tool(std::vector<std::string> args, std::FILE* out) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return run_quivox_ir(int(args.size()), argv.data(), out, stderr);
}

// The presses synthesized as the program plays them, 30,000 bytes of samples.
std::vector<uint8_t> full_capture() {
    IrSignal signal = nec_presses(255);
    std::vector<uint32_t> durations(signal.durations_us.begin(), signal.durations_us.end());
    durations.push_back(0);
    std::vector<uint8_t> capture(SAMPLE_BUFFER_SIZE);
    uint16_t length = MAX_PLAY_BYTES;
    synthesize_waveform(durations.data(), 38000, DEFAULT_SPEED_FILE, capture.data(), length);
    return capture;
}

void InfoOfFullBinaryCapture(benchmark::State& state) {
    const std::string path = temp_file("capture.bin", full_capture());
    std::FILE* out = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        if (run_tool({"quivox-ir", "info", "--speed", "25584", path}, out) != 0) {
            state.SkipWithError("info failed");
        }
    }
    std::fclose(out);
    std::remove(path.c_str());
}
BENCHMARK(InfoOfFullBinaryCapture)->Unit(benchmark::kMillisecond);

// Identification alone, of the signal that a full capture decodes to: every
// protocol of the table tried at every frame.
void IdentifyFramesOfFullCapture(benchmark::State& state) {
    const std::vector<uint8_t> capture = full_capture();
    LoadedSignal loaded;
    std::string why;
    decode_capture(capture.data(), MAX_PLAY_BYTES, DEFAULT_SPEED_FILE, loaded, why);
    for (auto _ : state) benchmark::DoNotOptimize(identify_frames(loaded.signal));
    state.SetLabel(std::to_string(loaded.signal.durations_us.size()) + " runs");
}
BENCHMARK(IdentifyFramesOfFullCapture)->Unit(benchmark::kMicrosecond);

void PlotOf255Entries(benchmark::State& state) {
    const std::string text = text_sample_lines(nec_presses(255));
    const std::string path = temp_file("table.txt", {text.begin(), text.end()});
    const std::string svg = path + ".svg";
    for (auto _ : state) {
        if (run_tool({"quivox-ir", "plot", path, "-o", svg}, stdout) != 0) {
            state.SkipWithError("plot failed");
        }
    }
    std::remove(path.c_str());
    std::remove(svg.c_str());
}
BENCHMARK(PlotOf255Entries)->Unit(benchmark::kMillisecond);

// Argument: 0 text, 1 pronto, 2 mode2, 3 lircd, 4 ir-ctl.
void ConvertFullBinaryCapture(benchmark::State& state) {
    static const char* const formats[] = {"text", "pronto", "mode2", "lircd", "ir-ctl"};
    const char* format = formats[state.range(0)];
    state.SetLabel(format);
    const std::string path = temp_file("convert.bin", full_capture());
    const std::string out = path + ".out";
    for (auto _ : state) {
        if (run_tool({"quivox-ir", "convert", "--speed", "25584", path, "--to", format, "-o", out},
                     stdout) != 0) {
            state.SkipWithError("convert failed");
        }
    }
    std::remove(path.c_str());
    std::remove(out.c_str());
}
BENCHMARK(ConvertFullBinaryCapture)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace

// Reading a text format: a mode2 file of 40,001 lines (a carrier line, then
// pulse and space lines of the presses), loaded as info loads it. Items are
// lines; run under callgrind, the instructions of one iteration over the
// lines give the parsing cost a line.
void ReadMode2File(benchmark::State& state) {
    const IrSignal presses = nec_presses(40000);
    std::string text = "carrier 38000\n";
    for (size_t i = 0; i < presses.durations_us.size(); ++i) {
        text += (i % 2 == 0 ? "pulse " : "space ") + std::to_string(presses.durations_us[i]) + "\n";
    }
    const std::string path = temp_file("read.mode2", {text.begin(), text.end()});
    for (auto _ : state) {
        LoadedSignal loaded;
        std::string why;
        if (!load_sample_file(path, BY_CONTENT, {DEFAULT_SPEED_FILE}, loaded, why)) {
            state.SkipWithError("load failed");
        }
        benchmark::DoNotOptimize(loaded.signal.durations_us.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(presses.durations_us.size() + 1));
    std::remove(path.c_str());
}
BENCHMARK(ReadMode2File)->Unit(benchmark::kMillisecond);

// A whole process, from the spawn to its exit, of quivox-ir and of ir-ctl
// side by side, each printing its help to /dev/null: the start-up a user
// waits for on every command.
void StartUp(benchmark::State& state, const char* program) {
    std::vector<char*> argv = {const_cast<char*>(program), const_cast<char*>("--help"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        if (posix_spawnp(&pid, program, &actions, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program did not run");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}
BENCHMARK_CAPTURE(StartUp, quivox_ir, QUIVOX_IR_BINARY)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StartUp, ir_ctl, "ir-ctl")->Unit(benchmark::kMillisecond);
