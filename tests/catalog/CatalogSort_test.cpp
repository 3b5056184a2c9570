#include "catalog/CatalogSort.h"

#include "builder/PackageBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Fills a builder's catalog with records of the given hashes; each record's
// Name and Len tell its scan position. Packed records are made as the scan
// makes them, for SortCatalogInPlace.
void FillCatalog(PackageBuilder& builder, const std::vector<uint32_t>& hashes,
                 bool packed = false) {
    for (size_t i = 0; i < hashes.size(); ++i) {
        FileNode* node =
            packed ? builder.Records.NewPacked<FileNode>() : builder.Records.New<FileNode>();
        ASSERT_NE(node, nullptr);
        char name[32];
        std::snprintf(name, sizeof name, "F%zu", i);
        ASSERT_TRUE(node->SetPaths(builder.Records, name, name, ""));
        node->HashId = hashes[i];
        node->Len = static_cast<int32_t>(i);
        builder.AppendFileNode(node);
    }
}

// Sorts a builder's catalog and takes the new ends.
void Sort(PackageBuilder& builder) {
    CatalogEnds sorted = SortCatalog(builder.FileList);
    builder.FileList = sorted.Head;
    builder.FileListTail = sorted.Tail;
}

std::vector<std::string> Names(const PackageBuilder& builder) {
    std::vector<std::string> names;
    for (const FileNode* node = builder.FileList; node != nullptr; node = node->Next) {
        names.push_back(node->Name);
    }
    return names;
}

// The selection sort as written out: exchange all contents but the link.
void LiteralSelectionSort(FileNode* head) {
    for (FileNode* p = head; p != nullptr; p = p->Next) {
        FileNode* m = p;
        for (FileNode* r = p->Next; r != nullptr; r = r->Next) {
            if (r->HashId < m->HashId) {
                m = r;
            }
        }
        if (m != p) {
            std::swap(*p, *m);
            std::swap(p->Next, m->Next);
        }
    }
}

TEST(CatalogSort, EqualHashesFollowTheSelectionRule) {
    const std::pair<std::vector<uint32_t>, std::vector<std::string>> cases[] = {
        {{5, 5, 1}, {"F2", "F1", "F0"}},
        {{5, 5}, {"F0", "F1"}},
        {{}, {}},
        {{7}, {"F0"}},
        {{0xFFFFFFFFu, 0, 0x80000000u}, {"F1", "F2", "F0"}},
    };
    for (const auto& [hashes, expected] : cases) {
        PackageBuilder builder;
        FillCatalog(builder, hashes);
        Sort(builder);
        EXPECT_EQ(Names(builder), expected);
        if (expected.empty()) {
            EXPECT_EQ(builder.FileListTail, nullptr);
        } else {
            EXPECT_EQ(builder.FileListTail->Name, expected.back());
            EXPECT_EQ(builder.FileListTail->Next, nullptr);
        }
    }
}

TEST(CatalogSort, MatchesTheLiteralSelectionSortOnRandomCatalogs) {
    std::mt19937 gen(20240611);
    for (int round = 0; round < 300; ++round) {
        size_t n = std::uniform_int_distribution<size_t>(0, 200)(gen);
        // Few distinct values, so that runs of equal hashes are long.
        uint32_t spread = round % 3 == 0 ? 0xFFFFFFFFu : (round % 3 == 1 ? 3u : 20u);
        std::uniform_int_distribution<uint32_t> hash(0, spread);
        std::vector<uint32_t> hashes(n);
        for (uint32_t& h : hashes) {
            h = round % 3 == 0 ? hash(gen) : 0xFFFFFFF0u + hash(gen);
        }
        PackageBuilder fast;
        PackageBuilder literal;
        PackageBuilder inPlace;
        FillCatalog(fast, hashes);
        FillCatalog(literal, hashes);
        FillCatalog(inPlace, hashes, true);
        Sort(fast);
        LiteralSelectionSort(literal.FileList);
        CatalogEnds sorted = SortCatalogInPlace(inPlace.FileList);
        inPlace.FileList = sorted.Head;
        ASSERT_EQ(Names(fast), Names(literal)) << "round " << round;
        ASSERT_EQ(Names(inPlace), Names(literal)) << "round " << round;
        // Whole records moved, and they now lie in catalog order side by side.
        for (const FileNode* node = sorted.Head; node != nullptr; node = node->Next) {
            EXPECT_EQ(std::to_string(node->Len), node->Name + 1); // "F" and the number
            if (node->Next != nullptr) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(node->Next) -
                              reinterpret_cast<uintptr_t>(node),
                          sizeof(FileNode));
            } else {
                EXPECT_EQ(node, sorted.Tail);
            }
        }
        size_t count = 0;
        for (const FileNode* node = fast.FileList; node != nullptr; node = node->Next) {
            ++count;
            if (node->Next == nullptr) {
                EXPECT_EQ(node, fast.FileListTail);
            }
        }
        EXPECT_EQ(count, n);
    }
}

TEST(CatalogSort, SameNameWithinARunOfEqualHashesIsFound) {
    PackageBuilder builder;
    FillCatalog(builder, {1, 9, 9, 9, 12});
    // Three records of one hash; the first and the last share a name.
    FileNode* first = builder.FileList->Next;
    FileNode* last = first->Next->Next;
    ASSERT_TRUE(first->SetPaths(builder.Records, first->Path, "AUDIO\\X\\A.WAV", ""));
    ASSERT_TRUE(last->SetPaths(builder.Records, last->Path, "AUDIO\\X\\A.WAV", ""));
    std::optional<CaseDuplicate> twins = FindCaseDuplicate(builder.FileList);
    ASSERT_TRUE(twins.has_value());
    EXPECT_EQ(twins->First, first);
    EXPECT_EQ(twins->Second, last);

    // Equal hashes with different names pass.
    ASSERT_TRUE(last->SetPaths(builder.Records, last->Path, "AUDIO\\X\\B.WAV", ""));
    EXPECT_FALSE(FindCaseDuplicate(builder.FileList).has_value());
}

} // namespace
