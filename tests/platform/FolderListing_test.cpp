// What a folder holds, matched as Windows matches names: the exact spelling,
// else the first case variant in byte order.
#include "platform/FolderListing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using plat::FolderListing;
using Kind = FolderListing::Kind;

FolderListing ListingOf(const std::vector<std::string>& names) {
    FolderListing listing;
    for (const std::string& name : names) {
        listing.Add(name, Kind::File, false);
    }
    return listing;
}

std::vector<std::string> NamesOf(const std::vector<const FolderListing::Entry*>& entries) {
    std::vector<std::string> names;
    for (const FolderListing::Entry* e : entries) {
        names.push_back(e->Name);
    }
    return names;
}

TEST(FolderListing, ANameMeansItsExactSpellingElseItsFirstVariant) {
    const FolderListing listing = ListingOf({"readme", "m.qdm", "M.qdm", "M.QDM", "\xC9T\xC9"});
    const struct {
        const char* Name;
        const char* Means; // null: nothing
        std::vector<std::string> Variants;
    } cases[] = {
        {"m.qdm", "m.qdm", {"m.qdm", "M.QDM", "M.qdm"}},
        {"M.qdm", "M.qdm", {"M.qdm", "M.QDM", "m.qdm"}},
        {"m.QDM", "M.QDM", {"M.QDM", "M.qdm", "m.qdm"}},
        {"README", "readme", {"readme"}},
        // Only ASCII letters fold; a name of another length is no variant.
        {"\xE9t\xE9", nullptr, {}},
        {"m.qd", nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const FolderListing::Entry* e = listing.Find(c.Name);
        if (c.Means == nullptr) {
            EXPECT_EQ(e, nullptr);
        } else {
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->Name, c.Means);
        }
        EXPECT_EQ(NamesOf(listing.VariantsOf(c.Name)), c.Variants);
    }
    EXPECT_EQ(FolderListing().Find("x"), nullptr);
    EXPECT_TRUE(FolderListing().VariantsOf("x").empty());
}

TEST(FolderListing, AddingAnExactSpellingUpdatesItsEntryWhichStaysInPlace) {
    FolderListing listing;
    FolderListing::Entry& first = listing.Add("Data", Kind::Unknown, true);
    // Enough names to grow the table several times over.
    for (int k = 0; k < 500; ++k) {
        listing.Add("file" + std::to_string(k), Kind::File, false);
    }
    EXPECT_EQ(&listing.Add("Data", Kind::Folder, false), &first);
    EXPECT_EQ(first.What, Kind::Folder);
    EXPECT_TRUE(first.Ours); // once the run's, always the run's
    // Another spelling is an entry of its own, and the first in byte order.
    EXPECT_NE(&listing.Add("DATA", Kind::File, false), &first);
    EXPECT_EQ(listing.Find("Data"), &first);
    EXPECT_EQ(listing.Find("data")->Name, "DATA");
    EXPECT_EQ(listing.Entries().size(), 502u);
    ASSERT_NE(listing.Find("FILE499"), nullptr);
    EXPECT_EQ(listing.Find("FILE499")->Name, "file499");
}

} // namespace
