// The entry after the platform is up: the settings are loaded, then either
// the menu runs until Exit or the command-line options run once, left to
// right.

#include "control/program.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "control/dialogs.h"
#include "sampling/binary_files.h"
#include "sampling/console.h"
#include "sampling/decimal.h"
#include "sampling/sample_buffer.h"
#include "settings/settings_file.h"
#include "textsamples/play_text.h"
#include "textsamples/record_text.h"

namespace {

constexpr int EXIT_CHOICE = 7;
// The exit status of a command-line run in which a playback failed.
constexpr int PLAYBACK_FAILED = 1;

void print_menu() {
    std::fputs("Menu\n\n", stdout);
    std::fputs("1. Determine CPU Speed (under DOS ONLY!)\n", stdout);
    std::printf("   (Current speed = %ld)\n", static_cast<long>(cpu_speed));
    std::printf("2. Toggle Parallel Port:  Current=%s\n\n", lpt_port == 2 ? "LPT2" : "LPT1");
    std::fputs("3. Record Binary IR Sample\n", stdout);
    std::fputs("4. Playback Binary IR Sample\n\n", stdout);
    std::fputs("5. Record Textual IR Sample\n", stdout);
    std::fputs("6. Playback Textual IR Sample\n\n", stdout);
    std::fputs("7. Exit\n\n", stdout);
    std::fputs("Choice: ", stdout);
}

// Throws away what an answer that is not a number left: its characters up to
// and including the end of their line.
void discard_line() {
    for (int c = read_char(); c != EOF && c != '\n'; c = read_char()) {
    }
}

int run_menu() {
    for (;;) {
        print_menu();
        flush_console();
        int64_t choice = 0;
        bool at_end = false;
        if (!read_number(choice, at_end)) {
            // No more input: the same as choosing Exit.
            if (at_end) return 0;
            // Not a number: drop the line, or the same characters would
            // meet every following prompt and the menu would print forever.
            discard_line();
            continue;
        }
        // A choice outside the 16-bit range is no item at all; it is not
        // wrapped onto one of 1 to 7.
        if (choice < INT16_MIN || choice > INT16_MAX) continue;
        switch (static_cast<int16_t>(choice)) {
            case 1: calibrate_dialog(); break;
            case 2: toggle_port_dialog(); break;
            case 3: record_binary(); break;
            case 4: play_binary(); break;
            case 5: record_text(); break;
            case 6: play_text(); break;
            case EXIT_CHOICE: return 0;
            default: break;
        }
    }
}

// The usage text after its first line.
const char* const USAGE_OPTIONS =
    "No options brings up a menu system\n"
    "-speed xxxx sets speed to xxxx\n"
    "-lpt1 -lpt2 sets port to xxxx\n"
    "-binary xxxx plays BINARY IR file\n"
    "-text xxxx plays TEXT IR file\n";

// What --help adds to it.
const char* const HELP_MORE =
    "-binary - and -text - play standard input (a file named - is ./-)\n"
    "-h --help prints this text, --version the version\n"
    "Exit status 1 when a playback failed\n";

// An unrecognised first argument.
void print_usage(const char* program_name) {
    std::printf("ERROR!  Usage: %s [options]\n", program_name);
    std::fputs(USAGE_OPTIONS, stdout);
}

// What --help, -h and --version print; the status: 1 when standard output
// could not take it.
int print_information(const char* option, const char* program_name) {
    if (std::strcmp(option, "--version") == 0) {
        std::fputs("quivox " QUIVOX_VERSION "\n", stdout);
    } else {
        std::printf("Usage: %s [options]\n", program_name);
        std::fputs(USAGE_OPTIONS, stdout);
        std::fputs(HELP_MORE, stdout);
    }
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
    std::fprintf(stderr, "quivox: standard output: %s\n", std::strerror(errno));
    return 1;
}

bool is_information_option(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0 ||
           std::strcmp(argument, "--version") == 0;
}

int run_options(int argc, char** argv) {
    // Settings on the command line are never saved; the port starts at 1
    // whatever the settings file said.
    lpt_port = 1;
    bool none_recognised = true;
    // A playback that failed makes the status 1; the options after it still
    // act.
    bool failed = false;
    int next = 1;
    while (next < argc) {
        const char* option = argv[next];
        // A missing value after the last argument reads as an empty string.
        const char* value = next + 1 < argc ? argv[next + 1] : "";
        int consumed = 2;
        if (std::strcmp(option, "-speed") == 0) {
            cpu_speed = read_speed_argument(value);
        } else if (std::strcmp(option, "-lpt1") == 0) {
            lpt_port = 1;
            consumed = 1;
        } else if (std::strcmp(option, "-lpt2") == 0) {
            lpt_port = 2;
            consumed = 1;
        } else if (std::strcmp(option, "-binary") == 0) {
            failed = !play_binary_file(value) || failed;
        } else if (std::strcmp(option, "-text") == 0) {
            failed = !play_text_file(value) || failed;
        } else if (is_information_option(option)) {
            // Like an unknown argument, it ends the processing; what it
            // prints is asked for, so it is no failure.
            const int status = print_information(option, argv[0]);
            return failed ? PLAYBACK_FAILED : status;
        } else {
            // The first argument unknown: usage. A later one: stop quietly,
            // the options before it have already acted.
            if (!none_recognised) return failed ? PLAYBACK_FAILED : 0;
            print_usage(argv[0]);
            return -1;
        }
        none_recognised = false;
        next += consumed;
    }
    return failed ? PLAYBACK_FAILED : 0;
}

}  // namespace

int32_t read_speed_argument(const char* text) {
    size_t at = 0;
    while (text[at] == ' ' || text[at] == '\t') ++at;
    const DecimalNumber number = parse_decimal(text, at, false);
    // No digits read as 0. Beyond 32 bits the figure is held at the int32
    // range rather than wrapped.
    const int32_t speed = number.found ? saturate_to_int32(number.saturated) : 0;
    return speed == 0 ? DEFAULT_SPEED_ENTERED : speed;
}

int run_quivox(int argc, char** argv) {
    load_settings(SETTINGS_FILE_NAME, cpu_speed, lpt_port);
    const int status = argc <= 1 ? run_menu() : run_options(argc, argv);
    std::fflush(stdout);
    return status;
}
