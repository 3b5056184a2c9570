#include "builder/PackageBuilder.h"
#include "support/ExitStatus.h"
#include "support/PackageFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::FixtureFile;
using testsupport::LayOutFixture;
using testsupport::Pattern;
using testsupport::WordAt;

// Stores the value lowest byte first, so 0x0001000F becomes 0F 00 01 00. The bounds-checked at()
// throws if a word would run past the end of the expected package.
void PutWord(std::string& bytes, size_t offset, uint32_t value) {
    for (int n = 0; n < 4; ++n) {
        bytes.at(offset + n) = static_cast<char>(value >> (8 * n));
    }
}

// The whole package of a campaign with only its settings file, written out
// by hand: header, one file entry, tables, fill, data, fill.
TEST(LayoutWriter, SettingsFileAlone) {
    struct Case {
        std::string Content;
        size_t Length;
    };
    // One byte of data is filled up to a whole 2048-byte block, giving 4096; an empty file adds no
    // data at all, so the package ends at 2048.
    const Case cases[] = {{"x", 4096}, {"", 2048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Length);
        testsupport::TempFolder folder;
        PackageBuilder builder;
        const char* name = "DATA\\CAMPAIGNDATA\\HARBOR REVOLT.INI";
        std::string package =
            LayOutFixture(builder, {{"S.INI", c.Content, name, 0x12345678u, ""}}, "HR", 1020004);

        // An empty file has no chunk and no packet, so both tables are empty and start at the same
        // offset, 220.
        const uint32_t chunks = c.Content.empty() ? 0 : 1;
        std::string expected(c.Length, '\0');
        PutWord(expected, 0, 0x0001000F);
        PutWord(expected, 8, 0xFA7E843F);
        PutWord(expected, 12, 1020004);
        expected.replace(36, 2, "HR");
        PutWord(expected, 52, 116);
        PutWord(expected, 60, 116);
        PutWord(expected, 64, 1);
        PutWord(expected, 68, 220);
        PutWord(expected, 72, chunks);
        // The packet table follows the chunk entries: 220 + 20 = 240 with one chunk.
        PutWord(expected, 76, 220 + 20 * chunks);
        PutWord(expected, 80, chunks);
        expected.replace(116, std::strlen(name), name);
        // The name field takes 80 bytes of the file entry, so the first word after it is at 116 +
        // 80 = 196.
        PutWord(expected, 196, 0x12345678u);
        PutWord(expected, 200, static_cast<uint32_t>(c.Content.size()));
        PutWord(expected, 204, chunks);
        // The chunk entry starts at 220 with a word that stays 0, and the packet's start and end
        // follow at 240. The end is exclusive: one byte at 2048 ends at 2049.
        if (chunks == 1) {
            PutWord(expected, 224, 0); // FileStart
            PutWord(expected, 228, 1); // FileEnd
            PutWord(expected, 232, 1); // PktCnt
            PutWord(expected, 236, 0); // PktIdx
            PutWord(expected, 240, 2048);
            PutWord(expected, 244, 2049);
            expected[2048] = 'x';
        }
        EXPECT_EQ(package, expected);
        EXPECT_EQ(builder.PackageLength, c.Length);
        EXPECT_EQ(builder.Io.PackageFile, nullptr);
        EXPECT_EQ(builder.Io.LayoutFile, nullptr);
        EXPECT_EQ(builder.Io.HeaderCopyFile, nullptr);
        EXPECT_FALSE(folder.Exists(kHeaderCopyFileName));
    }
}

