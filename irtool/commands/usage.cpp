// The text of --help, from the tables: the commands' usage lines and
// paragraphs, the formats, and the options with their help.
#include "irtool/commands/command_line.h"
#include "irtool/commands/options.h"
#include "irtool/commands/paragraphs.h"

namespace {

// `text`'s lines, the first behind `first`, the others behind `indent`
// blanks.
std::string indented(const std::string& first, size_t indent, const std::string& text) {
    std::string out;
    out.reserve(first.size() + text.size() + 1 + indent * 4);
    out += first;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        out.append(text, start, end + 1 - start);
        out.append(indent, ' ');
    }
    out.append(text, start, std::string::npos);
    out += '\n';
    return out;
}

const char* const DESCRIPTION =
    "\n"
    "Tells what a recorded remote-control signal holds, from the text and binary\n"
    "sample files that quivox writes, and carries codes between quivox and the\n"
    "formats other tools use.\n"
    "\n"
    "Commands:\n";

const char* const CLOSING =
    "\n"
    "A FILE of - is standard input, read whole (a pipe too), and -o - is standard\n"
    "output.\n"
    "\n"
    "Exit status: 0 when every file was read and written, 1 when a file could not\n"
    "be read, recognised or written (the other files are still processed), 2 on a\n"
    "usage error.\n";

// "Formats: text (quivox's text sample file), pronto (Pronto Hex), ...":
// what is written, then what is only read.
std::string formats_paragraph() {
    std::vector<std::string> written, read;
    for (const SignalFormat* format : format_table()) {
        if (format->write != nullptr) {
            written.push_back(std::string(format->name) + " (" + format->help + ")");
        } else {
            read.push_back(std::string(format->title) + "s");
        }
    }
    std::string words;
    for (size_t i = 0; i < written.size(); ++i) words += (i == 0 ? "" : ", ") + written[i];
    words += ". Every command reads them all, and " + listed(read) + ", as their content says.";
    return filled_after("Formats:", words);
}

std::string options_section() {
    std::string text = "Options:\n";
    for (const Option& option : option_table()) {
        std::string label;
        for (const char* name : option.names)
            label += (label.empty() ? "" : ", ") + std::string(name);
        if (option.value != nullptr) label += std::string(" ") + option.value;
        // The help begins in column 14, or two blanks after a longer label.
        label = "  " + label;
        label += label.size() < 14 ? std::string(14 - label.size(), ' ') : "  ";
        text += indented(label, 14, option.help);
    }
    return text;
}

}  // namespace

std::string quivox_ir_usage() {
    std::string text;
    for (const Command* command : command_table()) {
        text +=
            indented(text.empty() ? "Usage: quivox-ir " : "       quivox-ir ", 22, command->usage);
    }
    std::string ending;
    for (const Option& option : option_table()) {
        if (option.action != OptionAction::take) {
            ending += (ending.empty() ? "" : " | ") + std::string(option.names.back());
        }
    }
    text += "       quivox-ir " + ending + "\n" + DESCRIPTION;
    for (const Command* command : command_table()) text += command->paragraph();
    return text + "\n" + formats_paragraph() + "\n" + options_section() + CLOSING;
}
