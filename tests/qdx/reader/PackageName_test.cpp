// The name field and the name hash, from the format's own examples.
#include "qdx/reader/PackageName.h"
#include "qdx/reader/QdxFormat.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Pins the results of three functions that work on packed names: HashName over a name's bytes,
// ParseNameField over the 80-byte field that holds a name, and MatchKey, which folds case and
// separators for comparison. The tests share no state. The helper passes the length without the
// terminating zero, so the expected hashes cover the characters alone.
uint32_t Hash(const char* name) {
    return qdx::HashName(reinterpret_cast<const uint8_t*>(name), std::strlen(name));
}

TEST(PackageName, HashesOfTheFormatsExamples) {
    EXPECT_EQ(Hash(""), 0u);
    EXPECT_EQ(Hash("A"), 0x00004100u);
    EXPECT_EQ(Hash("AB"), 0x00014D20u);
    EXPECT_EQ(Hash("AUDIO\\DEMO\\A.WAV"), 0x2F8B39E2u);
    EXPECT_EQ(Hash("MAPS\\X.QDM"), 0xE1830812u);
    // Letters count as upper case and ':' as '/', the first byte too.
    EXPECT_EQ(Hash("maps\\x.qdm"), 0xE1830812u);
    EXPECT_EQ(Hash("a:b"), Hash("A/B"));
    EXPECT_EQ(Hash(":"), Hash("/"));
    // The hash tells the two slashes apart although MatchKey turns '/' into '\'. Two spellings
    // with equal match keys can therefore have different hashes.
    EXPECT_NE(Hash("A\\B"), Hash("A/B"));
}

TEST(PackageName, NameFields) {
    struct Case {
        const char* What;
        std::string Field;
        size_t Length;
        bool Terminated;
        bool ZeroPadding;
    };
    const Case cases[] = {
        {"a name", std::string("MAPS\\X.QDM") + std::string(70, '\0'), 10, true, true},
        {"79 characters", std::string(79, 'N') + '\0', 79, true, true},
        {"no terminator", std::string(80, 'N'), 80, false, true},
        {"empty", std::string(80, '\0'), 0, true, true},
        {"bytes after the terminator", std::string("AB") + '\0' + 'C' + std::string(76, '\0'), 2,
         true, false},
        {"a byte in the padding's last word",
         std::string("AB") + std::string(73, '\0') + 'C' + std::string(4, '\0'), 2, true, false},
        {"the field's last byte", std::string("AB") + std::string(77, '\0') + 'C', 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Catches a miscounted row before the parser sees it: the row for the padding's last word
        // is 2 + 73 + 1 + 4 = 80 bytes.
        ASSERT_EQ(c.Field.size(), 80u);
        qdx::NameField field =
            qdx::ParseNameField(reinterpret_cast<const uint8_t*>(c.Field.data()), c.Field.size());
        // Without a terminator the length is the whole field, 80; the longest terminated name has
        // 79 characters.
        EXPECT_EQ(field.Length, c.Length);
        EXPECT_EQ(field.Terminated, c.Terminated);
        EXPECT_EQ(field.ZeroPadding, c.ZeroPadding);
    }
}

TEST(PackageName, MatchKeysIgnoreCaseAndSeparator) {
    EXPECT_EQ(qdx::MatchKey("audio/Harbor Revolt\\music/Theme.wav"),
              "AUDIO\\HARBOR REVOLT\\MUSIC\\THEME.WAV");
    EXPECT_EQ(qdx::MatchKey("\xE9t\xE9"), "\xE9T\xE9"); // only ASCII letters change
}

} // namespace
