#include "sampling/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

// Feeds `input` to standard input, runs one read per letter of `reads`
// (w: read_word, n: read_number, c: read_char) and describes what each gave:
// [word], <eof> for a failed word, =number, "keep" when a number read found no
// digits and left its target alone (",end" when input had ended), 'c' or EOF.
std::string run_reads(const std::string& input, const std::string& reads) {
    TempDir dir;
    const std::string path = dir.file("stdin");
    write_file(path, input);
    if (std::freopen(path.c_str(), "r", stdin) == nullptr) return "cannot redirect stdin";
    std::string seen;
    for (char read : reads) {
        if (!seen.empty()) seen += ' ';
        if (read == 'w') {
            std::string word = "stale";
            seen += read_word(word) ? "[" + word + "]"
                                    : (word.empty() ? "<eof>" : "<eof, not cleared>");
        } else if (read == 'n') {
            int64_t value = 12345;
            bool at_end = false;
            if (read_number(value, at_end)) {
                seen += "=" + std::to_string(value);
            } else {
                seen += value == 12345 ? "keep" : "changed";
                if (at_end) seen += ",end";
            }
        } else {
            const int c = read_char();
            if (c == EOF) {
                seen += "EOF";
            } else if (c == '\n') {
                seen += "'\\n'";
            } else if (c == '\r') {
                seen += "'\\r'";
            } else {
                seen += std::string("'") + static_cast<char>(c) + "'";
            }
        }
    }
    return seen;
}

TEST(ConsoleReads, EachReadConsumesOnlyWhatItConverts) {
    const struct {
        const char* input;
        const char* reads;
        const char* expected;
    } cases[] = {
        // Words: leading white space skipped, the white space after left.
        {"  hello world\n", "wwcw", "[hello] [world] '\\n' <eof>"},
        {"\t\r\n\nname.bin\r\n", "wc", "[name.bin] '\\r'"},
        {"last", "ww", "[last] <eof>"},
        {"", "w", "<eof>"},
        {" \n \n", "w", "<eof>"},
        // Numbers: empty lines skipped, a sign, the digits, the next
        // character left for the following read.
        {"\n\n  -42x\n", "nc", "=-42 'x'"},
        {"+7 8\n", "nnc", "=7 =8 '\\n'"},
        {"30000x", "nw", "=30000 [x]"},
        {"0000000000000000000000042", "n", "=42"},
        {"12", "nn", "=12 keep,end"},
        {"99999999999999999999999\n", "n", "=9223372036854775807"},
        {"-99999999999999999999999\n", "n", "=-9223372036854775808"},
        // No digits: the target is kept and the stream stays usable.
        {"yes\n", "nc", "keep 'y'"},
        {"abc 5\n", "nwn", "keep [abc] =5"},
        {"-y", "nc", "keep 'y'"},
        {"", "n", "keep,end"},
        {"  \n\n", "n", "keep,end"},
        {"-", "nc", "keep,end EOF"},
        // Characters: nothing skipped.
        {" a\n", "cccc", "' ' 'a' '\\n' EOF"},
        // A menu session: a choice, a name, another choice.
        {"3\nfile.bin\n7\n", "nwn", "=3 [file.bin] =7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "input \"" << c.input << "\", reads " << c.reads);
        EXPECT_EQ(run_reads(c.input, c.reads), c.expected);
    }
}

TEST(ConsoleReads, AWordIsNeverCutShort) {
    const std::string long_name(4000, 'a');
    EXPECT_EQ(run_reads(" " + long_name + " next\n", "ww"), "[" + long_name + "] [next]");
}

}  // namespace
