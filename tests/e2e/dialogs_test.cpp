// Menu items 1 and 2 driven through standard input: the exact dialogue, the
// settings the menu shows afterwards, and what the settings file holds. The
// simulated PC measures 25584 at its default access time.

#include <gtest/gtest.h>

#include <string>

#include "tests/control/menu_screen.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string BEFORE = "SPEED = 30000\r\nLPT = 2\r\n";

const std::string MEASURED =
    "Computing CPU Speed...\n"
    "Computed CPU Speed: 25584\n"
    "Accept this speed (Y/N)?";
const std::string TYPE_ONE =
    "Old CPU Speed: 30000\n"
    "New CPU Speed: ";
const std::string SAVE = "Write to INI file (Y/N)?";

std::string saved(long speed, int port) {
    return "SPEED = " + std::to_string(speed) + "\r\nLPT = " + std::to_string(port) + "\r\n";
}

struct DialogCase {
    const char* name;
    const char* input;
    std::string output;  // everything after the first menu
    std::string file;    // the settings file afterwards
};

void run_cases(const std::string& settings, const DialogCase* begin, const DialogCase* end,
               const std::string& first_menu) {
    for (const DialogCase* c = begin; c != end; ++c) {
        TempDir dir;
        write_file(dir.file("QUIVOX.INI"), settings);
        ProgramOptions options;
        options.cwd = dir.path();
        options.input = c->input;
        options.timeout_ms = 20000;
        const ProgramRun run = run_program(options);
        const std::string expected = first_menu + c->output;
        EXPECT_FALSE(run.timed_out) << c->name;
        EXPECT_EQ(run.out, expected) << c->name << "\n" << first_difference(expected, run.out);
        EXPECT_EQ(run.err, "") << c->name;
        EXPECT_EQ(run.exit_status, 0) << c->name;
        EXPECT_EQ(read_file(dir.file("QUIVOX.INI")), c->file) << c->name;
    }
}

TEST(CalibrateDialog, AcceptTypeAndSave) {
    const std::string menu_measured = menu_screen(25584, "LPT2");
    const DialogCase cases[] = {
        {"accept and save", "1\ny\ny\n7\n", MEASURED + SAVE + menu_measured, saved(25584, 2)},
        {"accept, keep the file", "1\nY\nN\n7\n", MEASURED + SAVE + menu_measured, BEFORE},
        {"type a speed and save", "1\nn\n31000\ny\n7\n",
         MEASURED + TYPE_ONE + SAVE + menu_screen(31000, "LPT2"), saved(31000, 2)},
        {"typed 0 becomes 25000", "1\nN\n0\ny\n7\n",
         MEASURED + TYPE_ONE + SAVE + menu_screen(25000, "LPT2"), saved(25000, 2)},
        {"typed -5 stays", "1\nn\n  -5\nY\n7\n",
         MEASURED + TYPE_ONE + SAVE + menu_screen(-5, "LPT2"), saved(-5, 2)},
        {"typed beyond 32 bits is held", "1\nn\n99999999999\ny\n7\n",
         MEASURED + TYPE_ONE + SAVE + menu_screen(2147483647, "LPT2"), saved(2147483647, 2)},
        // Other characters pass without a word and the question is not asked
        // again; empty lines included.
        {"maybe answers yes", "1\nmaybe\nn\n7\n", MEASURED + SAVE + menu_measured, BEFORE},
        {"empty lines at both questions", "1\n\n\n\ny\n\n\nn\n7\n", MEASURED + SAVE + menu_measured,
         BEFORE},
        // The rest of "maybe" stays unread: "be" meets the menu as a non-number.
        {"rest of the answer meets the next read", "1\ny\nmaybe\n7\n",
         MEASURED + SAVE + menu_measured + menu_measured, saved(25584, 2)},
        // "yes" is no number: the measured figure stays, and its y answers
        // the save question.
        {"yes typed as the speed", "1\nn\nyes\n7\n",
         MEASURED + TYPE_ONE + SAVE + menu_measured + menu_measured, saved(25584, 2)},
        // The end of input answers no and keeps the measured figure; the
        // program then ends at the menu.
        {"end of input at accept", "1\n", MEASURED + TYPE_ONE + SAVE + menu_measured, BEFORE},
        {"end of input at the new speed", "1\nn\n  \n", MEASURED + TYPE_ONE + SAVE + menu_measured,
         BEFORE},
        {"end of input at save", "1\ny\n", MEASURED + SAVE + menu_measured, BEFORE},
        {"end of input at save after a typed speed", "1\nn\n31000",
         MEASURED + TYPE_ONE + SAVE + menu_screen(31000, "LPT2"), BEFORE},
    };
    run_cases(BEFORE, std::begin(cases), std::end(cases), menu_screen(30000, "LPT2"));
}

// A port access far shorter than a timer tick leaves every pass at 0 ticks,
// so the measurement yields 0; whether it is accepted or kept because no
// number was typed, the speed stored is 25000.
TEST(CalibrateDialog, MeasuredZeroBecomes25000) {
    const std::string measured_zero =
        "Computing CPU Speed...\n"
        "Computed CPU Speed: 0\n"
        "Accept this speed (Y/N)?";
    const DialogCase cases[] = {
        {"accepted", "1\ny\ny\n7\n", measured_zero + SAVE + menu_screen(25000, "LPT2"),
         saved(25000, 2)},
        {"no number typed", "1\nn\nx\ny\n7\n",
         measured_zero + TYPE_ONE + SAVE + menu_screen(25000, "LPT2"), saved(25000, 2)},
    };
    for (const DialogCase& c : cases) {
        TempDir dir;
        write_file(dir.file("QUIVOX.INI"), BEFORE);
        ProgramOptions options;
        options.cwd = dir.path();
        options.input = c.input;
        options.env = {{"QUIVOX_SIM_ACCESS_NS", "0.001"}};
        const ProgramRun run = run_program(options);
        const std::string expected = menu_screen(30000, "LPT2") + c.output;
        EXPECT_EQ(run.out, expected) << c.name << "\n" << first_difference(expected, run.out);
        EXPECT_EQ(run.exit_status, 0) << c.name;
        EXPECT_EQ(read_file(dir.file("QUIVOX.INI")), c.file) << c.name;
    }
}

TEST(TogglePortDialog, ToggleAndSave) {
    const std::string start = "SPEED = 30000\r\n";
    const std::string port2 = "New Printer Port: 2\n" + SAVE + menu_screen(30000, "LPT2");
    const std::string port1 = "New Printer Port: 1\n" + SAVE + menu_screen(30000, "LPT1");
    const DialogCase cases[] = {
        // Saving stores the speed too.
        {"toggle and save", "2\ny\n7\n", port2, saved(30000, 2)},
        {"toggle, keep the file", "2\nN\n7\n", port2, start},
        {"toggle twice", "2\nn\n2\nY\n7\n", port2 + port1, saved(30000, 1)},
        {"end of input at save", "2\n", port2, start},
        // The speed accepted but not saved is stored by the port's save.
        {"save after an unsaved calibration", "1\ny\nn\n2\ny\n7\n",
         MEASURED + SAVE + menu_screen(25584, "LPT1") + "New Printer Port: 2\n" + SAVE +
             menu_screen(25584, "LPT2"),
         saved(25584, 2)},
    };
    run_cases(start, std::begin(cases), std::end(cases), menu_screen(30000, "LPT1"));
}

}  // namespace
