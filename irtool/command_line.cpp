#include "irtool/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/settings_file.h"
#include "irtool/identify.h"
#include "irtool/report.h"
#include "irtool/sample_files.h"
#include "irtool/svg_plot.h"

const char* const QUIVOX_IR_USAGE =
    "Usage: quivox-ir info [--json] [--text | --binary] [--speed N] FILE...\n"
    "       quivox-ir plot [--text | --binary] [--speed N] [--raw] [--from MS] [--to MS]\n"
    "                      -o OUT.svg FILE\n"
    "       quivox-ir --help\n"
    "\n"
    "Tells what a recorded remote-control signal holds, from the text and binary\n"
    "sample files that quivox writes.\n"
    "\n"
    "Commands:\n"
    "  info        for each FILE: the carrier, the number of marks and spaces, the\n"
    "              total duration, the shortest and longest mark and space, and each\n"
    "              frame identified (NEC, Samsung, JVC, Sony SIRC, RC5, RC6 mode 0,\n"
    "              Panasonic) with its address, command and other fields\n"
    "  plot        draws FILE as an SVG picture: marks raised, spaces low, each run\n"
    "              labelled with its duration, the frames and their bits annotated\n"
    "\n"
    "Options:\n"
    "  --json      info: one JSON object per file, one per line\n"
    "  --text      read every FILE as a text sample file\n"
    "  --binary    read every FILE as a binary sample file (without either, the\n"
    "              kind is recognised from the content)\n"
    "  --speed N   the speed figure at which binary sample files are decoded;\n"
    "              without it, the SPEED of QUIVOX.INI in the current directory,\n"
    "              else 25584\n"
    "  -o OUT.svg  plot: the file to write the picture to (- for standard output)\n"
    "  --raw       plot: the samples of a binary sample file, carrier visible\n"
    "  --from MS   plot: start of the window, in milliseconds from the first mark\n"
    "              (with --raw, from the first sample)\n"
    "  --to MS     plot: end of the window, in milliseconds\n"
    "  -h, --help  print this text and exit\n"
    "\n"
    "Exit status: 0 when every file was read, 1 when a file could not be read,\n"
    "recognised or written (the other files are still processed), 2 on a usage\n"
    "error.\n";

namespace {

struct Arguments {
    std::string command;
    std::vector<std::string> files;
    FileKind kind = FileKind::automatic;
    bool json = false;
    bool has_speed = false;
    int32_t speed = 0;
    std::string output;
    PlotOptions plot;
};

struct UsageError {
    std::string message;
};

bool parse_speed(const std::string& text, int32_t& speed) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || value < 1 || value > INT32_MAX) return false;
    speed = static_cast<int32_t>(value);
    return true;
}

bool parse_milliseconds(const std::string& text, double& ms) {
    if (text.empty() || !(text[0] == '.' || (text[0] >= '0' && text[0] <= '9'))) return false;
    char* end = nullptr;
    ms = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(ms);
}

// Returns false after `--help`; throws nothing: errors come back in `error`.
bool parse_arguments(int argc, char** argv, Arguments& a, bool& help, std::string& error) {
    help = false;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "-h" || arg == "--help") {
            help = true;
            return true;
        }
    }
    if (args.empty()) {
        error = "no command given: info or plot";
        return false;
    }
    a.command = args[0];
    if (a.command != "info" && a.command != "plot") {
        error = "unknown command '" + a.command + "': info or plot";
        return false;
    }
    const bool plot = a.command == "plot";
    bool options_end = false;
    bool text = false, binary = false;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string arg = args[i];
        if (options_end || arg == "-" || arg.empty() || arg[0] != '-') {
            a.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        std::string value;
        bool inline_value = false;
        const size_t equals = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
            inline_value = true;
        }
        const bool takes_value = arg == "--speed" || arg == "-o" || arg == "--output" ||
                                 arg == "--from" || arg == "--to";
        if (takes_value && !inline_value) {
            if (i + 1 >= args.size()) {
                error = "option " + arg + " needs a value";
                return false;
            }
            value = args[++i];
        } else if (!takes_value && inline_value) {
            error = "option " + arg + " takes no value";
            return false;
        }
        const bool plot_only =
            arg == "-o" || arg == "--output" || arg == "--raw" || arg == "--from" || arg == "--to";
        if (plot_only && !plot) {
            error = "option " + arg + " belongs to plot";
            return false;
        }
        if (arg == "--json" && plot) {
            error = "option --json belongs to info";
            return false;
        }
        if (arg == "--json") {
            a.json = true;
        } else if (arg == "--text") {
            text = true;
        } else if (arg == "--binary") {
            binary = true;
        } else if (arg == "--raw") {
            a.plot.raw = true;
        } else if (arg == "--speed") {
            if (!parse_speed(value, a.speed)) {
                error = "--speed needs a whole number from 1 to 2147483647, not '" + value + "'";
                return false;
            }
            a.has_speed = true;
        } else if (arg == "-o" || arg == "--output") {
            if (value.empty()) {
                error = "option " + arg + " needs a file name";
                return false;
            }
            a.output = value;
        } else if (arg == "--from" || arg == "--to") {
            double ms;
            if (!parse_milliseconds(value, ms)) {
                error = arg + " needs a number of milliseconds, not '" + value + "'";
                return false;
            }
            if (arg == "--from") {
                a.plot.has_from = true;
                a.plot.from_ms = ms;
            } else {
                a.plot.has_to = true;
                a.plot.to_ms = ms;
            }
        } else {
            error = "unknown option '" + arg + "'";
            return false;
        }
    }
    if (text && binary) {
        error = "--text and --binary exclude each other";
        return false;
    }
    a.kind = text ? FileKind::text : binary ? FileKind::binary : FileKind::automatic;
    if (a.files.empty()) {
        error = plot ? "plot needs a FILE" : "info needs at least one FILE";
        return false;
    }
    if (plot) {
        if (a.files.size() > 1) {
            error = "plot draws one FILE at a time";
            return false;
        }
        if (a.output.empty()) {
            error = "plot needs -o OUT.svg";
            return false;
        }
        if (a.plot.raw && text) {
            error = "--raw draws the samples of a binary sample file, not --text";
            return false;
        }
        if (a.plot.has_from && a.plot.has_to && a.plot.from_ms >= a.plot.to_ms) {
            error = "--from must come before --to";
            return false;
        }
    }
    return true;
}

