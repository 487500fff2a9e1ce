// analyze: every FILE together as signals of one remote, each code of a
// remote file one signal: the structure, bits, fields and checksums the
// analysis finds, and the IRP of it; --save NAME adds that IRP to the
// user's protocol file.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "irtool/analyze/analyze.h"

#include "irtool/analyze/report.h"
#include "irtool/commands/files.h"
#include "irtool/commands/paragraphs.h"
#include "irtool/commands/user_protocols.h"

namespace {

std::string analyze_paragraph() {
    return filled("analyze",
                  "finds the structure of unknown signals, every FILE together as signals of one "
                  "remote (each code of a lircd.conf remote one signal): the lead-in, the bit "
                  "coding and its timings, the trailer, the repeat and the frame gap; the "
                  "payload as bits and hex in both bit orders; across signals the bits that never "
                  "change, change, copy, complement or reverse others, and checksums (sums and "
                  "XORs of bytes or nibbles); the bytes that differ between long frames; how sure "
                  "it is, what it had to choose, and an IRP of it all. --save NAME adds that IRP "
                  "as protocol NAME to the user's protocol file: QUIVOX_PROTOCOLS, else "
                  "$XDG_CONFIG_HOME/quivox/protocols.irp, else ~/.config/quivox/protocols.irp");
}

// What a file gave: its format, how many codes, and the notes on reading it.
std::string file_lines(const std::string& name, const LoadedSignal& loaded) {
    std::string text = name + ": " + loaded.format->title;
    if (!loaded.codes.empty()) {
        text += ", " + std::to_string(loaded.codes.size()) +
                (loaded.codes.size() == 1 ? " code" : " codes");
    }
    text += "\n";
    for (const std::string& note : shown_notes(loaded)) text += "  " + note + "\n";
    return text;
}

int run_analyze(const Arguments& a, const Console& console) {
    int status = 0;
    std::vector<analyze::Capture> captures;
    std::string files;
    for (const std::string& path : a.files) {
        LoadedSignal loaded;
        IrError error;
        if (!load_input(path, a, loaded, error, true)) {
            report_file_error(console, input_name(path), error);
            status = 1;
            continue;
        }
        files += file_lines(input_name(path), loaded);
        // An assumed carrier is no measurement: the analysis is told none.
        const uint32_t carrier = loaded.carrier_assumed ? 0 : loaded.signal.carrier_hz;
        if (loaded.codes.empty()) {
            captures.push_back({input_name(path), carrier, loaded.signal.durations_us});
        }
        for (CodeRuns& code : loaded.codes) {
            captures.push_back({code.name, carrier, std::move(code.durations_us)});
        }
    }
    if (captures.empty()) return 1;
    const analyze::Analysis analysis = analyze::analyze_captures(captures);
    std::string text = files + "\n" + analyze::format_report(analysis);
    std::fputs(text.c_str(), console.out);
    if (!a.save_as.empty()) {
        std::string why;
        if (!analysis.found) {
            report_file_error(console, console.environment.protocol_file,
                              "nothing saved: no structure found");
            status = 1;
        } else if (!save_user_protocol(console.environment, a.save_as,
                                       analyze::protocol_entry(a.save_as, analysis), why)) {
            std::fflush(console.out);
            std::fprintf(console.err, "quivox-ir: %s\n", why.c_str());
            status = 1;
        } else {
            std::fprintf(console.out, "\nSaved as protocol %s in %s\n", a.save_as.c_str(),
                         console.environment.protocol_file.c_str());
        }
    }
    if (output_failed(console.out)) {
        std::fprintf(console.err, "quivox-ir: standard output: %s\n", std::strerror(errno));
        status = 1;
    }
    return status;
}

}  // namespace

extern const Command ANALYZE_COMMAND = {
    "analyze",
    "analyze [--save NAME] [--text | --binary | --from FORMAT]\n"
    "[--speed N] [--decoder D] FILE...",
    analyze_paragraph,
    "analyze needs at least one FILE",
    nullptr,
    run_analyze,
};
