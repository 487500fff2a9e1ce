// The settings dialogs of menu items 1 and 2. Each puts its new value into
// effect at once and writes the settings file only when the user says so.

#include "control/dialogs.h"

#include <cstdio>

#include "platform/platform.h"
#include "sampling/calibration.h"
#include "sampling/capture.h"
#include "sampling/console.h"
#include "sampling/decimal.h"
#include "sampling/sample_buffer.h"
#include "settings/settings_file.h"

namespace {

// Asks "Write to INI file (Y/N)?" and saves both settings on yes.
void offer_to_save() {
    std::fputs("Write to INI file (Y/N)?", stdout);
    if (ask_yes_no() == 'y') save_settings();
}

}  // namespace

char ask_yes_no() {
    // Character by character, line ends included: everything before the
    // first y or n (either case) is passed over without a word, and what
    // follows it stays unread for the next question.
    flush_console();
    for (;;) {
        const int c = read_char();
        // With nothing more to read the answer is no, so nothing is saved.
        if (c == EOF) return 'n';
        const int folded = (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
        if (folded == 'y' || folded == 'n') return static_cast<char>(folded);
    }
}

void calibrate_dialog() {
    std::fputs("Computing CPU Speed...\n", stdout);
    // The measurement drives 0x378 whatever port is selected. Keep our
    // output ahead of the claim's own line on standard error.
    flush_console();
    if (!port_claim(LPT1_DATA)) {
        report_port_unavailable(stdout);
        return;
    }
    int32_t candidate = measure_cpu_speed();
    std::printf("Computed CPU Speed: %ld\n", static_cast<long>(candidate));

    std::fputs("Accept this speed (Y/N)?", stdout);
    if (ask_yes_no() == 'n') {
        std::printf("Old CPU Speed: %ld\n", static_cast<long>(cpu_speed));
        std::fputs("New CPU Speed: ", stdout);
        int64_t typed = 0;
        bool at_end = false;
        flush_console();
        // No number (or no more input) keeps the measured figure; what was
        // typed instead stays unread for the next question.
        if (read_number(typed, at_end)) candidate = saturate_to_int32(typed);
    }
    if (candidate == 0) candidate = DEFAULT_SPEED_ENTERED;
    cpu_speed = candidate;

    offer_to_save();
}

void toggle_port_dialog() {
    lpt_port = (lpt_port == 1) ? 2 : 1;
    std::printf("New Printer Port: %d\n", static_cast<int>(lpt_port));
    offer_to_save();
}
