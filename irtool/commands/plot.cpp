// plot: one FILE as an SVG picture.
#include "irtool/commands/files.h"
#include "irtool/commands/user_protocols.h"
#include "irtool/protocols/identify.h"

namespace {

// Laid out as `filled` would do it: two blanks, the label, and the words from the 15th column on.
std::string plot_paragraph() {
    return "  plot        draws FILE as an SVG picture: marks raised, spaces low, each run\n"
           "              labelled with its duration, the frames and their bits annotated\n";
}

// The first fault found is the one told. The window's bounds are compared only when both were
// given; equal ones are refused too, so 20 to 20 is an error as the window would be empty.
bool check_plot(const Arguments& a, std::string& error) {
    if (a.files.size() > 1) {
        error = "plot draws one FILE at a time";
    } else if (a.output.empty()) {
        error = "plot needs -o OUT.svg";
    } else if (a.plot.raw && a.text) {
        error = "--raw draws the samples of a binary sample file, not --text";
    } else if (a.plot.has_start && a.plot.has_end && a.plot.start_ms >= a.plot.end_ms) {
        error = "the window's start must be before its end";
    } else {
        return true;
    }
    return false;
}

// Loads without `every_code`, so that a remote gives one signal to draw: the code named by --code,
// or else the first.
int run_plot(const Arguments& a, const Console& console) {
    const std::string path = input_name(a.files.front());
    LoadedSignal loaded;
    IrError error;
    if (!load_input(a.files.front(), a, loaded, error)) {
        report_file_error(console, path, error);
        return 1;
    }
    irp::Database protocols;
    load_known_protocols(console.environment, console.err, protocols);
    // An overview draws no bits: its frames keep none.
    const std::vector<IdentifiedFrame> frames =
        identify_frames(protocols, loaded.signal,
                        a.plot.raw || runs_in_window(loaded.signal, a.plot) <= MAX_PLOT_RUNS);
    std::string svg, note, why;
    // The picture is built whole in memory before the output is touched, so a drawing that is
    // refused leaves an existing file as it was.
    if (!render_svg(path, loaded, frames, a.plot, svg, why, &note)) {
        report_file_error(console, path, why);
        return 1;
    }
    // A note does not count as a failure: it goes to standard error, and the exit status is that
    // of the writing.
    if (!note.empty()) report_file_error(console, path, note);
    return deliver(a.output, svg, console);
}

}  // namespace

extern const Command PLOT_COMMAND = {
    "plot",
    "plot [--text | --binary] [--speed N] [--decoder D] [--raw]\n"
    "[--start MS] [--end MS] -o OUT.svg FILE",
    plot_paragraph,
    "plot needs a FILE",
    check_plot,
    run_plot,
};
