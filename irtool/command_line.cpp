#include "irtool/command_line.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "irtool/formats/format.h"
#include "irtool/formats/ir_error.h"
#include "irtool/formats/lircd.h"
#include "irtool/formats/load.h"
#include "irtool/formats/remote.h"
#include "irtool/formats/text_sample.h"
#include "irtool/protocols/encoders.h"
#include "irtool/protocols/frame_argument.h"
#include "irtool/protocols/identify.h"
#include "irtool/render/report.h"
#include "irtool/render/svg_plot.h"
#include "sampling/sample_buffer.h"
#include "settings/settings_file.h"
#include "textsamples/pulse_table.h"
#include "textsamples/synthesis.h"

namespace {

const char* const USAGE_HEAD =
    "Usage: quivox-ir info [--json] [--text | --binary] [--speed N] [--decoder D]\n"
    "                      FILE...\n"
    "       quivox-ir plot [--text | --binary] [--speed N] [--decoder D] [--raw]\n"
    "                      [--from MS] [--to MS] -o OUT.svg FILE\n"
    "       quivox-ir convert FILE... --to FORMAT [--from FORMAT] [--speed N]\n"
    "                      [--decoder D] [--name NAME] [--code NAME] [-o OUT]\n"
    "       quivox-ir make PROTOCOL:ADDRESS:COMMAND | KERNEL-PROTOCOL:SCANCODE\n"
    "                      [--to FORMAT] [--speed N] [--name NAME] [-o OUT]\n"
    "       quivox-ir --help | --version\n"
    "\n"
    "Tells what a recorded remote-control signal holds, from the text and binary\n"
    "sample files that quivox writes, and carries codes between quivox and the\n"
    "formats other tools use.\n"
    "\n"
    "Commands:\n";

const char* const USAGE_TAIL =
    "\n"
    "Formats: text (quivox's text sample file), pronto (Pronto Hex), mode2 (LIRC's\n"
    "pulse and space lines), lircd (a lircd.conf remote of raw codes), ir-ctl\n"
    "(v4l-utils). Every command reads them all, and binary sample files, as their\n"
    "content says.\n"
    "\n"
    "Options:\n"
    "  --json      info: one JSON object per file, one per line\n"
    "  --text      read every FILE as a text sample file\n"
    "  --binary    read every FILE as a binary sample file (without either, the\n"
    "              kind is recognised from the content)\n"
    "  --speed N   the speed figure at which binary sample files are decoded and\n"
    "              at which convert and make reckon what quivox plays; without it,\n"
    "              the SPEED of QUIVOX.INI in the current directory, else 25584\n"
    "  --decoder D how binary sample files are decoded: precise (the default: the\n"
    "              carrier and its duty cycle from every mark's cycles, each mark\n"
    "              measured into its last carrier period) or quivox (exactly as\n"
    "              quivox's text recording decodes a capture)\n"
    "  -o OUT      plot: the file to write the picture to (-: standard output);\n"
    "              convert, make: the file to write (- or none: standard output);\n"
    "              convert of several FILEs to other formats than lircd: the\n"
    "              directory to write them to\n"
    "  --raw       plot: the samples of a binary sample file, carrier visible\n"
    "  --from MS   plot: start of the window, in milliseconds from the first mark\n"
    "              (with --raw, from the first sample)\n"
    "  --to MS     plot: end of the window, in milliseconds\n"
    "  --to FORMAT convert, make: the format to write\n"
    "  --from FORMAT  convert: read FILE as FORMAT (or binary), whatever its content\n"
    "  --name NAME convert of one FILE, make: the name of the lircd.conf code\n"
    "              (KEY_RECORDED)\n"
    "  --code NAME convert: the code of a lircd.conf file to read (the first)\n"
    "  -h, --help  print this text and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "A FILE of - is standard input, read whole (a pipe too), and -o - is standard\n"
    "output.\n"
    "\n"
    "Exit status: 0 when every file was read and written, 1 when a file could not\n"
    "be read, recognised or written (the other files are still processed), 2 on a\n"
    "usage error.\n";

// `words` filled into lines of at most 79 characters behind `label`, the
// first 14 columns, as the command paragraphs of the usage are.
std::string filled(const char* label, const std::string& words) {
    std::string text;
    std::string line = std::string("  ") + label;
    line.resize(14, ' ');
    bool empty = true;
    size_t start = 0;
    while (start < words.size()) {
        size_t end = words.find(' ', start);
        if (end == std::string::npos) end = words.size();
        const std::string word = words.substr(start, end - start);
        if (!empty && line.size() + 1 + word.size() > 79) {
            text += line + "\n";
            line = std::string(14, ' ');
            empty = true;
        }
        line += (empty ? "" : " ") + word;
        empty = false;
        start = end + 1;
    }
    return text + line + "\n";
}

// "A, B and C" (or "A, B or C").
std::string listed(const std::vector<std::string>& items, const char* last = " and ") {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        text += i == 0 ? "" : i + 1 == items.size() ? last : ", ";
        text += items[i];
    }
    return text;
}

}  // namespace

