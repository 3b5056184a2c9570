/*
 * Runs folder searches over a small real tree and checks which names come back, in what order and
 * with which attribute bits. The fixture builds the tree before each test, and the patterns are
 * relative, so they resolve inside its temporary folder. Search drains one search into name and
 * attribute pairs, and NamesOf drops the attributes where only names matter. The tests outside
 * Windows add entries such as pipes, links and case twins.
 */
#include "platform/FolderSearch.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

using Found = std::vector<std::pair<std::string, uint32_t>>;

// A null search stands for no match at all and gives an empty list; there is then nothing to
// close.
Found Search(const std::string& pattern) {
    Found found;
    plat::FolderEntry entry;
    plat::FolderSearch* search = plat::FolderSearchFirst(pattern.c_str(), &entry);
    if (search == nullptr) {
        return found;
    }
    // The first call has already filled the entry, so it is stored before Next overwrites it; a
    // plain while loop would lose the first match.
    do {
        found.emplace_back(entry.Name, entry.Attributes);
    } while (plat::FolderSearchNext(search, &entry));
    plat::FolderSearchClose(search);
    return found;
}

std::vector<std::string> NamesOf(const Found& found) {
    std::vector<std::string> names;
    for (const auto& [name, attributes] : found) {
        names.push_back(name);
    }
    return names;
}

// Seven entries, nine with "." and "..", which the counts below rely on. Old.qdm is a folder, so
// that a mask is seen to match folders as well as files.
class FolderSearchTest : public testing::Test {
  protected:
    void SetUp() override {
        folder.Write("Maps/Demo/b.qdm", "");
        folder.Write("Maps/Demo/A.QDM", "");
        folder.Write("Maps/Demo/_x.qdm", "");
        folder.Write("Maps/Demo/readme", "");
        folder.Write("Maps/Demo/ab.ini", "");
        fs::create_directories(folder.Path() / "Maps/Demo/Old.qdm");
        fs::create_directories(folder.Path() / "Maps/Demo/sub");
    }
    testsupport::TempFolder folder;
};

TEST_F(FolderSearchTest, MasksAndOrder) {
    using Names = std::vector<std::string>;
    // Patterns match in any letter case and with either slash, but the result carries the spelling
    // on disk: "maps" gives "Maps". "?.qdm" leaves out "_x.qdm", whose stem has two characters. A
    // missing folder, a file used as a folder and an empty mask all find nothing.
    const std::pair<const char*, Names> cases[] = {
        // Upper-case byte order: 'A' < 'B' < 'O' < 'R' < 'S' < '_'.
        {"Maps\\Demo\\*.*",
         {".", "..", "A.QDM", "ab.ini", "b.qdm", "Old.qdm", "readme", "sub", "_x.qdm"}},
        {"Maps\\Demo\\*",
         {".", "..", "A.QDM", "ab.ini", "b.qdm", "Old.qdm", "readme", "sub", "_x.qdm"}},
        {"Maps\\Demo\\*.qdm", {"A.QDM", "b.qdm", "Old.qdm", "_x.qdm"}},
        {"maps/demo/*.QDM", {"A.QDM", "b.qdm", "Old.qdm", "_x.qdm"}},
        {"Maps\\Demo\\?.qdm", {"A.QDM", "b.qdm"}},
        {"Maps\\Demo\\a*", {"A.QDM", "ab.ini"}},
        {"Maps\\Demo\\READ*.*", {"readme"}},
        {"Maps\\Demo\\a.qdm", {"A.QDM"}},
        {"MAPS\\DEMO\\OLD.QDM", {"Old.qdm"}},
        {"Maps\\Demo\\a.qd", {}},
        {"Maps\\Missing\\*.*", {}},
        {"Maps\\Demo\\b.qdm\\*.*", {}},
        {"Maps\\Demo\\", {}},
        {"maps", {"Maps"}},
    };
    for (const auto& [pattern, names] : cases) {
        EXPECT_EQ(NamesOf(Search(pattern)), names) << pattern;
    }
}

TEST_F(FolderSearchTest, Attributes) {
    // Without the owner's write permission b.qdm gains the read-only bit: 32 + 1 = 33.
    fs::permissions(folder.Path() / "Maps/Demo/b.qdm", fs::perms::owner_write,
                    fs::perm_options::remove);
    Found found = Search("Maps\\Demo\\*.*");
    // An assertion, since the lines below index into the result.
    ASSERT_EQ(found.size(), 9u);
    EXPECT_EQ(found[0], (std::pair<std::string, uint32_t>{".", 16}));
    EXPECT_EQ(found[1], (std::pair<std::string, uint32_t>{"..", 16}));
    EXPECT_EQ(found[2], (std::pair<std::string, uint32_t>{"A.QDM", 32}));
    EXPECT_EQ(found[4], (std::pair<std::string, uint32_t>{"b.qdm", 33}));
    EXPECT_EQ(found[5], (std::pair<std::string, uint32_t>{"Old.qdm", 16}));
}

TEST_F(FolderSearchTest, SeesChangesMadeBetweenSearches) {
    // This miss comes first on purpose: a search that remembered it would not see the file written
    // next.
    EXPECT_EQ(Search("Maps\\Demo\\new.qdm").size(), 0u);
    folder.Write("Maps/Demo/New.qdm", "");
    EXPECT_EQ(NamesOf(Search("Maps\\Demo\\new.qdm")), std::vector<std::string>{"New.qdm"});
    fs::remove(folder.Path() / "Maps/Demo/New.qdm");
    EXPECT_EQ(Search("Maps\\Demo\\*.qdm").size(), 4u);
}

