#include "catalog/RecordArena.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Records of mixed sizes and alignments, texts among them, and requests
// larger than a block: each is aligned as asked, writable over its whole
// size without touching another (ASan sees any overlap as a fault of the
// checks below), and all of them go back at once.
TEST(RecordArena, AllocationsAreAlignedAndApart) {
    RecordArena arena;
    struct Piece {
        uint8_t* At;
        size_t Size;
        uint8_t Fill;
    };
    std::vector<Piece> pieces;
    const size_t sizes[] = {1, 7, 16, 40, 96, 300, 4095, 70000, 262144, 262145, 1 << 20};
    const size_t aligns[] = {1, 4, alignof(std::max_align_t)};
    uint8_t fill = 1;
    for (int round = 0; round < 40; ++round) {
        for (size_t size : sizes) {
            const size_t align = aligns[(pieces.size()) % 3];
            auto* at = static_cast<uint8_t*>(arena.Allocate(size, align));
            ASSERT_NE(at, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(at) % align, 0u) << size;
            std::memset(at, fill, size);
            pieces.push_back({at, size, fill});
            fill = static_cast<uint8_t>(fill % 250 + 1);
        }
    }
    for (const Piece& piece : pieces) {
        for (size_t i : {size_t{0}, piece.Size / 2, piece.Size - 1}) {
            ASSERT_EQ(piece.At[i], piece.Fill) << piece.Size;
        }
    }
    EXPECT_GT(arena.BytesHeld(), 0u);
    arena.Release();
    EXPECT_EQ(arena.BytesHeld(), 0u);
    // The arena is usable again after its release.
    EXPECT_NE(arena.Allocate(10), nullptr);
}

// Packed records lie side by side, each below the one before, while other
// allocations fill the same block from below; a block that runs out starts a
// new one for either kind.
TEST(RecordArena, PackedRecordsLieSideBySide) {
    struct Record {
        uint64_t Words[12];
    };
    RecordArena arena;
    std::vector<Record*> records;
    std::vector<uint8_t*> texts;
    for (int i = 0; i < 3000; ++i) {
        records.push_back(arena.NewPacked<Record>());
        texts.push_back(static_cast<uint8_t*>(arena.Allocate(70, 1)));
        ASSERT_NE(records.back(), nullptr);
        ASSERT_NE(texts.back(), nullptr);
        std::memset(records.back(), 0xA5, sizeof(Record));
        std::memset(texts.back(), i & 0xFF, 70);
    }
    size_t adjacent = 0;
    for (size_t i = 1; i < records.size(); ++i) {
        adjacent += records[i] + 1 == records[i - 1] ? 1 : 0;
    }
    // Only where a block was full does a record start elsewhere.
    EXPECT_GT(adjacent, records.size() - 5);
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(texts[i][69], static_cast<uint8_t>(i & 0xFF));
        ASSERT_EQ(records[i]->Words[11], 0xA5A5A5A5A5A5A5A5u);
    }
}

// A small header copy moves into the arena; a large one stays in its block,
// which the arena deletes with its records (ASan tells a leak or a double
// delete).
TEST(RecordArena, KeepCopiesSmallBlocksAndAdoptsLargeOnes) {
    RecordArena arena;
    for (size_t size : {size_t{36}, size_t{4096}, size_t{4097}, size_t{1} << 20}) {
        auto* block = new uint8_t[size];
        for (size_t i = 0; i < size; ++i) {
            block[i] = static_cast<uint8_t>(i * 7);
        }
        uint8_t* kept = arena.Keep(block, size);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept == block, size > 4096) << size;
        for (size_t i = 0; i < size; i += 997) {
            ASSERT_EQ(kept[i], static_cast<uint8_t>(i * 7)) << size;
        }
    }
    EXPECT_EQ(arena.Keep(nullptr, 10), nullptr);
}

} // namespace
