#include "irtool/commands/write_result.h"

#include <vector>

#include "irtool/commands/files.h"
#include "irtool/formats/load.h"
#include "irtool/formats/text_sample.h"
#include "sampling/sample_buffer.h"
#include "textsamples/pulse_table.h"
#include "textsamples/synthesis.h"

namespace {

// What quivox would not play of `signal` at `speed`, in figures; empty when
// it plays it whole. The table is the one quivox's own reader makes of the
// signal's text sample file, and its own synthesis gates it, so the figures
// are those of a playback.
std::string beyond_quivox(const IrSignal& signal, int32_t speed) {
    const PulseTable table = pulse_table_of(signal.durations_us);
    // What playback gates: the durations up to the first 0, 0-terminated.
    std::vector<uint32_t> played = played_durations(table);
    played.push_back(0);
    const uint64_t bytes = gated_bytes(played.data(), speed);
    std::string figures;
    if (table.dropped > 0) {
        figures = std::to_string(table.count + table.dropped) + " durations of at most " +
                  std::to_string(MAX_PULSE_DURATIONS);
    }
    if (bytes > MAX_PLAY_BYTES) {
        if (!figures.empty()) figures += ", ";
        figures += std::to_string(bytes) + " bytes of at most " + std::to_string(MAX_PLAY_BYTES) +
                   " at speed " + std::to_string(speed);
    }
    return figures.empty() ? figures : "more than quivox plays (" + figures + ")";
}

}  // namespace

const SignalFormat& result_format(const Arguments& a) {
    return a.to != nullptr ? *a.to : TEXT_SAMPLE_FORMAT;
}

std::string unplayable(const Arguments& a, const IrSignal& signal) {
    const std::string beyond = beyond_quivox(signal, a.rate.speed);
    return beyond.empty() ? beyond : beyond + "; written whole";
}

std::string unreadable(uint64_t bytes) {
    if (bytes <= MAX_EXCHANGE_FILE_BYTES) return "";
    return "more than quivox-ir reads (" + std::to_string(bytes) + " bytes of at most " +
           std::to_string(MAX_EXCHANGE_FILE_BYTES) + "); written whole";
}

int write_and_say(const Arguments& a, const SignalFormat& format, const std::string& output,
                  WriteOptions& options,
                  const std::function<bool(std::FILE*, const WriteOptions&, std::string&)>& write,
                  const std::vector<std::pair<std::string, std::string>>& after,
                  const Console& console) {
    const bool to_stdout = output.empty() || output == "-";
    const std::string target = to_stdout ? std::string("standard output") : output;
    options.remote_name = a.remote_name;
    std::vector<std::string> notes;
    options.notes = &notes;
    std::string why;
    uint64_t bytes = 0;
    const Written written = write_output(
        output, console,
        [&](std::FILE* out, std::string& refused) { return write(out, options, refused); }, why,
        bytes);
    if (written == Written::refused) {
        report_file_error(console, target,
                          "cannot be written as " + std::string(format.name) + ": " + why);
    }
    if (written != Written::whole) return 1;
    for (const std::string& note : notes) report_file_error(console, target, note);
    for (const auto& [path, line] : after) {
        if (!line.empty()) report_file_error(console, path.empty() ? target : path, line);
    }
    const std::string beyond = unreadable(bytes);
    if (!beyond.empty()) report_file_error(console, target, beyond);
    return 0;
}

int write_result(const Arguments& a, const IrSignal& signal, const std::tm& when,
                 const std::string& output, const Console& console) {
    const SignalFormat& format = result_format(a);
    WriteOptions options;
    options.recorded = when;
    options.code_name = a.code_name;
    return write_and_say(
        a, format, output, options,
        [&](std::FILE* out, const WriteOptions& with, std::string& refused) {
            return write_signal(signal, format, with, out, refused);
        },
        {{"", unplayable(a, signal)}}, console);
}
