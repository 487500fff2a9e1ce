/*
 * Checks how an error's line and message join into one text, and that the loaders report the same
 * fault in both forms. A line number of 0 stands for a fault of no particular line, so the text
 * then leaves the prefix out.
 */
#include "irtool/formats/ir_error.h"

#include <gtest/gtest.h>

#include "irtool/formats/load.h"

namespace {

TEST(IrError, SaysTheLineWhereOneIsAtFault) {
    EXPECT_EQ((IrError{3, "no burst pairs"}.text()), "line 3: no burst pairs");
    EXPECT_EQ((IrError{0, "empty file"}.text()), "empty file");
    EXPECT_EQ(IrError{}.text(), "");
}

TEST(IrError, LoadersKeepTheLineApartFromWhatIsWrong) {
    const struct {
        const char* content;
        const SignalFormat* format;
        size_t line;
        const char* what;
    } cases[] = {
        {"pulse 9000\nspace x\n", format_named("mode2"), 2,
         "space needs whole microseconds from 0 to 4294967295, not 'x'"},
        {"0000 006D 0000 0000\n", format_named("pronto"), 1, "no burst pairs"},
        {"", BY_CONTENT, 0, "empty file"},
        {"", format_named("binary"), 0, "no first burst to estimate the carrier from"},
    };
    for (const auto& c : cases) {
        LoadedSignal loaded;
        IrError error;
        EXPECT_FALSE(load_sample_content(c.content, c.format, {25584}, loaded, error)) << c.content;
        EXPECT_EQ(error.line, c.line) << c.content;
        EXPECT_EQ(error.what, c.what) << c.content;
        // The text form says the same.
        std::string why;
        EXPECT_FALSE(load_sample_content(c.content, c.format, {25584}, loaded, why));
        EXPECT_EQ(why, error.text());
    }
}

}  // namespace