std::string quivox_ir_usage() {
    std::vector<std::string> titles, forms;
    for (const ProtocolFamily* family : protocol_table()) {
        titles.push_back(family->title);
        for (const ProtocolForm& form : family->forms) {
            forms.push_back(std::string(form.name) +
                            (form.fourth != nullptr
                                 ? std::string(" (with an optional :") + form.fourth + ")"
                                 : ""));
        }
    }
    std::string text = USAGE_HEAD;
    text += filled("info",
                   "for each FILE: the carrier, the number of marks and spaces, the "
                   "total duration, the shortest and longest mark and space, and each frame "
                   "identified (" +
                       listed(titles) +
                       ") with its address, command and other fields, and its kernel scancode");
    text +=
        "  plot        draws FILE as an SVG picture: marks raised, spaces low, each run\n"
        "              labelled with its duration, the frames and their bits annotated\n"
        "  convert     writes the signal of FILE in another FORMAT; several FILEs make\n"
        "              one lircd.conf remote with a code named after each file\n"
        "              (power.txt: power), or in the other formats one file each into\n"
        "              -o DIR\n";
    text += filled("make",
                   "writes one frame of a protocol at its carrier (default: as a "
                   "text sample file that quivox -text plays); PROTOCOL is one of " +
                       listed(forms, " or ") + "; or one of the kernel's protocols " +
                       kernel_protocol_names() +
                       " with a scancode as its decoders, keymaps and ir-ctl -S give it "
                       "(nec:0x408); numbers decimal or 0x hexadecimal");
    return text + USAGE_TAIL;
}

