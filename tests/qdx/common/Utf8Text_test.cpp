// Text that JSON and the report carry: always valid UTF-8, with what is not
// shown as \xNN, so that no byte is lost.
#include "qdx/common/Utf8Text.h"

#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8Text, InvalidBytesAreEscapedAndValidTextKept) {
    const std::pair<std::string, std::string> cases[] = {
        {"MAPS\\A.QDM", "MAPS\\A.QDM"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},
        {"\xE9t\xE9", "\\xE9t\\xE9"},
        {"\xC3", "\\xC3"},                            // cut short
        {"\xC0\xAF", "\\xC0\\xAF"},                   // overlong
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},          // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"}, // past U+10FFFF
    };
    for (const auto& [in, out] : cases) {
#if defined(_WIN32)
        // Windows converts from the ANSI code page first: only ASCII and
        // the escapes are the same there.
        if (in != "MAPS\\A.QDM") {
            EXPECT_TRUE(plat::IsValidUtf8(qdx::Utf8Of(in)));
            continue;
        }
#endif
        EXPECT_EQ(qdx::Utf8Of(in), out);
        EXPECT_TRUE(plat::IsValidUtf8(qdx::Utf8Of(in)));
        EXPECT_EQ(plat::IsValidUtf8(in), in == out);
    }
    EXPECT_EQ(qdx::HexOf(std::string("A\\\xE9\x00", 4)), "415CE900");
}

} // namespace