// The speed for binary sample files: --speed, else QUIVOX.INI, else the
// default that load_settings sets.
int32_t decoding_speed(const Arguments& a) {
    if (a.has_speed) return a.speed;
    int32_t speed = 0;
    int16_t port = 1;
    load_settings(SETTINGS_FILE_NAME, speed, port);
    return speed;
}

void report_file_error(std::FILE* out, std::FILE* err, const std::string& path,
                       const std::string& why) {
    std::fflush(out);  // keep what was printed before in its place
    std::fprintf(err, "quivox-ir: %s: %s\n", path.c_str(), why.c_str());
    std::fflush(err);
}

int run_info(const Arguments& a, std::FILE* out, std::FILE* err) {
    const int32_t speed = decoding_speed(a);
    int status = 0;
    bool first = true;
    for (const std::string& path : a.files) {
        LoadedSignal loaded;
        std::string why;
        if (!load_sample_file(path, a.kind, speed, loaded, why)) {
            report_file_error(out, err, path, why);
            status = 1;
            continue;
        }
        const std::vector<IdentifiedFrame> frames = identify_frames(loaded.signal);
        const std::string text =
            a.json ? format_info_json(path, loaded, frames) : format_info(path, loaded, frames);
        if (!a.json && !first) std::fputs("\n", out);
        std::fputs(text.c_str(), out);
        first = false;
    }
    if (std::fflush(out) != 0) {
        std::fprintf(err, "quivox-ir: standard output: %s\n", std::strerror(errno));
        status = 1;
    }
    return status;
}

int run_plot(const Arguments& a, std::FILE* out, std::FILE* err) {
    const std::string& path = a.files.front();
    LoadedSignal loaded;
    std::string why;
    if (!load_sample_file(path, a.kind, decoding_speed(a), loaded, why)) {
        report_file_error(out, err, path, why);
        return 1;
    }
    const std::vector<IdentifiedFrame> frames = identify_frames(loaded.signal);
    std::string svg;
    if (!render_svg(path, loaded, frames, a.plot, svg, why)) {
        report_file_error(out, err, path, why);
        return 1;
    }
    if (a.output == "-") {
        std::fwrite(svg.data(), 1, svg.size(), out);
        if (std::fflush(out) != 0) {
            report_file_error(out, err, "standard output", std::strerror(errno));
            return 1;
        }
        return 0;
    }
    errno = 0;
    std::FILE* file = std::fopen(a.output.c_str(), "wb");
    if (file == nullptr) {
        report_file_error(out, err, a.output, std::strerror(errno));
        return 1;
    }
    const bool written = std::fwrite(svg.data(), 1, svg.size(), file) == svg.size();
    const int saved_errno = errno;
    if (std::fclose(file) != 0 || !written) {
        report_file_error(out, err, a.output, std::strerror(written ? errno : saved_errno));
        return 1;
    }
    return 0;
}

}  // namespace

int run_quivox_ir(int argc, char** argv, std::FILE* out, std::FILE* err) {
    Arguments a;
    bool help = false;
    std::string error;
    if (!parse_arguments(argc, argv, a, help, error)) {
        std::fprintf(err, "quivox-ir: %s (see quivox-ir --help)\n", error.c_str());
        return 2;
    }
    if (help) {
        std::fputs(QUIVOX_IR_USAGE, out);
        return std::fflush(out) == 0 ? 0 : 1;
    }
    return a.command == "plot" ? run_plot(a, out, err) : run_info(a, out, err);
}
