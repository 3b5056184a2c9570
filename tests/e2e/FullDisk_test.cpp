// A build on a disk that really fills up: a small tmpfs, sized so that the
// disk is full while the staging file, the layout file or the package is
// written. Each ends with the write-failure report naming that file and the
// free space left once the build's files are gone and the space that the
// build needs, status 873, and nothing but the game's own files; the lines
// before the report are those of a build that succeeds, up to where it
// stopped. Needs root, to mount.
#include "e2e/GameFolder.h"
#include "e2e/PackageCheck.h"
#include "support/ExitStatus.h"
#include "support/RootTests.h"
#include "support/ScratchMount.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace e2e {
namespace {

const char* const kPackage = "Harbor Revolt.QDX";
const std::vector<std::string> kArgs = {"HR", "1.2", "Harbor", "Revolt"};

constexpr uint64_t kPage = 4096;
constexpr uint64_t Pages(uint64_t bytes) {
    return (bytes + kPage - 1) / kPage * kPage;
}

// 200 files of 1000 bytes and one of 512 KiB. The small files are staged
// back to back but take 2048 bytes each in the layout file and the package,
// whose tables come on top: the package outgrows the staging file that is
// emptied before it is written, so each of the three files has a size of
// disk at which it is the one that fills it.
constexpr int kSmallFiles = 200;
constexpr uint64_t kSmallSize = 1000;
constexpr uint64_t kLargeSize = 512 * 1024;
constexpr uint64_t kStagedBytes = kSmallFiles * kSmallSize + kLargeSize;
constexpr uint64_t kLayoutBytes = kSmallFiles * 2048 + kLargeSize;

void WriteCampaign(const GameFolder& game) {
    game.Write("Data/CampaignData/Harbor Revolt.ini", "[campaign]");
    // Names of distinct hashes: among equal hashes the package's order is the
    // folder search's, which the model does not know.
    std::set<uint32_t> hashes;
    for (int n = 0, written = 0; written < kSmallFiles; ++n) {
        const std::string name = "LINE " + std::to_string(n) + ".DAT";
        if (hashes.insert(NameHashOf("VOICE\\HARBOR REVOLT\\" + name)).second) {
            game.Write("Voice/Harbor Revolt/" + name,
                       std::string(kSmallSize, static_cast<char>('a' + n % 26)));
            ++written;
        }
    }
    std::string large(kLargeSize, '\0');
    for (size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>(i * 7 + i / 4099);
    }
    game.Write("Cinematics/Harbor Revolt/intro.bik", large);
}

struct Disk {
    std::unique_ptr<testsupport::SmallTmpfs> Mount;
    std::unique_ptr<GameFolder> Game;
};

// A game folder with the campaign on a tmpfs of the given size. The tool
// runs with the test's own temporary folder: the emulator keeps files of its
// own there, which must not take the small disk's room.
void MakeDisk(uint64_t bytes, Disk& disk) {
    disk.Mount = std::make_unique<testsupport::SmallTmpfs>(bytes);
    if (!disk.Mount->Ready()) {
        return;
    }
    testsupport::TempRootAt root(disk.Mount->Path());
    disk.Game = std::make_unique<GameFolder>();
    WriteCampaign(*disk.Game);
}

TEST(FullDisk, EachFileOfTheBuildFillsTheDisk) {
    // A disk with room for everything: the package and its lines, by which
    // the failures' lines are checked, and the room that the campaign takes.
    Disk roomy;
    MakeDisk(16 << 20, roomy);
    if (!roomy.Mount->Ready()) {
        OLVEX_SKIP_OR_FAIL(roomy.Mount->WhyNot());
    }
    const uint64_t campaign = roomy.Mount->UsedBytes();
    const RunResult built = roomy.Game->Run(kArgs);
    ASSERT_EQ(built.Status, 0) << built.Output;
    Campaign model = CampaignFromFolder(roomy.Game->Path(), "Harbor Revolt", "HR", 1020000);
    const std::string package = roomy.Game->Read(kPackage);
    ASSERT_EQ(CheckPackage(package, model), std::vector<std::string>{});
    ASSERT_GT(package.size(), kLayoutBytes);

    // The disk in use while each file is written, in pages: the campaign,
    // the staging file, then with it the layout file and the package's first
    // page, then (the staging file emptied) the layout file and the package.
    const uint64_t staged = campaign + Pages(kStagedBytes);
    const uint64_t laidOut = staged + Pages(kLayoutBytes) + kPage;
    const uint64_t packaged = campaign + Pages(kLayoutBytes) + Pages(package.size());
    ASSERT_LT(laidOut + 16 * kPage, packaged) << "the package no longer fills the disk on its own";
    // What the build needs at its peak: the layout file, every file's packets
    // of 2048 bytes, beside the complete package.
    uint64_t layout = 0;
    for (const PackedFile& file : model.Files) {
        layout += (file.Bytes.size() + 2047) / 2048 * 2048;
    }
    const std::string needs = "The build needs " + std::to_string(layout + package.size()) +
                              " bytes free on the current drive.";
    struct FullCase {
        const char* File;
        uint64_t DiskSize; // midway between the room the file's write needs and less
    };
    const FullCase cases[] = {
        {"Olvex_campaign_temp_file.bin", campaign + Pages(kStagedBytes / 2)},
        {"Olvex_campaign_temp_file.tmp", staged + kPage + Pages(kLayoutBytes / 2)},
        {kPackage, (laidOut + packaged) / 2 / kPage * kPage},
    };
    for (const FullCase& c : cases) {
        SCOPED_TRACE(std::string("the disk fills while writing ") + c.File);
        Disk full;
        MakeDisk(c.DiskSize, full);
        ASSERT_TRUE(full.Mount->Ready()) << full.Mount->WhyNot();
        ASSERT_EQ(full.Mount->UsedBytes(), campaign);
        const RunResult run = full.Game->Run(kArgs);
        EXPECT_EQ(run.Status, testsupport::ExitCode(873));
        // Nothing but the campaign; the free space is what it was before.
        EXPECT_EQ(full.Game->Entries(), (std::vector<std::string>{"Cinematics", "Data", "Voice"}));
        EXPECT_EQ(full.Mount->UsedBytes(), campaign);
        ASSERT_GE(run.Lines.size(), 3u) << run.Output;
        const std::vector<std::string> report(run.Lines.end() - 3, run.Lines.end());
        EXPECT_EQ(report, (std::vector<std::string>{
                              std::string("Error writing to ") + c.File + ", check disc space.",
                              "Current drive has " + std::to_string(full.Mount->FreeBytes()) +
                                  " bytes available.",
                              needs}));
        // Every line before the report is the successful build's line.
        ASSERT_LT(run.Lines.size() - 3, built.Lines.size()) << run.Output;
        EXPECT_TRUE(std::equal(run.Lines.begin(), run.Lines.end() - 3, built.Lines.begin()))
            << run.Output;
    }
}

} // namespace
} // namespace e2e
