// The fast paths of the byte moving (shared blocks, gathered writes, streams
// without buffers) against the plain path: the same package, and the same
// failures where the same bytes go missing.
#include "builder/PackageBuilder.h"
#include "platform/BlockCopy.h"
#include "support/ExitStatus.h"
#include "support/PackageFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include "support/RootTests.h"
#include "support/ScratchMount.h"

#include <unistd.h>
#endif

namespace {

using testsupport::FixtureFile;
using testsupport::Pattern;

// Turns the fast paths off for its life.
class PlainPaths {
  public:
    PlainPaths() { plat::SetFastPaths(false); }
    ~PlainPaths() { plat::SetFastPaths(true); }
};

// Chunks smaller than the build's own keep the test quick; they are still
// larger than the copies' blocks.
constexpr uint32_t kChunkSize = 300000;

// A campaign with every kind of piece the copies treat differently: chunks of
// whole blocks and of odd lengths, files just below and at the size that is
// shared, many small files with header copies, and an empty file.
std::vector<FixtureFile> Campaign() {
    std::vector<FixtureFile> files = {
        {"S.INI", Pattern(4096, 1), "DATA\\CAMPAIGNDATA\\S.INI", 0x10, ""},
        {"MAP.QDM", Pattern(200 * 4096, 2), "", 0x20, ""},
        {"ODD.BIK", Pattern(kChunkSize + 4097, 3), "", 0x30, ""},
        {"TAIL.BIK", Pattern(kChunkSize + 1, 4), "", 0x40, ""},
        {"EMPTY.DAT", "", "", 0x50, ""},
        {"NEAR.DAT", Pattern(65535, 5), "", 0x60, ""},
        {"AT.DAT", Pattern(65536, 6), "", 0x70, ""},
        {"BLOCK.DAT", Pattern(kChunkSize, 7), "", 0x80, ""},
    };
    for (uint32_t n = 0; n < 24; ++n) {
        char path[16];
        std::snprintf(path, sizeof path, "V%02u.WAV", static_cast<unsigned>(n));
        files.push_back({path, Pattern(250 + 17 * n, 100 + n), "", 0x100 + n,
                         n % 3 == 0 ? "" : Pattern(36 + n, 200 + n)});
    }
    return files;
}

// The sealed package of the campaign, built in a new temporary folder; with a
// file system path, the staging file's shared bytes before the layout pass.
std::string SealedPackage(uint64_t* stagedShared = nullptr) {
    testsupport::TempFolder folder;
    PackageBuilder builder;
    builder.ChunkSize = kChunkSize;
    testsupport::StageFixture(builder, Campaign());
    if (stagedShared != nullptr) {
#ifndef _WIN32
        *stagedShared = testsupport::SharedBytesOf(folder.Path() / kStagingFileName);
#endif
    }
    builder.WriteLayout();
    builder.SealPackage(1712345678u);
    std::fclose(builder.Io.StagingFile);
    builder.Io.StagingFile = nullptr;
    // Each temporary file is empty once its bytes have moved on.
    EXPECT_EQ(std::filesystem::file_size(kStagingFileName), 0u);
    EXPECT_EQ(std::filesystem::file_size(kLayoutFileName), 0u);
    return testsupport::ReadWhole(kPackageTempFileName);
}

// With the same clock even the seal fields agree, so the packages are
// compared whole.
TEST(FastPaths, SamePackageAsThePlainPath) {
    std::string plain;
    {
        PlainPaths off;
        plain = SealedPackage();
    }
    const std::string fast = SealedPackage();
    ASSERT_EQ(fast.size(), plain.size());
    EXPECT_TRUE(fast == plain) << "the fast paths' package differs from the plain path's";
    EXPECT_EQ(testsupport::WordAt(fast, 20), fast.size());
}

#ifndef _WIN32
TEST(FastPaths, SamePackageWithSharedBlocks) {
    std::string plain;
    {
        PlainPaths off;
        plain = SealedPackage();
    }
    testsupport::ScratchMount mount;
    if (!mount.Ready()) {
        OLVEX_SKIP_OR_FAIL(mount.WhyNot());
    }
    testsupport::TempRootAt root(mount.Path());
    uint64_t shared = 0;
    const std::string fast = SealedPackage(&shared);
    // The settings file comes first and fills whole blocks, so the map
    // behind it starts on a block boundary of the staging file.
    EXPECT_GT(shared, 0u);
    EXPECT_TRUE(fast == plain) << "the package with shared blocks differs from the plain path's";
    PlainPaths off;
    EXPECT_TRUE(SealedPackage() == plain) << "the plain path differs on a file system that shares";
}
#endif

// A source file that yields fewer bytes than catalogued is a read error of
// that file, whichever path would have moved its bytes. Everything happens in
// the death test's child, in the current folder, with the build's lines on
// standard error where the test reads them: a Windows child runs the test
// again from its start rather than from a copy of the parent.
void StageShrunkFile(bool fast, size_t catalogued, size_t left) {
    plat::SetFastPaths(fast);
    {
        std::FILE* file = std::fopen("BIG.INI", "wb");
        const std::string bytes = Pattern(catalogued, 9);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    PackageBuilder builder;
    builder.GetPatchedFileInfo("BIG.INI");
    std::filesystem::resize_file("BIG.INI", left);
    builder.Io.StagingFile = std::fopen(kStagingFileName, "wb+");
    builder.Io.NoteMade(BuildIO::kStaging);
    std::fflush(stdout);
    dup2(fileno(stderr), fileno(stdout));
    builder.StageFiles();
    std::exit(0);
}
void ShrunkFiles() {
    struct Case {
        size_t Catalogued, Left;
    };
    const Case cases[] = {{300000, 299999}, {300000, 0}, {10240000, 5000000}, {10, 9}};
    for (bool fast : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.Catalogued) + (fast ? " fast" : " plain"));
            testsupport::TempFolder folder;
            EXPECT_EXIT(StageShrunkFile(fast, c.Catalogued, c.Left),
                        testing::ExitedWithCode(testsupport::ExitCode(kStatusReadError)),
                        "Error reading BIG\\.INI\\.");
#ifndef _WIN32
            EXPECT_FALSE(folder.Exists(kStagingFileName));
#endif
        }
    }
}

TEST(FastPathsDeathTest, ShrunkSourceIsAReadError) {
    ShrunkFiles();
}

#ifndef _WIN32
TEST(FastPathsDeathTest, ShrunkSourceIsAReadErrorWhereBlocksAreShared) {
    testsupport::ScratchMount mount;
    if (!mount.Ready()) {
        OLVEX_SKIP_OR_FAIL(mount.WhyNot());
    }
    testsupport::TempRootAt root(mount.Path());
    ShrunkFiles();
}
#endif

} // namespace