#ifndef _WIN32
// The path limit of Windows is applied to the full path there (and not at all
// under Wine); here it is applied to the pattern.
TEST_F(FolderSearchTest, OverlongPatternFindsNothing) {
    // "Maps\Demo\" is 10 characters, so this path has 250 and its backslash makes 251. Eight stars
    // give 259, which still fits; nine give 260, which does not.
    std::string deep = "Maps\\Demo\\" + std::string(240, 'x');
    fs::create_directories(folder.Path() / "Maps/Demo" / std::string(240, 'x'));
    // The folder part is 251 characters; "." and ".." match any run of '*'.
    EXPECT_EQ(Search(deep + "\\" + std::string(8, '*')).size(), 2u);
    EXPECT_EQ(Search(deep + "\\" + std::string(9, '*')).size(), 0u);
}

// Entries that a Windows folder cannot hold.
TEST_F(FolderSearchTest, HostOnlyEntries) {
    folder.Write("Maps/Demo/B.QDM", "");
    folder.Write("Maps/Demo/.hidden.qdm", "");
    fs::create_symlink("nowhere", folder.Path() / "Maps/Demo/dangling.qdm");
    Found found = Search("Maps\\Demo\\*.qdm");
    // "B.QDM" and "b.qdm" are equal in upper case, so their bytes decide, 'B' before 'b'. The
    // leading dot adds the hidden bit, 32 + 2 = 34, and a link to nothing is still listed, as a
    // plain file.
    EXPECT_EQ(found, (Found{{".hidden.qdm", 34},
                            {"A.QDM", 32},
                            {"B.QDM", 32},
                            {"b.qdm", 32},
                            {"dangling.qdm", 32},
                            {"Old.qdm", 16},
                            {"_x.qdm", 32}}));
    // Windows may match "*.qdm" against a generated short name of c.qdmx.
    folder.Write("Maps/Demo/c.qdmx", "");
    EXPECT_EQ(Search("Maps\\Demo\\*.qdm").size(), found.size());
    // Without wildcards the exact spelling wins over its case variant.
    EXPECT_EQ(NamesOf(Search("Maps\\Demo\\b.qdm")), std::vector<std::string>{"b.qdm"});
    // No entry is spelled "B.qdm", so the first variant in byte order is taken.
    EXPECT_EQ(NamesOf(Search("Maps\\Demo\\B.qdm")), std::vector<std::string>{"B.QDM"});
}

// A search for kinds only tells every entry's kind as the full search does,
// whether the listing tells it or the entry must be asked (links).
TEST_F(FolderSearchTest, KindsOnlyAgreesWithTheFullSearch) {
    ASSERT_EQ(::mkfifo((folder.Path() / "Maps/Demo/pipe.qdm").c_str(), 0644), 0);
    fs::create_symlink("A.QDM", folder.Path() / "Maps/Demo/link.qdm");
    fs::create_symlink("sub", folder.Path() / "Maps/Demo/folderlink");
    fs::create_symlink("pipe.qdm", folder.Path() / "Maps/Demo/pipelink.qdm");
    fs::create_symlink("nowhere", folder.Path() / "Maps/Demo/dangling.qdm");
    const auto kinds = [](plat::SearchDetail detail) {
        std::vector<std::string> out;
        plat::FolderEntry entry;
        plat::SearchFailure failure;
        plat::FolderSearch* search =
            plat::FolderSearchFirst("Maps\\Demo\\*.*", &entry, &failure, detail);
        // ASSERT_NE cannot be used in a lambda that returns a value, hence the check by hand after
        // it.
        EXPECT_NE(search, nullptr);
        if (search == nullptr) {
            return out;
        }
        do {
            // Only these two bits are compared, so the test asks nothing of the others in a search
            // for kinds.
            const uint32_t mask = plat::kAttrDirectory | plat::kAttrHidden;
            out.push_back(std::string(entry.Name) + " " + std::to_string(entry.Attributes & mask) +
                          (entry.Special ? " special" : ""));
        } while (plat::FolderSearchNext(search, &entry));
        plat::FolderSearchClose(search);
        return out;
    };
    const std::vector<std::string> full = kinds(plat::SearchDetail::Full);
    EXPECT_EQ(kinds(plat::SearchDetail::Kinds), full);
    // Equal lists could both be wrong, so two links are checked by value: each takes the kind of
    // its target.
    EXPECT_NE(std::find(full.begin(), full.end(), "pipelink.qdm 0 special"), full.end())
        << testing::PrintToString(full);
    EXPECT_NE(std::find(full.begin(), full.end(), "folderlink 16"), full.end());
}

TEST_F(FolderSearchTest, FolderLinkLoopEnds) {
    // The link leads from sub back to Maps/Demo, so each lap adds the 9 characters of "\sub\loop".
    // The first pattern has 13 characters; after 27 laps it has 256, and the next lap passes the
    // limit, finds nothing and ends the walk.
    fs::create_directory_symlink("..", folder.Path() / "Maps/Demo/sub/loop");
    size_t searches = 0;
    std::vector<std::string> pending{"Maps\\Demo"};
    // The cap lets a walk that never ends fail the test instead of hanging it.
    while (!pending.empty() && searches < 1000) {
        std::string at = pending.back();
        pending.pop_back();
        ++searches;
        for (const auto& [name, attributes] : Search(at + "\\*.*")) {
            // "." and ".." are folders too; following them would list the same folders again under
            // ever longer paths.
            if ((attributes & plat::kAttrDirectory) != 0 && name != "." && name != "..") {
                pending.push_back(at + "\\" + name);
            }
        }
    }
    EXPECT_TRUE(pending.empty());
    EXPECT_LT(searches, 1000u);
}
#endif

} // namespace
