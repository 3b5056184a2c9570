// Names shown and converted through the platform's converter: on Linux from
// a code page to UTF-8, on Windows as the bytes they are.
#include "qdx/common/NameCodec.h"

#include <gtest/gtest.h>

namespace {

TEST(NameCodec, ShowsNamesOnThisHost) {
    qdx::NameCodec codec;
    std::string why;
    ASSERT_TRUE(codec.Init(qdx::kDefaultCodePage, &why)) << why;
    // Control characters never reach the terminal as they are.
    EXPECT_EQ(codec.Show("A\x1B[2J\x7F"
                         "B"),
              "A\\x1B[2J\\x7FB");
    EXPECT_EQ(codec.Show("MAPS\\X.QDM"), "MAPS\\X.QDM");
    std::string host;
#if defined(_WIN32)
    EXPECT_EQ(codec.Show("\xC9T\xC9"), "\xC9T\xC9");
    ASSERT_TRUE(codec.ToHost(reinterpret_cast<const uint8_t*>("\xC9\x81"), 2, &host));
    EXPECT_EQ(host, "\xC9\x81");
#else
    EXPECT_EQ(codec.Show("\xC9T\xC9.WAV"), "\xC3\x89T\xC3\x89.WAV");
    EXPECT_EQ(codec.Show("\x80"), "\xE2\x82\xAC"); // the euro sign
    // 0x81 is no character of code page 1252.
    EXPECT_EQ(codec.Show("A\x81"
                         "B\xC9"),
              "A\\x81B\xC3\x89");
    EXPECT_FALSE(codec.ToHost(reinterpret_cast<const uint8_t*>("A\x81"), 2, &host));
    ASSERT_TRUE(codec.ToHost(reinterpret_cast<const uint8_t*>("\xC9"), 1, &host));
    EXPECT_EQ(host, "\xC3\x89");

    qdx::NameCodec cyrillic;
    ASSERT_TRUE(cyrillic.Init(1251, &why)) << why;
    EXPECT_EQ(cyrillic.Show("\xC9"), "\xD0\x99");
    // 65001 is UTF-8 itself: valid sequences pass, the others are escaped.
    qdx::NameCodec utf8;
    ASSERT_TRUE(utf8.Init(65001, &why)) << why;
    EXPECT_EQ(utf8.Show("\xD0\x96\xD1\x83\xD0\xBA.QDM"), "\xD0\x96\xD1\x83\xD0\xBA.QDM");
    EXPECT_EQ(utf8.Show("A\xFF\xD0"), "A\\xFF\\xD0");
    EXPECT_FALSE(utf8.ToHost(reinterpret_cast<const uint8_t*>("A\xD0"), 2, &host));
    qdx::NameCodec unknown;
    EXPECT_FALSE(unknown.Init(99999, &why));
    EXPECT_NE(why.find("CP99999"), std::string::npos) << why;
#endif
}

} // namespace
