// convert: the signal of FILE in another format; a remote read whole, or
// several FILEs, as one remote of a code each, or one file each into a
// directory.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "irtool/commands/files.h"
#include "irtool/commands/paragraphs.h"
#include "irtool/commands/write_result.h"
#include "irtool/formats/exchange_text.h"
#include "irtool/formats/key_names.h"
#include "irtool/formats/remote.h"

namespace {

std::string convert_paragraph() {
    return "  convert     writes the signal of FILE in another FORMAT; a remote\n"
           "              (lircd.conf, Flipper or keymap file) whole, and several\n"
           "              FILEs, make one lircd.conf, Flipper or keymap remote with a\n"
           "              code named after each signal or file (power.txt: KEY_POWER),\n"
           "              or in the other formats one file each into -o DIR\n";
}

bool check_convert(const Arguments& a, std::string& error) {
    if (a.files.size() > 1) {
        if (a.has_code_name) {
            error = "--name names the code of one FILE; with several, each is named after its file";
            return false;
        }
        if (a.to != nullptr && a.to->remote == nullptr && (a.output.empty() || a.output == "-")) {
            error = std::string("convert of several FILEs to ") + a.to->name + " needs -o DIR";
            return false;
        }
    }
    if (a.to == nullptr) {
        std::vector<std::string> names;
        for (const SignalFormat* format : format_table()) {
            if (format->write != nullptr) names.push_back(format->name);
        }
        error = "convert needs --to FORMAT: " + listed(names, " or ");
        return false;
    }
    return true;
}

// Says on standard error what loading `loaded` (a code of `path`, named
// `code` where the file names its codes) left out or assumed, and gives it
// a carrier where it has none. False, with the line said, when it holds no
// marks or spaces.
bool ready_for_convert(const std::string& path, const std::string& code, LoadedSignal& loaded,
                       const Console& console) {
    const std::string of = code.empty() ? "" : "code " + escape_controls(code) + ": ";
    for (const LineNote& note : loaded.line_notes) {
        report_file_error(console, path, IrError{note.line, of + "line " + note.what});
    }
    for (const std::string& note : loaded.notes) report_file_error(console, path, of + note);
    if (loaded.lead_in_us > 0) {
        report_file_error(console, path,
                          of + std::to_string(loaded.lead_in_us) +
                              " us of dark before the first mark left out");
    }
    if (loaded.signal.durations_us.empty()) {
        report_file_error(console, path, of + "no marks or spaces to convert");
        return false;
    }
    if (loaded.signal.carrier_hz == 0) {
        assume_carrier(loaded);
        report_file_error(console, path, of + loaded.notes.back());
    }
    return true;
}

// Loads `file` for convert, its one code or the one --code names, with a
// line on standard error for each note.
bool load_for_convert(const Arguments& a, const std::string& file, IrSignal& signal,
                      const Console& console) {
    const std::string path = input_name(file);
    LoadedSignal loaded;
    IrError error;
    if (!load_input(file, a, loaded, error)) {
        report_file_error(console, path, error);
        return false;
    }
    if (!ready_for_convert(path, "", loaded, console)) return false;
    signal = std::move(loaded.signal);
    return true;
}

// The name of a file without its folders and its last extension:
// "rec/power.txt" gives "power"; standard input, -, gives "stdin".
std::string base_name(const std::string& path) {
    if (path == "-") return "stdin";
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// Every code `file` holds (--code: that one), or its one signal; false,
// with the line said, when it gives none. Whether the file names its codes
// in `named`.
bool load_for_remote(const Arguments& a, const std::string& file, std::vector<LoadedCode>& codes,
                     bool& named, const Console& console) {
    IrError error;
    if (!load_input_codes(file, a, codes, error)) {
        report_file_error(console, input_name(file), error);
        return false;
    }
    named = codes.size() > 1 || !codes.front().name.empty();
    return true;
}

// What quivox would not play of a remote's codes, by the input that gave
// each: said once the remote is written.
using Unplayable = std::vector<std::pair<std::string, std::string>>;

// The codes of `file` as codes of a remote, each with what loading it
// left out said on standard error and what quivox would not play of it
// kept in `unplayable_codes`; a code the file names is named after its own
// name by the key-naming rule (irtool/formats/key_names.h), its one signal
// left unnamed. A code that cannot be read is said, and the status made 1.
void take_codes(const Arguments& a, const std::string& file, std::vector<LoadedCode>& codes,
                bool named, std::vector<NamedSignal>& out, Unplayable& unplayable_codes,
                int& status, const Console& console) {
    const std::string path = input_name(file);
    for (LoadedCode& code : codes) {
        if (!code.ok) {
            report_file_error(console, path, code.error);
            status = 1;
            continue;
        }
        if (!ready_for_convert(path, code.name, code.loaded, console)) {
            status = 1;
            continue;
        }
        const std::string beyond = unplayable(a, code.loaded.signal);
        if (!beyond.empty()) {
            const std::string of = code.name.empty() ? "" : "code " + escape_controls(code.name) + ": ";
            unplayable_codes.push_back({path, of + beyond});
        }
        out.push_back({named ? key_name_for(code.name) : std::string(),
                       std::move(code.loaded.signal), code.reading, code.loaded.duty_cycle});
    }
}

// Writes `codes` as one remote of the --to format to -o (or standard
// output), with a line on standard error for what it leaves out, then for
// what quivox would not play of them; the exit status.
int write_remote(const Arguments& a, const std::vector<NamedSignal>& codes,
                 const Unplayable& unplayable_codes, int status, const Console& console) {
    const SignalFormat& format = *a.to;
    WriteOptions options;
    const int written = write_and_say(
        a, format, a.output, options,
        [&](std::FILE* out, const WriteOptions& with, std::string& refused) {
            return format.remote->write(codes, with, out, refused);
        },
        unplayable_codes, console);
    return written != 0 ? written : status;
}

// Whether `output` is the file of one of `inputs`: writing it would lose
// that input, perhaps before it was read.
bool names_an_input(const std::string& output, const std::vector<std::string>& inputs) {
    struct stat written {};
    if (stat(output.c_str(), &written) != 0) return false;
    for (const std::string& input : inputs) {
        struct stat read {};
        if (input != "-" && stat(input.c_str(), &read) == 0 && read.st_dev == written.st_dev &&
            read.st_ino == written.st_ino) {
            return true;
        }
    }
    return false;
}

// -o DIR for the files of several inputs: made when it does not exist.
bool prepare_directory(const std::string& path, const Console& console) {
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return true;
        report_file_error(console, path, "not a directory, as -o must be for several FILEs");
        return false;
    }
    if (errno == ENOENT && mkdir(path.c_str(), 0777) == 0) return true;
    report_file_error(console, path, std::strerror(errno));
    return false;
}

// Several inputs to a format that writes remotes: one remote of their
// codes, a file of one signal a code named after the file (power.txt:
// KEY_POWER), a remote each of its codes.
int run_convert_to_remote(const Arguments& a, const Console& console) {
    int status = 0;
    std::vector<std::string> names;  // of the files of one signal
    std::vector<NamedSignal> codes;
    Unplayable unplayable_codes;
    for (const std::string& path : a.files) {
        std::vector<LoadedCode> loaded;
        bool named = false;
        if (!load_for_remote(a, path, loaded, named, console)) {
            status = 1;
            continue;
        }
        std::string name;
        if (!named) {
            name = key_name_for(base_name(path));
            if (!is_code_name(name)) {
                report_file_error(console, path,
                                  "'" + name + "' cannot name a " + short_title(*a.to) +
                                      " code: one word without blanks or #");
                status = 1;
                continue;
            }
            bool taken = false;
            for (const std::string& other : names) taken = taken || other == name;
            if (taken) {
                report_file_error(console, path,
                                  "another FILE already gives the code name " + name);
                status = 1;
                continue;
            }
        }
        const size_t before = codes.size();
        take_codes(a, path, loaded, named, codes, unplayable_codes, status, console);
        if (!named && codes.size() > before) {
            names.push_back(name);
            codes.back().name = name;
        }
    }
    if (codes.empty()) return status;
    return write_remote(a, codes, unplayable_codes, status, console);
}

// Several inputs to a format of one signal a file: one file per input, its
// base name and the format's extension (power.txt to power.pronto), into
// the directory -o names.
int run_convert_to_files(const Arguments& a, const std::tm& when, const Console& console) {
    const SignalFormat& format = *a.to;
    int status = 0;
    // Before anything is written: which outputs are inputs too.
    std::vector<bool> over_an_input;
    for (const std::string& path : a.files) {
        over_an_input.push_back(
            names_an_input(a.output + "/" + base_name(path) + "." + format.extension, a.files));
    }
    std::vector<std::string> names;
    for (size_t i = 0; i < a.files.size(); ++i) {
        const std::string& path = a.files[i];
        const std::string name = base_name(path) + "." + format.extension;
        bool taken = false;
        for (const std::string& other : names) taken = taken || other == name;
        if (taken) {
            report_file_error(console, path, "another FILE already gives the file name " + name);
            status = 1;
            continue;
        }
        if (over_an_input[i]) {
            report_file_error(console, input_name(path),
                              "its output " + a.output + "/" + name +
                                  " is one of the FILEs, which convert never writes over");
            status = 1;
            continue;
        }
        IrSignal signal;
        if (!load_for_convert(a, path, signal, console)) {
            status = 1;
            continue;
        }
        names.push_back(name);
        if (write_result(a, signal, when, a.output + "/" + name, console) != 0) status = 1;
    }
    return status;
}

// One FILE to a format that writes remotes: every code it holds (--code:
// that one), its one signal named by --name.
int run_convert_one_to_remote(const Arguments& a, const Console& console) {
    int status = 0;
    std::vector<LoadedCode> loaded;
    bool named = false;
    if (!load_for_remote(a, a.files.front(), loaded, named, console)) return 1;
    if ((!named || a.has_code_name) && loaded.size() > 1) {
        report_file_error(console, input_name(a.files.front()),
                          "--name names one code, and the file holds " +
                              std::to_string(loaded.size()) + "; --code NAME picks one");
        return 1;
    }
    std::vector<NamedSignal> codes;
    Unplayable unplayable_codes;
    take_codes(a, a.files.front(), loaded, named, codes, unplayable_codes, status, console);
    if (codes.empty()) return 1;
    if (!named || a.has_code_name) codes.front().name = a.code_name;
    if (codes.size() == 1 && !unplayable_codes.empty()) {
        // One code: said of the output, as of a file of one signal.
        const std::string target =
            a.output.empty() || a.output == "-" ? "standard output" : a.output;
        unplayable_codes = {{target, unplayable(a, codes.front().signal)}};
    }
    return write_remote(a, codes, unplayable_codes, status, console);
}

int run_convert(const Arguments& a, const Console& console) {
    if (a.to->remote != nullptr) {
        return a.files.size() > 1 ? run_convert_to_remote(a, console)
                                  : run_convert_one_to_remote(a, console);
    }
    const std::tm when = recording_time(console);
    if (a.files.size() > 1) {
        if (!prepare_directory(a.output, console)) return 1;
        return run_convert_to_files(a, when, console);
    }
    IrSignal signal;
    if (!load_for_convert(a, a.files.front(), signal, console)) return 1;
    return write_result(a, signal, when, a.output, console);
}

}  // namespace

extern const Command CONVERT_COMMAND = {
    "convert",
    "convert FILE... --to FORMAT [--from FORMAT] [--speed N]\n"
    "[--decoder D] [--name NAME] [--code NAME] [--remote NAME]\n"
    "[-o OUT]",
    convert_paragraph,
    "convert needs a FILE",
    check_convert,
    run_convert,
};
