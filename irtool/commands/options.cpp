/*
 * Turns the command line into the Arguments a command runs with, or into a usage error. The
 * OPTIONS table gives each option's names, the commands that take it and, where it stores
 * something, a function that checks the value and stores it. parse_arguments looks for help and
 * version first, then finds the command, then walks the other arguments and hands those that look
 * like options to take_option, which picks the row by name and command. Checks across options, the
 * command's own check and the sample rate come last, when all arguments are stored.
 */
#include "irtool/commands/options.h"

#include "irtool/commands/paragraphs.h"
#include "irtool/commands/user_protocols.h"
#include "irtool/formats/capture.h"
#include "irtool/formats/exchange_text.h"
#include "irtool/formats/remote.h"
#include "irtool/formats/text_sample.h"
#include "irtool/protocols/press.h"
#include "platform/numbers.h"
#include "settings/settings_file.h"

namespace {

// Whole, 1 to 2147483647.
bool parse_speed(const std::string& text, int32_t& speed) {
    // Parsed into a local first, so that a refused text leaves `speed` as it was.
    int32_t value = 0;
    if (!parse_whole(text, value) || value < 1) return false;
    speed = value;
    return true;
}

// The names of the formats that `which` takes, in table order, as "A, B or C".
template <typename Which>
std::string format_names(Which which) {
    // The caller's test decides which formats are named, so that --to can offer those with a
    // writer and --from all of them, both from the one table.
    std::vector<std::string> names;
    for (const SignalFormat* format : format_table()) {
        if (which(*format)) names.push_back(format->name);
    }
    return listed(names, " or ");
}

// `has` is set only after the number parsed. check_plot needs that flag to tell a bound that was
// given from one that was not, since 0 is a bound like another.
bool take_milliseconds(const std::string& name, const std::string& value, bool& has, double& ms,
                       std::string& error) {
    if (!parse_real(value, ms)) {
        error = name + " needs a number of milliseconds, not '" + value + "'";
        return false;
    }
    has = true;
    return true;
}

// `name` is the option as the user typed it, so that the message repeats it. `code` changes only
// when the value is accepted.
bool take_code_name(const std::string& name, const std::string& value, std::string& code,
                    std::string& error) {
    if (!is_code_name(value)) {
        error = name + " needs one word without blanks or #, not '" + value + "'";
        return false;
    }
    code = value;
    return true;
}

// A name of any one line: a Flipper's codes and a keymap's remote may hold
// blanks (lircd.conf's writer refuses what it cannot hold).
bool take_line_name(const std::string& name, const std::string& value, std::string& taken,
                    std::string& error) {
    // The refused value may hold a line break or another control character, so it is escaped to
    // keep the message on one line.
    if (value.empty() || has_control_character(value)) {
        error = name + " needs a name of one line, not '" + escape_controls(value) + "'";
        return false;
    }
    taken = value;
    return true;
}

// The order of the rows is the order of the usage. Two rows may share a name if no command takes
// both: --to is plot's other name for --end and also the format of convert and make. Otherwise the
// first row would win. Rows that share a name must also agree on whether they take a value,
// because take_option settles that by the name alone. The functions are lambdas without captures,
// as only those convert to the plain function pointer in Option.
const std::vector<Option> OPTIONS = {
    {{"--json"},
     nullptr,
     nullptr,
     {"info"},
     "info: one JSON object per file, one per line",
     OptionAction::take,
     [](Arguments& a, const std::string&, const std::string&, std::string&) {
         // The assignment yields true, which is also the result that says the option was taken.
         // The other options without a value do the same.
         return a.json = true;
     }},
    {{"--all"},
     nullptr,
     nullptr,
     {"info"},
     "info: under each frame every other protocol that reads the same\n"
     "marks and spaces (the JSON lists them always)",
     OptionAction::take,
     [](Arguments& a, const std::string&, const std::string&, std::string&) {
         return a.all = true;
     }},
    {{"--text"},
     nullptr,
     nullptr,
     {"info", "plot", "convert", "analyze"},
     "read every FILE as a text sample file",
     OptionAction::take,
     [](Arguments& a, const std::string&, const std::string&, std::string&) {
         return a.text = true;
     }},
    {{"--binary"},
     nullptr,
     nullptr,
     {"info", "plot", "convert", "analyze"},
     "read every FILE as a binary sample file (without either, the\n"
     "kind is recognised from the content)",
     OptionAction::take,
     [](Arguments& a, const std::string&, const std::string&, std::string&) {
         return a.binary = true;
     }},
    {{"--speed"},
     nullptr,
     "N",
     {},
     "the speed figure at which binary sample files are decoded and\n"
     "at which convert and make reckon what quivox plays; without it,\n"
     "the SPEED of QUIVOX.INI in the current directory, else 25584",
     OptionAction::take,
     [](Arguments& a, const std::string&, const std::string& value, std::string& error) {
         if (!parse_speed(value, a.speed)) {
             error = "--speed needs a whole number from 1 to 2147483647, not '" + value + "'";
             return false;
         }
         return a.has_speed = true;
     }},
    {{"--decoder"},
     nullptr,
     "D",
     {"info", "plot", "convert", "analyze"},
     "how binary sample files are decoded: precise (the default: the\n"
     "carrier and its duty cycle from every mark's cycles, each mark\n"
     "measured into its last carrier period) or quivox (exactly as\n"
     "quivox's text recording decodes a capture)",
     OptionAction::take,
     [](Arguments& a, const std::string&, const std::string& value, std::string& error) {
         if (value != "precise" && value != "quivox") {
             error = "--decoder needs precise or quivox, not '" + value + "'";
             return false;
         }
         // Any other word was refused above, so what is not quivox here is precise.
         a.decoder = value == "quivox" ? CaptureDecoder::quivox : CaptureDecoder::precise;
         return true;
     }},
    {{"-o"},
     "--output",
     "OUT",
     {"plot", "convert", "make"},
     "plot: the file to write the picture to (-: standard output);\n"
     "convert, make: the file to write (- or none: standard output);\n"
     "convert of several FILEs to other formats than lircd: the\n"
     "directory to write them to",
     OptionAction::take,
     [](Arguments& a, const std::string& name, const std::string& value, std::string& error) {
         // An empty name is refused here because an empty `output` already has a meaning later:
         // check_plot reads it as no -o given, and write_output as standard output.
         if (value.empty()) {
             error = "option " + name + " needs a file name";
             return false;
         }
         a.output = value;
         return true;
     }},
    {{"--raw"},
     nullptr,
     nullptr,
     {"plot"},
     "plot: the samples of a binary sample file, carrier visible",
     OptionAction::take,
     [](Arguments& a, const std::string&, const std::string&, std::string&) {
         return a.plot.raw = true;
     }},
    {{"--start"},
     "--from",  // its earlier name, kept for plot (convert's --from is a format)
     "MS",
     {"plot"},
     "plot: start of the window, in milliseconds from the first mark\n"
     "(with --raw, from the first sample)",
     OptionAction::take,
     [](Arguments& a, const std::string& name, const std::string& value, std::string& error) {
         return take_milliseconds(name, value, a.plot.has_start, a.plot.start_ms, error);
     }},
    {{"--end"},
     "--to",
     "MS",
     {"plot"},
     "plot: end of the window, in milliseconds (plot takes them as\n"
     "--from MS and --to MS too)",
     OptionAction::take,
     [](Arguments& a, const std::string& name, const std::string& value, std::string& error) {
         return take_milliseconds(name, value, a.plot.has_end, a.plot.end_ms, error);
     }},
    {{"--to"},
     nullptr,
     "FORMAT",
     {"convert", "make"},
     "convert, make: the format to write",
     OptionAction::take,
     [](Arguments& a, const std::string&, const std::string& value, std::string& error) {
         a.to = format_named(value);
         // A known format may still be one that is only read; its `write` is then nullptr and it
         // is refused like an unknown name. The message lists only the formats that can be
         // written.
         if (a.to == nullptr || a.to->write == nullptr) {
             error = "--to needs a format: " +
                     format_names([](const SignalFormat& f) { return f.write != nullptr; }) +
                     ", not '" + value + "'";
             return false;
         }
         return true;
     }},
    {{"--from"},
     nullptr,
     "FORMAT",
     {"convert", "analyze"},
     "convert, analyze: read FILE as FORMAT (or binary), whatever\n"
     "its content",
     OptionAction::take,
     [](Arguments& a, const std::string&, const std::string& value, std::string& error) {
         // Unlike --to, any format in the table will do, so only an unknown name is refused.
         a.from = format_named(value);
         if (a.from == nullptr) {
             error = "--from needs a format: " +
                     format_names([](const SignalFormat&) { return true; }) + ", not '" + value +
                     "'";
             return false;
         }
         return true;
     }},
    {{"--repeat"},
     nullptr,
     "N",
     {"make"},
     "make: the protocol's repeat part N times after its first frame,\n"
     "as a held button sends it (0 to 1000; without it none, or one\n"
     "where the protocol has nothing before its repeats)",
     OptionAction::take,
     [](Arguments& a, const std::string&, const std::string& value, std::string& error) {
         int n = 0;
         if (!parse_whole(value, n) || n < 0 || n > MOST_REPEATS) {
             error = "--repeat needs a whole number from 0 to " + std::to_string(MOST_REPEATS) +
                     ", not '" + value + "'";
             return false;
         }
         a.repeat = n;
         return true;
     }},
    {{"--long"},
     nullptr,
     nullptr,
     {"protocols"},
     "protocols: each protocol's notes too",
     OptionAction::take,
     [](Arguments& a, const std::string&, const std::string&, std::string&) {
         return a.long_list = true;
     }},
    {{"--name"},
     nullptr,
     "NAME",
     {"convert", "make"},
     "convert of one signal, make: the name of its code in a\n"
     "lircd.conf, Flipper or keymap file (KEY_RECORDED)",
     OptionAction::take,
     [](Arguments& a, const std::string& name, const std::string& value, std::string& error) {
         // The flag is set only if the name was accepted: && stops at a refusal, and the
         // assignment in parentheses gives the true that is returned.
         return take_code_name(name, value, a.code_name, error) && (a.has_code_name = true);
     }},
    {{"--code"},
     nullptr,
     "NAME",
     {"info", "plot", "convert"},
     "the code to read of a remote (a lircd.conf, Flipper or keymap\n"
     "file; the first of several of that name); without it, info and\n"
     "convert read every code, plot the first",
     OptionAction::take,
     [](Arguments& a, const std::string& name, const std::string& value, std::string& error) {
         return take_line_name(name, value, a.pick_code, error);
     }},
    {{"--remote"},
     nullptr,
     "NAME",
     {"convert", "make"},
     "convert, make: the name of the remote a lircd.conf or keymap\n"
     "file written gives (QUIVOX)",
     OptionAction::take,
     [](Arguments& a, const std::string& name, const std::string& value, std::string& error) {
         return take_line_name(name, value, a.remote_name, error);
     }},
    {{"--save"},
     nullptr,
     "NAME",
     {"analyze"},
     "analyze: add what it found as protocol NAME to the user's\n"
     "protocol file",
     OptionAction::take,
     [](Arguments& a, const std::string& name, const std::string& value, std::string& error) {
         // Checked while the command line is read, so that a name that cannot be used stops
         // analyze before it starts on any file.
         if (!is_protocol_name(value)) {
             error = name + " needs one word without blanks, #, : or =, not '" + value + "'";
             return false;
         }
         a.save_as = value;
         return true;
     }},
    {{"-h", "--help"},
     nullptr,
     nullptr,
     {},
     "print this text and exit",
     OptionAction::help,
     nullptr},
    {{"--version"},
     nullptr,
     nullptr,
     {},
     "print the version and exit",
     OptionAction::version,
     nullptr},
};

// Compares whole names: an abbreviation such as --dec does not match --decoder.
bool answers_to(const Option& option, const std::string& name) {
    for (const char* n : option.names) {
        if (name == n) return true;
    }
    return option.unlisted != nullptr && name == option.unlisted;
}

// An empty list means every command, as for --speed. The names are compared as strings, since two
// equal literals need not share one address.
bool taken_by(const Option& option, const Command& command) {
    if (option.commands.empty()) return true;
    for (const char* c : option.commands) {
        if (std::string(command.name) == c) return true;
    }
    return false;
}

// "plot, convert and make": the commands that take an option of `name`.
std::string owners(const std::string& name) {
    // Goes by command first and then by row, so the names come in the order of the command table.
    // The break keeps a command from being named twice. For --to it finds plot through the row of
    // --end, and convert and make through the row of --to.
    std::vector<std::string> names;
    for (const Command* command : command_table()) {
        for (const Option& option : OPTIONS) {
            if (answers_to(option, name) && taken_by(option, *command)) {
                names.push_back(command->name);
                break;
            }
        }
    }
    return listed(names);
}

// Reads the option `arg` (args[i]), and its value where it takes one.
bool take_option(const std::vector<std::string>& args, size_t& i, Arguments& a,
                 std::string& error) {
    // Works on a copy of the argument, as an option with a value written into it is cut in two. On
    // success `i` is left at the last argument used, so the caller's loop goes on behind the
    // value.
    std::string name = args[i];
    std::string value;
    bool inline_value = false;
    const size_t equals = name.find('=');
    // Only the first = divides, and only behind two dashes: --remote=A=B gives the value A=B,
    // while -o=x stays whole and is an unknown option.
    if (name.compare(0, 2, "--") == 0 && equals != std::string::npos) {
        value = name.substr(equals + 1);
        name = name.substr(0, equals);
        inline_value = true;
    }
    // Settled over all rows of that name before the command is looked at, so that an option of
    // another command which lacks its value is told so first.
    bool takes_value = false;
    for (const Option& option : OPTIONS) {
        takes_value = takes_value || (answers_to(option, name) && option.value != nullptr);
    }
    if (takes_value && !inline_value) {
        if (i + 1 >= args.size()) {
            error = "option " + name + " needs a value";
            return false;
        }
        // The next argument is the value whatever it looks like. This lets -o - name standard
        // output and --start -5 pass a negative number.
        value = args[++i];
    } else if (!takes_value && inline_value) {
        error = "option " + name + " takes no value";
        return false;
    }
    // `known` separates the two errors: a name no row answers to, and an option that exists but
    // that this command does not take. For the second, the message names the commands that do.
    bool known = false;
    for (const Option& option : OPTIONS) {
        if (!answers_to(option, name)) continue;
        known = true;
        // a.command must be set by now; parse_arguments sees to that before it reads any option.
        // `take` is tested because the rows of help and version have none.
        if (taken_by(option, *a.command) && option.take != nullptr) {
            return option.take(a, name, value, error);
        }
    }
    error =
        known ? "option " + name + " belongs to " + owners(name) : "unknown option '" + name + "'";
    return false;
}

// The speed figure without --speed: QUIVOX.INI's, else the default that
// load_settings sets.
int32_t settings_speed() {
    // load_settings fills in a port as well; it is needed for the call only and dropped here.
    int32_t speed = 0;
    int16_t port = 1;
    load_settings(SETTINGS_FILE_NAME, speed, port);
    return speed;
}

}  // namespace

