// The tool against its twin with the fast paths turned off
// (Olvex_campaign_plain: no shared blocks, no gathered writes, the run-time's
// stream buffers) on the same campaign: the same lines and the same package
// outside the seal fields, both right by the tests' own model; and the same
// on a loop-mounted XFS that shares blocks, when the tests run as root.
#include "e2e/GameFolder.h"
#include "e2e/PackageCheck.h"
#include "support/ChunkBytes.h"
#include "support/RootTests.h"
#include "support/ScratchMount.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace e2e {
namespace {

// Bytes that depend on their offset and a seed.
std::string Bytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = static_cast<char>(x);
    }
    return bytes;
}

std::string Sound(size_t samples, uint32_t seed) {
    std::string fmt("\x01\x00\x01\x00\x22\x56\x00\x00\x44\xAC\x00\x00\x02\x00\x10\x00", 16);
    return testsupport::Wave(testsupport::RiffChunk("fmt ", fmt) +
                             testsupport::RiffChunk("data", Bytes(2 * samples, seed)));
}

// Pieces of every kind that the copies treat differently: a settings file of
// whole blocks, chunks of whole blocks and of odd lengths, files just below
// and at the size that is shared, many small sounds with header copies, a
// sprite and an empty file.
void WriteCampaign(const GameFolder& game) {
    static const std::vector<std::pair<std::string, std::string>> files = [] {
        std::vector<std::pair<std::string, std::string>> made = {
            {"Data/CampaignData/Tide.ini", Bytes(4096, 1)},
            {"Maps/Tide/Big Map.qdm", Bytes(1500 * 4096, 2)},
            {"Cinematics/Tide/intro.bik", Bytes(5000000 + 4097, 3)},
            {"Cinematics/Tide/ship.qdr",
             testsupport::Sprite(testsupport::IffChunk("HEDR", Bytes(40, 4)) +
                                 testsupport::IffChunk("BODY", Bytes(70000, 5)))},
            {"Audio/Tide/near.dat", Bytes(65535, 6)},
            {"Audio/Tide/at.dat", Bytes(65536, 7)},
            {"Audio/Tide/empty.dat", ""},
        };
        // Sounds of whole blocks (44 bytes of chunk headers and 2 bytes a
        // sample) keep the files behind them on block boundaries; a few of
        // odd lengths move them off.
        for (uint32_t n = 0; n < 40; ++n) {
            const size_t samples = n % 8 == 7 ? 100 + 37 * n : 2048 * (1 + n % 3) - 22;
            made.push_back(
                {"Voice/Tide/Lines/line" + std::to_string(n) + ".wav", Sound(samples, n)});
        }
        return made;
    }();
    for (const auto& [path, bytes] : files) {
        game.Write(path, bytes);
    }
}

std::string OutsideSeal(std::string package) {
    for (size_t n = 4; n < 36 && n < package.size(); ++n) {
        if (n < 8 || n >= 16) {
            package[n] = '\0';
        }
    }
    return package;
}

struct Build {
    std::vector<std::string> Lines; // after the usage text
    std::string Package;            // seal fields zeroed
};

// Builds the campaign with the tool, or with its plain twin, in a new game
// folder; the package must be right by the model.
Build BuildCampaign(bool plain) {
    GameFolder game;
    WriteCampaign(game);
    const std::vector<std::string> args = {"Td", "1.0", "Tide"};
    RunResult run;
    if (plain) {
        std::vector<std::string> argv = {OLVEX_PLAIN_TOOL};
        argv.insert(argv.end(), args.begin(), args.end());
        run = testsupport::RunProgram(argv, game.Path());
    } else {
        run = game.Run(args);
    }
    EXPECT_EQ(run.Status, 0) << run.Output;
    const std::string package = game.Read("Tide.QDX");
    EXPECT_EQ(CheckPackage(package, CampaignFromFolder(game.Path(), "Tide", "Td", 1000000)),
              std::vector<std::string>{})
        << (plain ? "plain path" : "fast paths");
    EXPECT_EQ(game.Entries(), (std::vector<std::string>{"Audio", "Cinematics", "Data", "Maps",
                                                        "Tide.QDX", "Voice"}));
    return {AfterUsage(run), OutsideSeal(package)};
}

void ExpectSame(const Build& a, const Build& b) {
    EXPECT_EQ(a.Lines, b.Lines);
    ASSERT_EQ(a.Package.size(), b.Package.size());
    EXPECT_TRUE(a.Package == b.Package) << "the packages differ outside the seal fields";
}

TEST(FastPaths, SamePackageAsThePlainPath) {
    const Build plain = BuildCampaign(true);
    ExpectSame(BuildCampaign(false), plain);
}

// Whether some file large enough to be shared starts on a 4096-byte boundary
// of the staging file, where its blocks can be shared.
bool SomeFileCanBeShared() {
    GameFolder game;
    WriteCampaign(game);
    std::vector<PackedFile> files = CampaignFromFolder(game.Path(), "Tide", "Td", 1000000).Files;
    std::stable_sort(files.begin(), files.end(), [](const PackedFile& a, const PackedFile& b) {
        return NameHashOf(a.Name) < NameHashOf(b.Name);
    });
    uint64_t offset = 0;
    bool found = false;
    for (const PackedFile& file : files) {
        found = found || (offset % 4096 == 0 && file.Bytes.size() >= 65536);
        offset += file.Bytes.size();
    }
    return found;
}

TEST(FastPaths, SamePackageWhereBlocksAreShared) {
    ASSERT_TRUE(SomeFileCanBeShared()) << "the campaign leaves nothing to share";
    const Build plain = BuildCampaign(true);
    testsupport::ScratchMount mount;
    if (!mount.Ready()) {
        OLVEX_SKIP_OR_FAIL(mount.WhyNot());
    }
    testsupport::TempRootAt root(mount.Path());
    ExpectSame(BuildCampaign(false), plain);
    ExpectSame(BuildCampaign(true), plain);
}

} // namespace
} // namespace e2e
