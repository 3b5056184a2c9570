// The treemap's layout: every byte drawn once, inside the canvas, without
// overlaps, in proportion, and a bounded count of boxes however many files
// the package holds; and the padding that the packets carry.
#include "qdx/inspect/ByteTree.h"
#include "qdx/inspect/Treemap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qdx::ByteTree;
using qdx::FileKind;
using qdx::TreemapBox;

// Bytes with padding of the leaves (files and groups), which together hold
// every byte of the tree once.
uint64_t LeafBytes(const std::vector<TreemapBox>& boxes) {
    uint64_t sum = 0;
    for (const TreemapBox& box : boxes) {
        // A Bytes box carries its file's or group's padding along with the data. Adding the
        // separate Padding boxes would count those bytes twice.
        if (box.What == TreemapBox::Part::Bytes) {
            sum += box.Data + box.Padding;
        }
    }
    return sum;
}

bool Inside(const TreemapBox& box, const qdx::TreemapShape& shape) {
    // Allows for rounding in the layout's floating-point sums, so a box that ends right on the
    // canvas edge still counts as inside.
    const double e = 1e-6;
    return box.X >= -e && box.Y >= -e && box.W >= 0 && box.H >= 0 &&
           box.X + box.W <= shape.Width + e && box.Y + box.H <= shape.Height + e;
}

// Two boxes overlap when their ranges cross on both axes. Neighbours that share an edge, or cross
// by less than the tolerance, do not count.
bool Overlap(const TreemapBox& a, const TreemapBox& b) {
    const double e = 1e-6;
    return a.X + e < b.X + b.W && b.X + e < a.X + a.W && a.Y + e < b.Y + b.H && b.Y + e < a.Y + a.H;
}

TEST(Treemap, FilesOfAFlatFolderTileTheCanvasInProportion) {
    ByteTree tree;
    // Pairs of data and padding. The padding is handed to the tree as given, so it need not match
    // any packet size. The total is 124096 bytes.
    const uint64_t sizes[][2] = {{60000, 0}, {30000, 2000}, {5000, 5000}, {20000, 48}, {1, 2047}};
    uint64_t total = 0;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        tree.AddFile({std::string("F").append(std::to_string(i)).append(".WAV")}, sizes[i][0], 0,
                     sizes[i][1], FileKind::Sounds);
        total += sizes[i][0] + sizes[i][1];
    }
    const qdx::TreemapShape shape;
    const std::vector<TreemapBox> boxes = qdx::LayOutTreemap(tree.Root(), shape);
    const double canvas = shape.Width * shape.Height;
    double area = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const TreemapBox& box = boxes[i];
        EXPECT_TRUE(Inside(box, shape));
        // A file's padding has a box of its own, so its Bytes box is measured by the data alone.
        // The first file should take 60000 / 124096 of the canvas, about 48 percent.
        const double expected =
            canvas *
            static_cast<double>(box.What == TreemapBox::Part::Padding ? box.Padding : box.Data) /
            static_cast<double>(total);
        EXPECT_NEAR(box.W * box.H, expected, 1e-6 * canvas) << box.Node->Path;
        area += box.W * box.H;
        for (size_t j = 0; j < i; ++j) {
            EXPECT_FALSE(Overlap(box, boxes[j])) << box.Node->Path << " " << boxes[j].Node->Path;
        }
    }
    // Boxes that stay inside, do not overlap and add up to the canvas area leave no gaps.
    EXPECT_NEAR(area, canvas, 1e-6 * canvas);
    // One box per file, and one more for each padding.
    EXPECT_EQ(boxes.size(), 9u);
}

