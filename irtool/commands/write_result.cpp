#include "irtool/commands/write_result.h"

#include <vector>

#include "irtool/commands/files.h"
#include "irtool/formats/text_sample.h"
#include "sampling/sample_buffer.h"
#include "textsamples/pulse_table.h"
#include "textsamples/synthesis.h"

namespace {

// What quivox would not play of the text sample file `text` at `speed`, in
// figures; empty when it plays it whole. The file goes through quivox's own
// reader and the table through its own synthesis, so the figures are those
// of a playback.
std::string beyond_quivox(const std::string& text, int32_t speed) {
    PulseTable table;
    std::FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    if (file == nullptr) return "";
    read_pulse_table(file, table);
    std::fclose(file);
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

void report_unplayable(const Arguments& a, const IrSignal& signal, const std::string& content,
                       const std::string& target, const Console& console) {
    const std::string text =
        &result_format(a) == &TEXT_SAMPLE_FORMAT ? content : text_sample_lines(signal);
    const std::string beyond = beyond_quivox(text, a.rate.speed);
    if (!beyond.empty()) report_file_error(console, target, beyond + "; written whole");
}

int write_result(const Arguments& a, const IrSignal& signal, const std::tm& when,
                 const std::string& output, const Console& console) {
    const bool to_stdout = output.empty() || output == "-";
    const std::string target = to_stdout ? std::string("standard output") : output;
    const SignalFormat& format = result_format(a);
    WriteOptions options;
    options.recorded = when;
    options.code_name = a.code_name;
    options.remote_name = a.remote_name;
    std::vector<std::string> notes;
    options.notes = &notes;
    std::string content, why;
    if (!written_to_memory(
            [&](std::FILE* memory) { return write_signal(signal, format, options, memory, why); },
            content, why)) {
        report_file_error(console, target,
                          "cannot be written as " + std::string(format.name) + ": " + why);
        return 1;
    }
    for (const std::string& note : notes) report_file_error(console, target, note);
    report_unplayable(a, signal, content, target, console);
    return deliver(output, content, console);
}
