#include "catalog/CatalogRecords.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FileNode, PathsAreEmptyUntilSetAndKeepTheirTexts) {
    RecordArena arena;
    FileNode* node = arena.New<FileNode>();
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->Path, "");
    EXPECT_STREQ(node->Name, "");
    EXPECT_STREQ(node->FoundPath, "");

    ASSERT_TRUE(node->SetPaths(arena, "AUDIO\\A.WAV", "AUDIO\\A.WAV", "Audio/a.wav"));
    EXPECT_STREQ(node->Path, "AUDIO\\A.WAV");
    EXPECT_EQ(node->Name, node->Path) << "equal texts are stored once";
    EXPECT_STREQ(node->FoundPath, "Audio/a.wav");

    // Set again, from the node's own texts: the new block is made before the
    // old texts are read.
    const std::string longName(200, 'N');
    ASSERT_TRUE(node->SetPaths(arena, node->FoundPath, longName.c_str(), node->Path));
    EXPECT_STREQ(node->Path, "Audio/a.wav");
    EXPECT_EQ(std::string(node->Name), longName);
    EXPECT_STREQ(node->FoundPath, "AUDIO\\A.WAV");
}

} // namespace
