// info: for each FILE, what it holds, as readable lines or as JSON.
#include <cstring>

#include "irtool/commands/files.h"
#include "irtool/commands/paragraphs.h"
#include "irtool/commands/user_protocols.h"
#include "irtool/formats/exchange_text.h"
#include "irtool/protocols/identify.h"
#include "irtool/render/report.h"
#include "settings/settings_file.h"

namespace {

std::string info_paragraph() {
    return filled("info",
                  "for each FILE: the carrier, the number of marks and spaces, the total "
                  "duration, the shortest and longest mark and space, and each frame of the "
                  "protocols that quivox-ir protocols lists, with its fields, its kernel scancode "
                  "and the protocol file's reading of it (irp PROTOCOL PARAMETER=VALUE...); "
                  "--all adds the other protocols that read the same frame");
}

// What a binary sample file in which no frame was found says of its speed:
// the same samples read at another speed are other durations.
std::string speed_note(const Arguments& a, int32_t speed) {
    // The places are tried in the order that parse_arguments uses for the rate: --speed wins over
    // the settings file, and the default is what remains. The file is opened only to see whether
    // it is there; the figure itself comes in as `speed`.
    std::string from = "the default";
    if (a.has_speed) {
        from = "given by --speed";
    } else if (std::FILE* ini = std::fopen(SETTINGS_FILE_NAME, "rb")) {
        std::fclose(ini);
        from = std::string("from ") + SETTINGS_FILE_NAME + " here";
    }
    return "no frame found at speed " + std::to_string(speed) + " (" + from +
           "): the samples are read at a speed figure, and only the one of the machine that "
           "recorded them gives its durations; --speed N, or that machine's " +
           SETTINGS_FILE_NAME + ", decides how the file is read";
}

// Goes on after a failure, so that one bad file or code does not keep the others from being
// reported. `status` is never set back to 0: a single failure anywhere makes the exit status 1.
int run_info(const Arguments& a, const Console& console) {
    int status = 0;
    bool first = true;
    irp::Database protocols;
    load_known_protocols(console.environment, console.err, protocols);
    for (const std::string& path : a.files) {
        std::vector<LoadedCode> codes;
        IrError error;
        // A true return must leave at least one entry in `codes`, as codes.front() is read below
        // without a test.
        if (!load_input_codes(path, a, codes, error)) {
            report_file_error(console, input_name(path), error);
            status = 1;
            continue;
        }
        // A remote read whole: a report for each of its codes.
        const bool remote = codes.size() > 1 || !codes.front().name.empty();
        // A code can fail by itself while its file loaded; it is reported under the file's name
        // and the remaining codes still get their reports.
        for (LoadedCode& code : codes) {
            if (!code.ok) {
                report_file_error(console, input_name(path), code.error);
                status = 1;
                continue;
            }
            LoadedSignal& loaded = code.loaded;
            const std::vector<IdentifiedFrame> frames =
                identify_frames(protocols, loaded.signal, false);
            // The note has to be added before the report is formatted, since the formatters get it
            // through `loaded`. Only a binary sample file has a `capture`, whose speed is read
            // here.
            if (loaded.capture && frames.empty()) {
                loaded.notes.push_back(speed_note(a, loaded.capture->rate.speed));
            }
            const std::string label =
                input_name(path) + (remote ? ", code " + escape_controls(code.name) : "");
            // The JSON form gets the plain path and the code's name apart, with nullptr where the
            // input is no remote; the text form gets both joined in `label`.
            const std::string text =
                a.json ? format_info_json(path, loaded, frames, remote ? &code.name : nullptr)
                       : format_info(label, loaded, frames, a.all);
            // A blank line goes between text reports, while JSON stays at one object per line.
            // `first` changes only once a report was printed, so a first file that failed leaves
            // no blank line at the top.
            if (!a.json && !first) std::fputs("\n", console.out);
            std::fputs(text.c_str(), console.out);
            first = false;
        }
    }
    if (output_failed(console.out)) {
        std::fprintf(console.err, "quivox-ir: standard output: %s\n", std::strerror(errno));
        status = 1;
    }
    return status;
}

}  // namespace

extern const Command INFO_COMMAND = {
    "info",
    "info [--json] [--all] [--text | --binary] [--speed N]\n"
    "[--decoder D] FILE...",
    info_paragraph,
    "info needs at least one FILE",
    nullptr,
    run_info,
};
