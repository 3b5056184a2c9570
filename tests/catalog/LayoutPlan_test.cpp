/*
 * Checks the arithmetic that sizes a package before it is written, and the search for a file too
 * long for it. Catalog turns short PlanFile rows into linked FileNodes, Head gives the start of
 * the list, and the results are compared with figures worked out by hand. The nodes live in the
 * vector that Catalog returns, so it must outlive the plan call and any node pointer.
 */
#include "catalog/LayoutPlan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct PlanFile {
    int64_t SourceLen;
    // The 32-bit length as stored, which wraps: a SourceLen of 2^32 + 1 stands beside a Len of 1.
    int32_t Len;
    int32_t HeaderLen; // 0: no header copy
};

// A catalog of the given files, linked in order; only the fields that the
// plan reads are set.
std::vector<FileNode> Catalog(const std::vector<PlanFile>& files) {
    // One byte shared by all nodes, whatever their HeaderLen, so nothing may read through Header.
    static uint8_t copy[1];
    // Sized at once because Next points into the vector; growing it later would leave those links
    // dangling.
    std::vector<FileNode> nodes(files.size());
    for (size_t n = 0; n < files.size(); ++n) {
        nodes[n].SourceLen = files[n].SourceLen;
        nodes[n].Len = files[n].Len;
        if (files[n].HeaderLen > 0) {
            nodes[n].Header = copy;
            nodes[n].HeaderLen = files[n].HeaderLen;
        }
        nodes[n].Next = n + 1 < files.size() ? &nodes[n + 1] : nullptr;
    }
    return nodes;
}

const FileNode* Head(const std::vector<FileNode>& nodes) {
    // data() of an empty vector need not be null, and the list's end is a null pointer.
    return nodes.empty() ? nullptr : nodes.data();
}

TEST(LayoutPlan, SizesOfTheTablesAndTheDataArea) {
    const int64_t largest = (int64_t{1} << 31) - 1;
    const int32_t largest32 = static_cast<int32_t>(largest);
    struct Case {
        const char* What;
        std::vector<PlanFile> Files;
        LayoutPlan Plan; // Files, Chunks, Packets, BlobSize, TablesEnd, DataBase, DataLength,
                         // PackageLength, FileBytes, PeakDisk
    };
    // The figures follow from 116 bytes of tables, 104 more per file, 28 per chunk and the header
    // copies. DataBase is that sum rounded up to 2048, and each chunk is rounded up by itself:
    // 5000001 bytes make 5001216 + 2048 = 5003264. PeakDisk is PackageLength + DataLength +
    // BlobSize, such as 4096 + 2048 + 1800 = 7944. The largest package is 2^32 - 2048.
    const Case cases[] = {
        {"no file", {}, {0, 0, 0, 0, 116, 2048, 0, 2048, 0, 2048}},
        {"one byte", {{1, 1, 0}}, {1, 1, 1, 0, 248, 2048, 2048, 4096, 1, 6144}},
        {"an empty file has no chunk", {{0, 0, 0}}, {1, 0, 0, 0, 220, 2048, 0, 2048, 0, 2048}},
        {"a file that could not be measured",
         {{-1, -1, 0}},
         {1, 0, 0, 0, 220, 2048, 0, 2048, 0, 2048}},
        {"exactly one chunk",
         {{5000000, 5000000, 0}},
         {1, 1, 1, 0, 248, 2048, 5001216, 5003264, 5000000, 10004480}},
        {"one byte over a chunk",
         {{5000001, 5000001, 0}},
         {1, 2, 2, 0, 276, 2048, 5003264, 5005312, 5000001, 10008576}},
        {"three chunks",
         {{12000000, 12000000, 0}},
         {1, 3, 3, 0, 304, 2048, 12003328, 12005376, 12000000, 24008704}},
        {"tables end on the alignment",
         {{10, 10, 1800}},
         {1, 1, 1, 1800, 2048, 2048, 2048, 4096, 10, 7944}},
        {"tables end one byte past it",
         {{10, 10, 1801}},
         {1, 1, 1, 1801, 2049, 4096, 2048, 6144, 10, 9993}},
        {"header copies add up",
         {{1, 1, 5}, {0, 0, 0}, {12000000, 12000000, 38}},
         {3, 4, 4, 43, 583, 2048, 12005376, 12007424, 12000001, 24012843}},
        // The measured length counts where the stored one has wrapped.
        {"a length beyond 32 bits",
         {{(int64_t{1} << 32) + 1, 1, 0}},
         {1, 859, 859, 0, 24272, 24576, 4296011776u, 4296036352u, 4294967297u, 8592048128u}},
        {"the largest package",
         {{largest, largest32, 0}, {2146413120, 2146413120, 0}},
         {2, 860, 860, 0, 24404, 24576, 4294940672u, 4294965248u, 4293896767, 8589905920u}},
        {"a package beyond 32 bits",
         {{largest, largest32, 0}, {largest, largest32, 0}},
         {2, 860, 860, 0, 24404, 24576, 4296011776u, 4296036352u, 4294967294, 8592048128u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<FileNode> nodes = Catalog(c.Files);
        LayoutPlan plan = PlanLayout(Head(nodes), 5000000, 2048);
        EXPECT_EQ(plan.Files, c.Plan.Files);
        EXPECT_EQ(plan.Chunks, c.Plan.Chunks);
        EXPECT_EQ(plan.Packets, c.Plan.Packets);
        EXPECT_EQ(plan.BlobSize, c.Plan.BlobSize);
        EXPECT_EQ(plan.TablesEnd, c.Plan.TablesEnd);
        EXPECT_EQ(plan.DataBase, c.Plan.DataBase);
        EXPECT_EQ(plan.DataLength, c.Plan.DataLength);
        EXPECT_EQ(plan.PackageLength, c.Plan.PackageLength);
        EXPECT_EQ(plan.FileBytes, c.Plan.FileBytes);
        EXPECT_EQ(plan.PeakDisk, c.Plan.PeakDisk);
    }
}

TEST(LayoutPlan, FirstOversizedFile) {
    const int64_t two31 = int64_t{1} << 31;
    struct Case {
        std::vector<PlanFile> Files;
        int Oversized; // index, or -1 for none
    };
    const Case cases[] = {
        {{{two31 - 1, static_cast<int32_t>(two31 - 1), 0}}, -1},
        {{{5, 5, 0}, {two31, INT32_MIN, 0}, {int64_t{3} << 31, INT32_MIN, 0}}, 1},
        {{{-1, -1, 0}}, -1},
        {{}, -1},
    };
    for (const Case& c : cases) {
        std::vector<FileNode> nodes = Catalog(c.Files);
        // Compares node addresses, so the second row must give its first oversized file, not the
        // later one, though both have the same wrapped Len.
        const FileNode* expected = c.Oversized < 0 ? nullptr : &nodes[c.Oversized];
        EXPECT_EQ(FirstOversizedFile(Head(nodes)), expected) << c.Files.size();
    }
}

} // namespace