TEST(Treemap, ManySmallFilesAreGroupedAndEveryByteIsDrawnOnce) {
    struct Case {
        const char* What;
        size_t Folders;
        size_t FilesPerFolder;
    };
    const Case cases[] = {
        {"100,000 sounds in 200 folders", 200, 500},
        {"20,000 sounds in one folder", 1, 20000},
        {"a few large and many small", 3, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ByteTree tree;
        uint64_t total = 0;
        for (size_t f = 0; f < c.Folders; ++f) {
            for (size_t i = 0; i < c.FilesPerFolder; ++i) {
                // Spreads the sizes over 250 to 650 bytes in a repeatable way. File 1 of folder 0
                // gets 250 + 68 = 318 bytes, and its padding of 1730 fills one 2048-byte packet.
                const uint64_t data = 250 + (f * 7919 + i * 104729) % 401;
                const uint64_t padding = qdx::PaddingOf(data, 5000000, 2048);
                tree.AddFile({"AUDIO", std::string("F").append(std::to_string(f)),
                              std::to_string(i).append(".WAV")},
                             data, 0, padding, FileKind::Sounds);
                total += data + padding;
            }
        }
        // Ten chunks of 5000000 bytes with 1216 bytes of padding each, so this file adds 50012160
        // bytes to the total.
        tree.AddFile({"MAPS", "BIG.QDM"}, 50000000, 0, qdx::PaddingOf(50000000, 5000000, 2048),
                     FileKind::Maps);
        total += 50000000 + qdx::PaddingOf(50000000, 5000000, 2048);
        const qdx::TreemapShape shape;
        const std::vector<TreemapBox> boxes = qdx::LayOutTreemap(tree.Root(), shape);
        // Small files may be merged into groups, but their data and padding must still be in the
        // sum.
        EXPECT_EQ(LeafBytes(boxes), total);
        // Each leaf is at least the smallest area that is drawn alone, so
        // the count is bounded by the canvas.
        size_t leaves = 0;
        for (const TreemapBox& box : boxes) {
            EXPECT_TRUE(Inside(box, shape));
            leaves += box.What == TreemapBox::Part::Bytes ? 1 : 0;
        }
        EXPECT_LE(leaves, static_cast<size_t>(shape.Width * shape.Height / shape.MinArea));
        // A second bound that does not rest on MinArea: 100,000 files must end up as fewer than
        // 10,000 leaves.
        EXPECT_LT(leaves, c.Folders * c.FilesPerFolder / 10);
        // The big map is drawn alone, and never hidden in a group.
        const auto map = std::find_if(boxes.begin(), boxes.end(), [](const TreemapBox& box) {
            return box.Node->Path == "MAPS\\BIG.QDM" && box.What == TreemapBox::Part::Bytes;
        });
        // The iterator is dereferenced next, so a missing map must end the test here.
        ASSERT_NE(map, boxes.end());
        EXPECT_EQ(map->Grouped, 0u);
        EXPECT_EQ(map->Kind, FileKind::Maps);
    }
}

// Each chunk is padded by itself. 5000001 bytes make a full chunk, padded by 1216 to 2442 packets,
// and a chunk of 1 byte padded by 2047, together 3263. An empty file needs no packet and so no
// padding.
TEST(Treemap, PaddingRoundsEachChunkUpToItsPacket) {
    const uint64_t cases[][2] = {
        {0, 0},
        {1, 2047},
        {2048, 0},
        {2049, 2047},
        {5000000, 1216},
        {5000001, 1216 + 2047},
        {10000000, 2 * 1216},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qdx::PaddingOf(c[0], 5000000, 2048), c[1]) << c[0];
    }
}

// Folder and ending decide together, in either case of letters. A .WAV is a voice under VOICE and
// a sound under AUDIO, while .DAT under AUDIO is neither. The name WAV without a dot has no ending
// and falls to Other.
TEST(Treemap, KindsByName) {
    const std::pair<const char*, FileKind> cases[] = {
        {"AUDIO\\X\\MUSIC\\THEME.WAV", FileKind::Sounds},
        {"VOICE\\X\\LINE.WAV", FileKind::Voices},
        {"voice\\x\\line.wav", FileKind::Voices},
        {"CINEMATICS\\X\\CAPTAIN.QDR", FileKind::Sprites},
        {"MAPS\\X\\01.QDM", FileKind::Maps},
        {"CINEMATICS\\X\\INTRO.BIK", FileKind::Cinematics},
        {"DATA\\CAMPAIGNDATA\\X.INI", FileKind::Settings},
        {"AUDIO\\X\\BANK.DAT", FileKind::Other},
        {"VOICE\\X\\WAV", FileKind::Other},
    };
    for (const auto& [name, kind] : cases) {
        EXPECT_EQ(qdx::KindOfName(name), kind) << name;
    }
}

} // namespace
