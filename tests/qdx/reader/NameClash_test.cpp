// Which packed files cannot all be written under one folder: names of one
// file, and a file whose name is the folder of another.
#include "qdx/reader/NameClash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Clashes {
    std::vector<std::string> Others, Below, Above;
};

// Every key through both rounds, as extract and verify give them; the
// clashes of each, in the order of the keys.
std::vector<Clashes> ClashesOf(const std::vector<std::string>& keys) {
    qdx::NameClash clash;
    for (const std::string& key : keys) {
        clash.Note(key);
    }
    clash.Settle();
    for (const std::string& key : keys) {
        if (clash.Suspect(key)) {
            clash.Confirm(key, key);
        }
    }
    std::vector<Clashes> found;
    for (const std::string& key : keys) {
        found.push_back({clash.Others(key, key), clash.Below(key), clash.Above(key)});
    }
    return found;
}

TEST(NameClash, FilesOfOneNameAndFilesThatAreFolders) {
    const std::string t = "AUDIO\\T";
    const std::string x = "AUDIO\\T\\X.WAV";
    const std::string y = "AUDIO\\T\\SUB\\Y.WAV";
    // A file and the files below it, however deep.
    std::vector<Clashes> found = ClashesOf({x, t, y});
    EXPECT_TRUE(found[0].Others.empty() && found[0].Below.empty());
    EXPECT_EQ(found[0].Above, std::vector<std::string>{t});
    EXPECT_EQ(found[1].Below, (std::vector<std::string>{x, y}));
    EXPECT_TRUE(found[1].Above.empty());
    EXPECT_EQ(found[2].Above, std::vector<std::string>{t});
    // One name twice.
    found = ClashesOf({x, x});
    EXPECT_EQ(found[0].Others, std::vector<std::string>{x});
    EXPECT_TRUE(found[0].Below.empty() && found[0].Above.empty());
    // A name that only begins as another does is no folder of it, and
    // folders alone clash with nothing.
    for (const Clashes& c : ClashesOf({"AUDIO\\TX\\A.WAV", t, "AUDIO\\T2", "AUDIO\\B.WAV"})) {
        EXPECT_TRUE(c.Others.empty() && c.Below.empty() && c.Above.empty());
    }
}

} // namespace