const std::vector<Option>& option_table() { return OPTIONS; }

bool parse_arguments(int argc, char** argv, Arguments& a, Parsed& parsed, std::string& error) {
    // `parsed` gets its value before anything can return, so it is defined on an error too. `argc`
    // must be at least 1, as the list starts behind the program's name.
    parsed = Parsed::run;
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Help and version are looked for before all else, so that they work without a command and
    // beside arguments that would be errors. The scan does not know which arguments are values:
    // --name --help prints the help. It stops at --, behind which everything is a file.
    for (const std::string& arg : args) {
        if (arg == "--") break;
        for (const Option& option : OPTIONS) {
            if (option.action == OptionAction::take || !answers_to(option, arg)) continue;
            parsed = option.action == OptionAction::help ? Parsed::help : Parsed::version;
            return true;
        }
    }
    std::vector<std::string> commands;
    for (const Command* command : command_table()) commands.push_back(command->name);
    // Must come before args[0] is read below.
    if (args.empty()) {
        error = "no command given: " + listed(commands, " or ");
        return false;
    }
    for (const Command* command : command_table()) {
        if (args[0] == command->name) a.command = command;
    }
    if (a.command == nullptr) {
        error = "unknown command '" + args[0] + "': " + listed(commands, " or ");
        return false;
    }
    bool options_end = false;
    // Starts at 1, behind the command's name. Options and files may be mixed in any order; `files`
    // keeps the order in which they were given.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone - is a file, standard input, and so is an empty argument. After -- even an
        // argument with a dash in front is a file.
        if (options_end || arg == "-" || arg.empty() || arg[0] != '-') {
            a.files.push_back(arg);
        } else if (arg == "--") {
            options_end = true;
        } else if (!take_option(args, i, a, error)) {
            return false;
        }
    }
    // Counts the different ways of fixing the input's format: --text with --binary makes 2 and is
    // refused, while --text given twice is still 1.
    if (int(a.text) + int(a.binary) + int(a.from != nullptr) > 1) {
        error = a.from != nullptr ? "--from and --text or --binary exclude each other"
                                  : "--text and --binary exclude each other";
        return false;
    }
    // At most one of the three is set after the check above, so the order of the tests does not
    // matter. With none of them it is nullptr, and the format is recognised from the content.
    a.input = a.text ? &TEXT_SAMPLE_FORMAT : a.binary ? &CAPTURE_FORMAT : a.from;
    // Comes before the command's own check and its run, so a command with this message can rely on
    // at least one file; run_plot takes files.front() without a test.
    if (a.files.empty() && a.command->needs_files != nullptr) {
        error = a.command->needs_files;
        return false;
    }
    if (a.command->check != nullptr && !a.command->check(a, error)) return false;
    // Left to the end, so that the settings file is read only when no --speed was given and
    // everything else was accepted. A command's check therefore runs before the rate is set.
    a.rate = SampleRate(a.has_speed ? a.speed : settings_speed());
    return true;
}
