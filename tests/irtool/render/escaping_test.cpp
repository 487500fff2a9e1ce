#include "irtool/render/escaping.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(JsonString, EscapesWhatJsonMust) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain.txt", "\"plain.txt\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab\tnew\nline\r", "\"tab\\tnew\\nline\\r\""},
        {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},  // UTF-8 passes as it is
        // A file name in Latin-1, an overlong "/", a surrogate and a cut
        // sequence are no UTF-8: each byte becomes U+FFFD.
        {"caf\xe9.txt", "\"caf\xef\xbf\xbd.txt\""},
        {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xe2\x82", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xf0\x9f\x93\xa1", "\"\xf0\x9f\x93\xa1\""},
    };
    for (const auto& [text, json] : cases) EXPECT_EQ(json_string(text), json) << text;
}

}  // namespace
