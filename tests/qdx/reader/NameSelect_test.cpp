// Which packed names a name from the command line selects.
#include "qdx/reader/PackageName.h"

#include <gtest/gtest.h>

namespace {

TEST(NameSelect, FoldersSelectWhatIsBelowAndWildcardsStayInOneName) {
    struct Case {
        const char* Given;
        const char* Name;
        bool Selected;
    };
    const Case cases[] = {
        {"AUDIO\\T\\A.WAV", "AUDIO\\T\\A.WAV", true},
        {"audio/t/a.wav", "AUDIO\\T\\A.WAV", true},
        {"AUDIO\\T", "AUDIO\\T\\A.WAV", true},
        {"AUDIO\\T\\", "AUDIO\\T\\SUB\\A.WAV", true},
        {"AUDIO\\T", "AUDIO\\TT\\A.WAV", false}, // a folder, not a prefix of a name
        {"AUDIO\\*\\*.WAV", "AUDIO\\T\\A.WAV", true},
        {"AUDIO\\*.WAV", "AUDIO\\T\\A.WAV", false}, // '*' never crosses a separator
        {"*", "MAPS\\M.QDM", true},                 // every top folder
        {"AUDIO\\?\\A.WAV", "AUDIO\\TT\\A.WAV", false},
        {"AUDIO\\T\\A.WAV\\X", "AUDIO\\T\\A.WAV", false},
        {"", "AUDIO\\T\\A.WAV", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qdx::Selects(c.Given, c.Name), c.Selected) << c.Given << " / " << c.Name;
    }
}

} // namespace
