#include "irtool/ir_error.h"

#include <gtest/gtest.h>

#include "irtool/sample_files.h"

namespace {

TEST(IrError, SaysTheLineWhereOneIsAtFault) {
    EXPECT_EQ((IrError{3, "no burst pairs"}.text()), "line 3: no burst pairs");
    EXPECT_EQ((IrError{0, "empty file"}.text()), "empty file");
    EXPECT_EQ(IrError{}.text(), "");
}

TEST(IrError, LoadersKeepTheLineApartFromWhatIsWrong) {
    const struct {
        const char* content;
        FileKind kind;
        size_t line;
        const char* what;
    } cases[] = {
        {"pulse 9000\nspace x\n", FileKind::mode2, 2,
         "space needs whole microseconds from 0 to 4294967295, not 'x'"},
        {"0000 006D 0000 0000\n", FileKind::pronto, 1, "no burst pairs"},
        {"", FileKind::automatic, 0, "empty file"},
        {"", FileKind::binary, 0, "no first burst to estimate the carrier from"},
    };
    for (const auto& c : cases) {
        LoadedSignal loaded;
        IrError error;
        EXPECT_FALSE(load_sample_content(c.content, c.kind, 25584, loaded, error)) << c.content;
        EXPECT_EQ(error.line, c.line) << c.content;
        EXPECT_EQ(error.what, c.what) << c.content;
        // The text form says the same.
        std::string why;
        EXPECT_FALSE(load_sample_content(c.content, c.kind, 25584, loaded, why));
        EXPECT_EQ(why, error.text());
    }
}

}  // namespace
