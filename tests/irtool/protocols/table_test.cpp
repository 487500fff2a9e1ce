#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "irtool/commands/command_line.h"
#include "irtool/protocols/frame_argument.h"
#include "irtool/protocols/protocol_database.h"
#include "irtool/protocols/scancodes.h"
#include "irtool/protocols/shown.h"

namespace {

// The built-in protocol file loads whole, with every show line well formed.
TEST(ProtocolFile, LoadsWithEveryLine) {
    const irp::Database& db = protocol_database();
    EXPECT_GE(db.size(), 200u);
    std::string why;
    EXPECT_TRUE(check_show_lines(db, why)) << why;
}

// The manual points to quivox-ir protocols for the protocols, and names
// every older form and every kernel protocol name make takes.
TEST(ProtocolFile, TheManualNamesEveryFormAndKernelName) {
    std::ifstream in(QUIVOX_IR_MANUAL);
    std::stringstream manual;
    manual << in.rdbuf();
    ASSERT_FALSE(manual.str().empty()) << QUIVOX_IR_MANUAL;
    EXPECT_NE(manual.str().find("quivox-ir protocols"), std::string::npos);
    std::vector<std::string> names = older_form_names();
    for (const std::string& n : kernel_protocol_names(protocol_database())) names.push_back(n);
    for (const std::string& name : names) {
        // The manual escapes hyphens (rc-mm-12) as \-.
        std::string escaped;
        for (char c : name) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_TRUE(manual.str().find(name) != std::string::npos ||
                    manual.str().find(escaped) != std::string::npos)
            << name;
    }
}

// --help and --version never load the protocol file, nor does convert; info
// does. Each runs in a process of its own, which starts with none loaded.
TEST(ProtocolFile, OnlyCommandsThatReadProtocolsLoadIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        std::vector<std::string> args;
        bool loads;
    } cases[] = {
        {{"--help"}, false},
        {{"--version"}, false},
        {{"info", "--help"}, false},
        {{"make", "nec:4:8", "-o", "/dev/null"}, true},
        {{"protocols"}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                std::vector<std::string> words{"quivox-ir"};
                words.insert(words.end(), c.args.begin(), c.args.end());
                std::vector<char*> argv;
                for (std::string& w : words) argv.push_back(w.data());
                argv.push_back(nullptr);
                std::FILE* out = std::fopen("/dev/null", "w");
                run_quivox_ir(int(words.size()), argv.data(), out, stderr);
                std::exit(protocol_database_loaded() ? 1 : 0);
            },
            ::testing::ExitedWithCode(c.loads ? 1 : 0), "")
            << c.args[0];
    }
}

}  // namespace