// Chunking, packet offsets, fill and the block copy of the data area. The
// data bytes are checked at every packet and every other byte of the data
// area must be fill.
TEST(LayoutWriter, ChunksPacketsAndFill) {
    // One chunk with its packet: the range it covers in the source file, then the range in the
    // package. Both ends are exclusive.
    struct Piece {
        uint32_t FileStart, FileEnd, PosStart, PosEnd;
    };
    struct Case {
        const char* What;
        std::vector<uint32_t> Sizes;
        std::vector<Piece> Pieces;
        uint32_t Length;
    };
    // Files are cut every 5000000 bytes, and each packet starts at the next multiple of 2048. In
    // the first case the first packet ends at 5002048, so the second starts at 5003264; the last
    // ends at 12004480 and is filled to 12005376. The last three cases have data areas of 499712,
    // 501760 and 1001472 bytes.
    const Case cases[] = {
        {"three chunks",
         {12000000},
         {{0, 5000000, 2048, 5002048},
          {5000000, 10000000, 5003264, 10003264},
          {10000000, 12000000, 10004480, 12004480}},
         12005376},
        {"exactly one chunk", {5000000}, {{0, 5000000, 2048, 5002048}}, 5003264},
        {"one byte over a chunk",
         {5000001},
         {{0, 5000000, 2048, 5002048}, {5000000, 5000001, 5003264, 5003265}},
         5005312},
        {"aligned chunk needs no fill",
         {4096, 1},
         {{0, 4096, 2048, 6144}, {0, 1, 6144, 6145}},
         8192},
        {"data area below one copy block", {499712}, {{0, 499712, 2048, 501760}}, 501760},
        {"one block and a part", {500000}, {{0, 500000, 2048, 502048}}, 503808},
        {"two blocks and a part", {1000001}, {{0, 1000001, 2048, 1002049}}, 1003520},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        testsupport::TempFolder folder;
        PackageBuilder builder;
        std::vector<FixtureFile> files;
        for (size_t n = 0; n < c.Sizes.size(); ++n) {
            char path[16];
            std::snprintf(path, sizeof path, "F%u.DAT", static_cast<unsigned>(n));
            files.push_back({path, Pattern(c.Sizes[n], static_cast<uint32_t>(n + 1)), "",
                             static_cast<uint32_t>(n), ""});
        }
        std::string package = LayOutFixture(builder, files);
        ASSERT_EQ(package.size(), c.Length);
        const uint32_t count = static_cast<uint32_t>(c.Pieces.size());
        const uint32_t fileCount = static_cast<uint32_t>(files.size());
        ASSERT_EQ(WordAt(package, 72), count);
        ASSERT_EQ(WordAt(package, 80), count);
        // For two files with one chunk each, the chunk table is at 116 + 208 = 324 and the packet
        // table at 364.
        const size_t chunkTable = 116 + 104 * fileCount;
        const size_t packetTable = chunkTable + 20 * count;
        EXPECT_EQ(WordAt(package, 68), chunkTable);
        EXPECT_EQ(WordAt(package, 76), packetTable);

        std::string data(package.begin() + 2048, package.end());
        // Starts as all zeros and receives each piece at its place, so whatever no piece covers is
        // expected to be fill.
        std::string fill(data.size(), '\0');
        uint32_t file = 0;
        uint32_t firstChunk = 0;
        for (uint32_t j = 0; j < count; ++j) {
            const Piece& p = c.Pieces[j];
            // A piece that starts at 0 again belongs to the next file, and its index is that
            // file's first chunk. This works because no file in the cases is empty; an empty one
            // would have no piece to count it by.
            if (j > 0 && p.FileStart == 0) {
                ++file;
                firstChunk = j;
            }
            SCOPED_TRACE(j);
            const size_t entry = chunkTable + 20 * j;
            EXPECT_EQ(WordAt(package, entry), 0u);
            EXPECT_EQ(WordAt(package, entry + 4), p.FileStart);
            EXPECT_EQ(WordAt(package, entry + 8), p.FileEnd);
            // Each chunk has exactly one packet, so the packet index equals the chunk index.
            EXPECT_EQ(WordAt(package, entry + 12), 1u);
            EXPECT_EQ(WordAt(package, entry + 16), j);
            EXPECT_EQ(WordAt(package, packetTable + 8 * j), p.PosStart);
            EXPECT_EQ(WordAt(package, packetTable + 8 * j + 4), p.PosEnd);
            EXPECT_EQ(WordAt(package, 116 + 104 * file + 92), firstChunk); // ChkIdx
            fill.replace(p.PosStart - 2048, p.PosEnd - p.PosStart,
                         files[file].Bytes.substr(p.FileStart, p.FileEnd - p.FileStart));
        }
        // Compared as a boolean, so a mismatch does not print megabytes of data.
        EXPECT_TRUE(data == fill) << "data area differs from the files' bytes and fill";
        EXPECT_EQ(package.substr(packetTable + 8 * count, 2048 - packetTable - 8 * count),
                  std::string(2048 - packetTable - 8 * count, '\0'));
    }
}

