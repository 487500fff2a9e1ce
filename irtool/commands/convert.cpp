// convert: the signal of FILE in another format; several FILEs as one
// remote of a code each, or one file each into a directory.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "irtool/commands/files.h"
#include "irtool/commands/paragraphs.h"
#include "irtool/commands/write_result.h"
#include "irtool/formats/remote.h"

namespace {

std::string convert_paragraph() {
    return "  convert     writes the signal of FILE in another FORMAT; several FILEs make\n"
           "              one lircd.conf remote with a code named after each file\n"
           "              (power.txt: power), or in the other formats one file each into\n"
           "              -o DIR\n";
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

// Loads `file` for convert, with a line on standard error for each note.
bool load_for_convert(const Arguments& a, const std::string& file, IrSignal& signal,
                      const Console& console) {
    const std::string path = input_name(file);
    LoadedSignal loaded;
    IrError error;
    if (!load_input(file, a, loaded, error)) {
        report_file_error(console, path, error);
        return false;
    }
    for (const LineNote& note : loaded.line_notes) {
        report_file_error(console, path, IrError{note.line, "line " + note.what});
    }
    for (const std::string& note : loaded.notes) report_file_error(console, path, note);
    if (loaded.lead_in_us > 0) {
        report_file_error(
            console, path,
            std::to_string(loaded.lead_in_us) + " us of dark before the first mark left out");
    }
    if (loaded.signal.durations_us.empty()) {
        report_file_error(console, path, "no marks or spaces to convert");
        return false;
    }
    if (loaded.signal.carrier_hz == 0) {
        assume_carrier(loaded);
        report_file_error(console, path, loaded.notes.back());
    }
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

// Several inputs: one remote of a code per file where the format writes
// remotes, else one file per input, its base name and the format's
// extension (power.txt to power.pronto), into the directory -o names.
int run_convert_several(const Arguments& a, const std::tm& when, const Console& console) {
    const SignalFormat& format = *a.to;
    const bool remote = format.remote != nullptr;
    int status = 0;
    // Before anything is written: which outputs are inputs too.
    std::vector<bool> over_an_input;
    for (const std::string& path : a.files) {
        over_an_input.push_back(
            !remote &&
            names_an_input(a.output + "/" + base_name(path) + "." + format.extension, a.files));
    }
    std::vector<std::string> names;
    std::vector<NamedSignal> codes;
    // The inputs, and what quivox would not play of their codes: said once
    // the remote is written.
    std::vector<std::pair<std::string, std::string>> unplayable_codes;
    for (size_t i = 0; i < a.files.size(); ++i) {
        const std::string& path = a.files[i];
        const std::string name =
            remote ? base_name(path) : base_name(path) + "." + format.extension;
        if (remote && !is_code_name(name)) {
            report_file_error(console, path,
                              "'" + name + "' cannot name a " + short_title(format) +
                                  " code: one word without blanks or #");
            status = 1;
            continue;
        }
        bool taken = false;
        for (const std::string& other : names) taken = taken || other == name;
        if (taken) {
            report_file_error(console, path,
                              "another FILE already gives the " +
                                  std::string(remote ? "code name " : "file name ") + name);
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
        if (remote) {
            const std::string beyond = unplayable(a, signal);
            if (!beyond.empty()) unplayable_codes.push_back({path, beyond});
            codes.push_back({name, std::move(signal)});
        } else if (write_result(a, signal, when, a.output + "/" + name, console) != 0) {
            status = 1;
        }
    }
    if (!remote || codes.empty()) return status;
    const std::string target = a.output.empty() || a.output == "-" ? "standard output" : a.output;
    for (const std::string& loss : format.remote->losses(codes)) {
        report_file_error(console, target, loss);
    }
    std::string why;
    uint64_t bytes = 0;
    const auto write_remote = [&](std::FILE* out, std::string&) {
        format.remote->write(codes, out);
        return true;
    };
    if (write_output(a.output, console, write_remote, why, bytes) != Written::whole) return 1;
    for (const auto& [path, beyond] : unplayable_codes) report_file_error(console, path, beyond);
    const std::string beyond = unreadable(bytes);
    if (!beyond.empty()) report_file_error(console, target, beyond);
    return status;
}

int run_convert(const Arguments& a, const Console& console) {
    const std::tm when = recording_time(console);
    if (a.files.size() > 1) {
        if (a.to->remote == nullptr && !prepare_directory(a.output, console)) return 1;
        return run_convert_several(a, when, console);
    }
    IrSignal signal;
    if (!load_for_convert(a, a.files.front(), signal, console)) return 1;
    return write_result(a, signal, when, a.output, console);
}

}  // namespace

extern const Command CONVERT_COMMAND = {
    "convert",
    "convert FILE... --to FORMAT [--from FORMAT] [--speed N]\n"
    "[--decoder D] [--name NAME] [--code NAME] [-o OUT]",
    convert_paragraph,
    "convert needs a FILE",
    check_convert,
    run_convert,
};