namespace {

struct Arguments {
    std::string command;
    std::vector<std::string> files;
    const SignalFormat* kind = BY_CONTENT;
    bool json = false;
    bool has_speed = false;
    int32_t speed = 0;
    std::string output;
    PlotOptions plot;
    bool has_format = false;  // convert, make: --to
    const SignalFormat* format = &TEXT_SAMPLE_FORMAT;
    std::string code_name = DEFAULT_CODE_NAME;  // convert, make: --name
    bool has_code_name = false;
    std::string pick_code;                             // convert: --code
    CaptureDecoder decoder = CaptureDecoder::precise;  // --decoder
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

// How --from names the kind of a file to convert.
bool parse_kind_name(const std::string& name, const SignalFormat*& kind) {
    kind = format_named(name);
    return kind != nullptr;
}

bool parse_format_name(const std::string& name, const SignalFormat*& format) {
    format = format_named(name);
    return format != nullptr && format->write != nullptr;
}

bool belongs(const std::string& command, std::initializer_list<const char*> commands) {
    for (const char* c : commands) {
        if (command == c) return true;
    }
    return false;
}

// Returns true with `help` or `version` set after `--help` or `--version`;
// throws nothing: errors come back in `error`.
bool parse_arguments(int argc, char** argv, Arguments& a, bool& help, bool& version,
                     std::string& error) {
    help = false;
    version = false;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "-h" || arg == "--help") {
            help = true;
            return true;
        }
        if (arg == "--version") {
            version = true;
            return true;
        }
    }
    const char* const commands = "info, plot, convert or make";
    if (args.empty()) {
        error = std::string("no command given: ") + commands;
        return false;
    }
    a.command = args[0];
    if (!belongs(a.command, {"info", "plot", "convert", "make"})) {
        error = "unknown command '" + a.command + "': " + commands;
        return false;
    }
    const bool plot = a.command == "plot";
    const bool writes = belongs(a.command, {"convert", "make"});
    bool options_end = false;
    bool text = false, binary = false, has_from_kind = false;
    const SignalFormat* from_kind = BY_CONTENT;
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
        const bool takes_value = arg == "--speed" || arg == "--decoder" || arg == "-o" ||
                                 arg == "--output" || arg == "--from" || arg == "--to" ||
                                 arg == "--name" || arg == "--code";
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
        struct Scope {
            const char* option;
            std::initializer_list<const char*> commands;
            const char* owners;
        };
        static const Scope scopes[] = {
            {"--json", {"info"}, "info"},
            {"--raw", {"plot"}, "plot"},
            {"-o", {"plot", "convert", "make"}, "plot, convert and make"},
            {"--output", {"plot", "convert", "make"}, "plot, convert and make"},
            {"--from", {"plot", "convert"}, "plot and convert"},
            {"--to", {"plot", "convert", "make"}, "plot, convert and make"},
            {"--name", {"convert", "make"}, "convert and make"},
            {"--code", {"convert"}, "convert"},
            {"--text", {"info", "plot", "convert"}, "info, plot and convert"},
            {"--binary", {"info", "plot", "convert"}, "info, plot and convert"},
            {"--decoder", {"info", "plot", "convert"}, "info, plot and convert"},
        };
        for (const Scope& scope : scopes) {
            if (arg == scope.option && !belongs(a.command, scope.commands)) {
                error = "option " + arg + " belongs to " + scope.owners;
                return false;
            }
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
        } else if (arg == "--decoder") {
            if (value != "precise" && value != "quivox") {
                error = "--decoder needs precise or quivox, not '" + value + "'";
                return false;
            }
            a.decoder = value == "quivox" ? CaptureDecoder::quivox : CaptureDecoder::precise;
        } else if (arg == "-o" || arg == "--output") {
            if (value.empty()) {
                error = "option " + arg + " needs a file name";
                return false;
            }
            a.output = value;
        } else if (writes && arg == "--to") {
            if (!parse_format_name(value, a.format)) {
                error = "--to needs a format: text, pronto, mode2, lircd or ir-ctl, not '" + value +
                        "'";
                return false;
            }
            a.has_format = true;
        } else if (writes && arg == "--from") {
            if (!parse_kind_name(value, from_kind)) {
                error =
                    "--from needs a format: text, binary, pronto, mode2, lircd or ir-ctl, "
                    "not '" +
                    value + "'";
                return false;
            }
            has_from_kind = true;
        } else if (arg == "--name" || arg == "--code") {
            // A lircd.conf name is one word of printable characters.
            bool word = !value.empty();
            for (char c : value) word = word && c > ' ' && c < 0x7F && c != '#';
            if (!word) {
                error = arg + " needs one word without blanks or #, not '" + value + "'";
                return false;
            }
            (arg == "--name" ? a.code_name : a.pick_code) = value;
            if (arg == "--name") a.has_code_name = true;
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
    if (int(text) + int(binary) + int(has_from_kind) > 1) {
        error = has_from_kind ? "--from and --text or --binary exclude each other"
                              : "--text and --binary exclude each other";
        return false;
    }
    a.kind = text ? &TEXT_SAMPLE_FORMAT : binary ? format_named("binary") : from_kind;
    if (a.files.empty()) {
        error = plot                     ? "plot needs a FILE"
                : a.command == "convert" ? "convert needs a FILE"
                : a.command == "make" ? "make needs PROTOCOL:ADDRESS:COMMAND or PROTOCOL:SCANCODE"
                                      : "info needs at least one FILE";
        return false;
    }
    if (a.command == "make" && a.files.size() > 1) {
        error = "make builds one frame at a time";
        return false;
    }
    if (a.command == "convert" && a.files.size() > 1) {
        if (a.has_code_name) {
            error = "--name names the code of one FILE; with several, each is named after its file";
            return false;
        }
        if (a.has_format && a.format->write_remote == nullptr &&
            (a.output.empty() || a.output == "-")) {
            error = std::string("convert of several FILEs to ") + a.format->name +
                    " needs -o DIR";
            return false;
        }
    }
    if (a.command == "convert" && !a.has_format) {
        error = "convert needs --to FORMAT: text, pronto, mode2, lircd or ir-ctl";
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

// Whether anything written to `out` so far failed: a write larger than the
// buffer goes out at once, and its failure shows in the error flag only.
bool output_failed(std::FILE* out) {
    const bool flush_failed = std::fflush(out) != 0;
    return flush_failed || std::ferror(out) != 0;
}

void report_file_error(std::FILE* out, std::FILE* err, const std::string& path,
                       const std::string& why) {
    std::fflush(out);  // keep what was printed before in its place
    std::fprintf(err, "quivox-ir: %s: %s\n", path.c_str(), why.c_str());
    std::fflush(err);
}

void report_file_error(std::FILE* out, std::FILE* err, const std::string& path,
                       const IrError& error) {
    report_file_error(out, err, path, error.text());
}

// An input as messages and reports name it: - is standard input.
std::string input_name(const std::string& path) {
    return path == "-" ? std::string("standard input") : path;
}

// Loads the input `path` names (- : standard input). Running out of memory
// on it is said as its failure, so that the other files still go on.
bool load_input(const std::string& path, const Arguments& a, int32_t speed, LoadedSignal& loaded,
                IrError& error) {
    try {
        if (path == "-") {
            return load_sample_stream(stdin, a.kind, {speed, a.pick_code, a.decoder}, loaded, error);
        }
        return load_sample_file(path, a.kind, {speed, a.pick_code, a.decoder}, loaded, error);
    } catch (const std::bad_alloc&) {
        loaded = LoadedSignal{};
        error = IrError{0, "not enough memory to read it"};
        return false;
    }
}

// What a binary sample file in which no frame was found says of its speed:
// the same samples read at another speed are other durations.
std::string speed_note(const Arguments& a, int32_t speed) {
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

int run_info(const Arguments& a, std::FILE* out, std::FILE* err) {
    const int32_t speed = decoding_speed(a);
    int status = 0;
    bool first = true;
    for (const std::string& path : a.files) {
        LoadedSignal loaded;
        IrError error;
        if (!load_input(path, a, speed, loaded, error)) {
            report_file_error(out, err, input_name(path), error);
            status = 1;
            continue;
        }
        const std::vector<IdentifiedFrame> frames = identify_frames(loaded.signal, false);
        if (loaded.capture && frames.empty()) {
            loaded.notes.push_back(speed_note(a, loaded.capture->rate.speed));
        }
        const std::string name = input_name(path);
        const std::string text =
            a.json ? format_info_json(path, loaded, frames) : format_info(name, loaded, frames);
        if (!a.json && !first) std::fputs("\n", out);
        std::fputs(text.c_str(), out);
        first = false;
    }
    if (output_failed(out)) {
        std::fprintf(err, "quivox-ir: standard output: %s\n", std::strerror(errno));
        status = 1;
    }
    return status;
}

int run_plot(const Arguments& a, std::FILE* out, std::FILE* err) {
    const std::string path = input_name(a.files.front());
    LoadedSignal loaded;
    IrError error;
    if (!load_input(a.files.front(), a, decoding_speed(a), loaded, error)) {
        report_file_error(out, err, path, error);
        return 1;
    }
    // An overview draws no bits: its frames keep none.
    const std::vector<IdentifiedFrame> frames = identify_frames(
        loaded.signal, a.plot.raw || runs_in_window(loaded.signal, a.plot) <= MAX_PLOT_RUNS);
    std::string svg, note, why;
    if (!render_svg(path, loaded, frames, a.plot, svg, why, &note)) {
        report_file_error(out, err, path, why);
        return 1;
    }
    if (!note.empty()) report_file_error(out, err, path, note);
    if (a.output == "-") {
        std::fwrite(svg.data(), 1, svg.size(), out);
        if (output_failed(out)) {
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

// The date of a text sample file's third line: the time given, else
// SOURCE_DATE_EPOCH (seconds since 1970, in UTC) for reproducible files,
// else the local time now.
std::tm recording_time(const std::tm* fixed) {
    if (fixed != nullptr) return *fixed;
    std::tm when{};
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (epoch != nullptr && *epoch >= '0' && *epoch <= '9') {
        char* end = nullptr;
        errno = 0;
        const long long seconds = std::strtoll(epoch, &end, 10);
        const std::time_t t = static_cast<std::time_t>(seconds);
        if (*end == '\0' && errno == 0 && gmtime_r(&t, &when) != nullptr) return when;
    }
    const std::time_t now = std::time(nullptr);
    if (localtime_r(&now, &when) == nullptr) {
        when = std::tm{};
        when.tm_mday = 1;
        when.tm_year = 70;
    }
    return when;
}

void report_note(std::FILE* out, std::FILE* err, const std::string& path, const std::string& note) {
    report_file_error(out, err, path, note);
}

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

// Writes `content` to `output` (empty or -: standard output).
int deliver(const std::string& output, const std::string& content, std::FILE* out, std::FILE* err) {
    if (output.empty() || output == "-") {
        std::fwrite(content.data(), 1, content.size(), out);
        if (output_failed(out)) {
            report_file_error(out, err, "standard output", std::strerror(errno));
            return 1;
        }
        return 0;
    }
    errno = 0;
    std::FILE* file = std::fopen(output.c_str(), "wb");
    if (file == nullptr) {
        report_file_error(out, err, output, std::strerror(errno));
        return 1;
    }
    const bool whole = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    const int saved_errno = errno;
    if (std::fclose(file) != 0 || !whole) {
        report_file_error(out, err, output, std::strerror(whole ? errno : saved_errno));
        return 1;
    }
    return 0;
}

// What `write` puts into a FILE, in `content`. False, with `why`, when
// there is no memory for it or `write` fails (and sets `why`).
template <typename Write>
bool written_to_memory(Write write, std::string& content, std::string& why) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* memory = open_memstream(&buffer, &size);
    if (memory == nullptr) {
        why = std::strerror(errno);
        return false;
    }
    const bool ok = write(memory);
    std::fclose(memory);
    content.assign(buffer, size);
    std::free(buffer);
    return ok;
}

// One line on standard error for what quivox would not play of `signal`,
// written as `content`.
void report_unplayable(const Arguments& a, const IrSignal& signal, const std::string& content,
                       const std::string& target, std::FILE* out, std::FILE* err) {
    const std::string text = a.format == &TEXT_SAMPLE_FORMAT ? content : text_sample_lines(signal);
    const std::string beyond = beyond_quivox(text, decoding_speed(a));
    if (!beyond.empty()) report_note(out, err, target, beyond + "; written whole");
}

// Writes `signal` as --to says to `output` (or standard output), with a
// line on standard error for what quivox would not play of it.
int write_result(const Arguments& a, const IrSignal& signal, const std::tm& when,
                 const std::string& output, std::FILE* out, std::FILE* err) {
    const bool to_stdout = output.empty() || output == "-";
    const std::string target = to_stdout ? std::string("standard output") : output;
    WriteOptions options;
    options.recorded = when;
    options.code_name = a.code_name;
    std::string content, why;
    if (!written_to_memory(
            [&](std::FILE* memory) { return write_signal(signal, *a.format, options, memory, why); },
            content, why)) {
        report_file_error(
            out, err, target,
            "cannot be written as " + std::string(a.format->name) + ": " + why);
        return 1;
    }
    report_unplayable(a, signal, content, target, out, err);
    return deliver(output, content, out, err);
}

// Loads `path` for convert, with a line on standard error for each note.
bool load_for_convert(const Arguments& a, const std::string& file, IrSignal& signal, std::FILE* out,
                      std::FILE* err) {
    const std::string path = input_name(file);
    LoadedSignal loaded;
    IrError error;
    if (!load_input(file, a, decoding_speed(a), loaded, error)) {
        report_file_error(out, err, path, error);
        return false;
    }
    for (const std::string& note : loaded.notes) report_note(out, err, path, note);
    if (loaded.lead_in_us > 0) {
        report_note(
            out, err, path,
            std::to_string(loaded.lead_in_us) + " us of dark before the first mark left out");
    }
    if (loaded.signal.durations_us.empty()) {
        report_file_error(out, err, path, "no marks or spaces to convert");
        return false;
    }
    if (loaded.signal.carrier_hz == 0) {
        assume_carrier(loaded);
        report_note(out, err, path, loaded.notes.back());
    }
    signal = std::move(loaded.signal);
    return true;
}

// The name of a file without its folders and its last extension:
// "rec/power.txt" gives "power".
std::string base_name(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// The file name of a converted `path` in -o DIR: its base name and the
// format's usual extension (power.txt to power.pronto, power.ir-ctl, ...).
std::string converted_name(const std::string& path, const SignalFormat* format) {
    return base_name(path) + "." + format->extension;
}

// -o DIR for the files of several inputs: made when it does not exist.
bool prepare_directory(const std::string& path, std::FILE* out, std::FILE* err) {
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return true;
        report_file_error(out, err, path, "not a directory, as -o must be for several FILEs");
        return false;
    }
    if (errno == ENOENT && mkdir(path.c_str(), 0777) == 0) return true;
    report_file_error(out, err, path, std::strerror(errno));
    return false;
}

// What one lircd.conf remote of `codes` cannot keep of them, one line each:
// it has one carrier (the first code's) and one gap.
void report_one_remote(const std::vector<NamedSignal>& codes, const std::string& target,
                       std::FILE* out, std::FILE* err) {
    const uint32_t carrier = codes.front().signal.carrier_hz;
    const uint32_t gap = lircd_gap_us(codes);
    bool other_carrier = false;
    uint32_t longest_gap = 0;
    for (const NamedSignal& code : codes) {
        const std::vector<uint32_t>& d = code.signal.durations_us;
        other_carrier = other_carrier || code.signal.carrier_hz != carrier;
        if (d.size() % 2 == 0) longest_gap = std::max(longest_gap, d.back());
    }
    if (other_carrier) {
        report_note(out, err, target,
                    "the codes have different carriers: the remote's is the first's, " +
                        std::to_string(carrier) + " Hz");
    }
    if (longest_gap > gap) {
        report_note(out, err, target,
                    "the codes end on spaces of " + std::to_string(gap) + " to " +
                        std::to_string(longest_gap) + " us: the remote's gap is " +
                        std::to_string(gap) + " us");
    }
}

// Several inputs: one lircd.conf remote of a code per file, or one file per
// input into the directory -o names.
int run_convert_several(const Arguments& a, const std::tm& when, std::FILE* out, std::FILE* err) {
    int status = 0;
    std::vector<std::string> names;
    std::vector<NamedSignal> codes;
    for (const std::string& path : a.files) {
        const std::string name =
            a.format->write_remote != nullptr ? base_name(path) : converted_name(path, a.format);
        if (a.format->write_remote != nullptr && !is_code_name(name)) {
            report_file_error(out, err, path,
                              "'" + name +
                                  "' cannot name a lircd.conf code: one word without "
                                  "blanks or #");
            status = 1;
            continue;
        }
        bool taken = false;
        for (const std::string& other : names) taken = taken || other == name;
        if (taken) {
            report_file_error(
                out, err, path,
                "another FILE already gives the " +
                    std::string(a.format->write_remote != nullptr ? "code name " : "file name ") +
                    name);
            status = 1;
            continue;
        }
        IrSignal signal;
        if (!load_for_convert(a, path, signal, out, err)) {
            status = 1;
            continue;
        }
        names.push_back(name);
        if (a.format->write_remote != nullptr) {
            report_unplayable(a, signal, std::string(), path, out, err);
            codes.push_back({name, std::move(signal)});
        } else if (write_result(a, signal, when, a.output + "/" + name, out, err) != 0) {
            status = 1;
        }
    }
    if (a.format->write_remote == nullptr || codes.empty()) return status;
    const std::string target = a.output.empty() || a.output == "-" ? "standard output" : a.output;
    report_one_remote(codes, target, out, err);
    std::string content, why;
    if (!written_to_memory(
            [&](std::FILE* memory) {
                a.format->write_remote(codes, memory);
                return true;
            },
            content, why)) {
        report_file_error(out, err, target, why);
        return 1;
    }
    return deliver(a.output, content, out, err) != 0 ? 1 : status;
}

int run_convert(const Arguments& a, const std::tm* fixed_time, std::FILE* out, std::FILE* err) {
    const std::tm when = recording_time(fixed_time);
    if (a.files.size() > 1) {
        if (a.format->write_remote == nullptr && !prepare_directory(a.output, out, err)) return 1;
        return run_convert_several(a, when, out, err);
    }
    IrSignal signal;
    if (!load_for_convert(a, a.files.front(), signal, out, err)) return 1;
    return write_result(a, signal, when, a.output, out, err);
}

int run_make(const Arguments& a, const std::tm* fixed_time, std::FILE* out, std::FILE* err) {
    FrameFields fields;
    std::string why;
    if (!parse_frame_argument(a.files.front(), fields, why)) {
        std::fprintf(err, "quivox-ir: %s (see quivox-ir --help)\n", why.c_str());
        return 2;
    }
    return write_result(a, encode_signal({fields}), recording_time(fixed_time), a.output, out, err);
}

}  // namespace

int run_quivox_ir(int argc, char** argv, std::FILE* out, std::FILE* err) {
    return run_quivox_ir_at(argc, argv, out, err, nullptr);
}

namespace {

int run_commands(int argc, char** argv, std::FILE* out, std::FILE* err, const std::tm* fixed_time) {
    Arguments a;
    bool help = false, version = false;
    std::string error;
    if (!parse_arguments(argc, argv, a, help, version, error)) {
        std::fprintf(err, "quivox-ir: %s (see quivox-ir --help)\n", error.c_str());
        return 2;
    }
    if (help || version) {
        std::fputs(help ? quivox_ir_usage().c_str() : "quivox-ir " QUIVOX_VERSION "\n", out);
        if (output_failed(out)) {
            std::fprintf(err, "quivox-ir: standard output: %s\n", std::strerror(errno));
            return 1;
        }
        return 0;
    }
    if (a.command == "plot") return run_plot(a, out, err);
    if (a.command == "convert") return run_convert(a, fixed_time, out, err);
    if (a.command == "make") return run_make(a, fixed_time, out, err);
    return run_info(a, out, err);
}

}  // namespace

int run_quivox_ir_at(int argc, char** argv, std::FILE* out, std::FILE* err,
                     const std::tm* fixed_time) {
    // Memory is bounded by design (a file's bytes once, then one signal's
    // durations); should it still run out, that is said, not an abort.
    try {
        return run_commands(argc, argv, out, err, fixed_time);
    } catch (const std::bad_alloc&) {
        std::fflush(out);
        std::fputs("quivox-ir: not enough memory\n", err);
        std::fflush(err);
        return 1;
    }
}