// Header copies go into the blob in catalog order; HeaderLen tells a copy at
// blob offset 0 from no copy at all. A 79-character name fills its field up
// to the last byte.
TEST(LayoutWriter, HeaderBlobAndNames) {
    testsupport::TempFolder folder;
    PackageBuilder builder;
    const std::string longName(79, 'N');
    std::string package = LayOutFixture(builder, {{"A.WAV", "aaaaaaaaaa", "", 1, "HDR-A"},
                                                  {"B.INI", "bbbbbbbbbb", longName, 2, ""},
                                                  {"C.QDR", "cccccccccc", "", 3, "CCCCCCC"}});
    // Comes to 116 + 312 + 60 + 24 = 512; the three packets' entries are the 24 bytes just before
    // it.
    const uint32_t blob = 116 + 3 * 104 + 3 * 20 + 3 * 8;
    EXPECT_EQ(WordAt(package, 96), blob);
    EXPECT_EQ(WordAt(package, 100), 12u);
    EXPECT_EQ(package.substr(blob, 12), "HDR-ACCCCCCC");
    EXPECT_EQ(package.substr(blob + 12, 2048 - blob - 12), std::string(2048 - blob - 12, '\0'));
    // Offset and length of each copy in the blob. The second file has none, so the third's copy
    // starts right after the first's five bytes.
    const std::array<std::array<uint32_t, 2>, 3> copies = {{{0, 5}, {0, 0}, {5, 7}}};
    for (size_t n = 0; n < 3; ++n) {
        EXPECT_EQ(WordAt(package, 116 + 104 * n + 96), copies[n][0]) << n;
        EXPECT_EQ(WordAt(package, 116 + 104 * n + 100), copies[n][1]) << n;
    }
    EXPECT_EQ(package.substr(116 + 104, 80), longName + '\0');
    // The packets follow in catalog order from the data-area base.
    EXPECT_EQ(WordAt(package, blob - 24), 2048u);
    // Ten bytes leave the rest of a block as fill, so the files start 2048 bytes apart.
    EXPECT_EQ(package.substr(2048, 10), "aaaaaaaaaa");
    EXPECT_EQ(package.substr(4096, 10), "bbbbbbbbbb");
    EXPECT_EQ(package.substr(6144, 10), "cccccccccc");
    EXPECT_EQ(package.size(), 8192u);
    EXPECT_FALSE(folder.Exists(kHeaderCopyFileName));
}

// A catalog described by measured lengths only; no file is read.
void CheckLimits(const std::vector<int64_t>& lengths) {
    // Runs in the death test's child. Equal lengths yield equal paths here.
    PackageBuilder builder;
    std::snprintf(builder.Io.PackagePath, sizeof builder.Io.PackagePath, "Big.QDX");
    for (int64_t len : lengths) {
        FileNode* node = builder.Records.New<FileNode>();
        char path[64];
        std::snprintf(path, sizeof path, "AUDIO\\BIG\\F%d.WAV", static_cast<int>(len % 1000));
        node->SetPaths(builder.Records, path, "", "");
        node->SourceLen = len;
        // Len cannot hold 2^31 or more, so only SourceLen keeps such a length intact.
        node->Len = static_cast<int32_t>(len);
        builder.AppendFileNode(node);
    }
    builder.CheckPackageLimits();
    std::exit(0);
}

TEST(LayoutWriterDeathTest, PackageLimits) {
    testsupport::TempFolder folder;
    const int64_t largestFile = (int64_t{1} << 31) - 1;
    // With these two files the package is exactly 4,294,965,248 bytes long.
    const int64_t fillsUp = 2146413120;
    struct Case {
        std::vector<int64_t> Lengths;
        int Status;
    };
    // A file of 2^31 - 1 bytes is still accepted. With fillsUp beside it there are 860 chunks,
    // whose tables end at 24404 and push the data to 24576; fillsUp's last chunk, 1413120 bytes,
    // is exactly 690 blocks. One more byte therefore costs a whole block and brings the package to
    // 2^32 bytes, which a 32-bit length cannot hold.
    const Case cases[] = {
        {{largestFile}, 0},
        {{int64_t{1} << 31}, kStatusTooLarge},
        {{5, int64_t{3} << 31}, kStatusTooLarge},
        {{largestFile, fillsUp}, 0},
        {{largestFile, fillsUp + 1}, kStatusTooLarge},
        {{largestFile, largestFile}, kStatusTooLarge},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(CheckLimits(c.Lengths),
                    testing::ExitedWithCode(testsupport::ExitCode(c.Status)), "")
            << c.Lengths.back();
    }
}

// A staging file that yields fewer bytes than its chunks cover ends the
// build instead of packing stale bytes.
TEST(LayoutWriterDeathTest, ShortStagingFileIsAReadError) {
    testsupport::TempFolder folder;
    EXPECT_EXIT(
        {
            PackageBuilder builder;
            testsupport::StageFixture(builder, {{"A.DAT", Pattern(10000, 1), "", 1, ""}});
            std::fflush(builder.Io.StagingFile);
            std::filesystem::resize_file(kStagingFileName, 9999);
            builder.WriteLayout();
            std::exit(0);
        },
        testing::ExitedWithCode(testsupport::ExitCode(kStatusReadError)), "");
    EXPECT_FALSE(folder.Exists(kPackageTempFileName));
    EXPECT_FALSE(folder.Exists(kLayoutFileName));
}

} // namespace
