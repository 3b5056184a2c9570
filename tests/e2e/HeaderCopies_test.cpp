// Header copies of sound and sprite files, as a whole build makes them: the
// sprite messages on the console, the copies in the package, and the end of
// the run at a sound file that cannot be opened.
#include "e2e/GameFolder.h"
#include "support/ChunkBytes.h"
#include "support/ExitStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace e2e {
namespace {

const std::vector<std::string> kEcho = {"Campaign Name is: Harbor Revolt",
                                        "Two-character identifier is: HR", "Version number is: 1.2",
                                        " ", "Building campaign file"};

using testsupport::ExitCode;
using testsupport::IffChunk;
using testsupport::Little;
using testsupport::ReadTestData;
using testsupport::Sprite;

size_t Occurrences(const std::string& haystack, const std::string& needle) {
    size_t count = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

TEST(HeaderCopies, SpriteLinesAndCopiesInThePackage) {
    GameFolder game;
    game.Write("Data/CampaignData/Harbor Revolt.ini", "[campaign]\n");
    const std::string pcm = ReadTestData("sounds/pcm16.wav");
    const std::string extensible = ReadTestData("sounds/pcm24_6ch.wav");
    ASSERT_FALSE(pcm.empty());
    ASSERT_FALSE(extensible.empty());
    game.Write("Audio/Harbor Revolt/theme.wav", pcm);
    game.Write("Audio/Harbor Revolt/Music/six.Wav", extensible);
    game.Write("Audio/Harbor Revolt/noise.wav", "not a sound file at all");
    const std::string sprite =
        Sprite(IffChunk("HEDR", std::string(40, 'h')) + IffChunk("BODY", "body"));
    game.Write("Audio/Harbor Revolt/good.qdr", sprite);
    game.Write("Audio/Harbor Revolt/bad.qdr", "no form here");
    game.Write("Audio/Harbor Revolt/Fx/nohedr.qdr", Sprite(IffChunk("BODY", "body")));

    RunResult run = game.Run({"HR", "1.2", "Harbor", "Revolt"});
    EXPECT_EQ(run.Status, 0) << run.Output;
    std::vector<std::string> rest = AfterUsage(run);
    ASSERT_GE(rest.size(), kEcho.size()) << run.Output;
    EXPECT_EQ(std::vector<std::string>(rest.begin(), rest.begin() + 5), kEcho);

    // The scan prints the sprite lines (in the platform's folder order) and
    // nothing for the sound files; the staging lines follow.
    std::vector<std::string> scanLines;
    for (auto line = rest.begin() + 5;
         line != rest.end() && line->rfind("Adding '", 0) != 0 && *line != " "; ++line) {
        scanLines.push_back(*line);
    }
    std::sort(scanLines.begin(), scanLines.end());
    EXPECT_EQ(scanLines, (std::vector<std::string>{
                             "Sprite AUDIO\\HARBOR REVOLT\\BAD.QDR invalid.",
                             "Sprite AUDIO\\HARBOR REVOLT\\FX\\NOHEDR.QDR missing HEDR chunk.",
                         }))
        << run.Output;

    // The copies are in the package's header blob: the sound copy appears
    // nowhere else, the sprite copy also starts the sprite's own data.
    std::string package = game.Read("Harbor Revolt.QDX");
    ASSERT_FALSE(package.empty());
    const std::string soundCopy =
        "RIFF" + Little(36) + "WAVEfmt " + Little(16) + pcm.substr(20, 16);
    EXPECT_EQ(Occurrences(package, soundCopy), 1u);
    EXPECT_EQ(Occurrences(package, "RIFF" + Little(60) + "WAVEfmt "), 0u)
        << "a 40-byte format block makes no copy";
    EXPECT_EQ(Occurrences(package, sprite.substr(0, 60)), 2u);
}

TEST(HeaderCopies, UnopenableSoundEndsTheRunWithItsName) {
    if (UnderEmulator()) {
        GTEST_SKIP() << "a file that exists but cannot be opened is made with POSIX permissions "
                        "or a dangling link, which the emulator does not present the same way";
    }
    GameFolder game;
    game.Write("Data/CampaignData/Harbor Revolt.ini", "[campaign]\n");
    game.Write("Voice/Harbor Revolt/ok.wav", ReadTestData("sounds/ulaw.wav"));
    const std::filesystem::path locked = game.Path() / "Voice/Harbor Revolt/locked.wav";
    game.Write("Voice/Harbor Revolt/locked.wav", ReadTestData("sounds/ulaw.wav"));
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    if (std::ifstream(locked).is_open()) {
        // Permissions do not stop the superuser; a link to nothing does.
        std::filesystem::remove(locked);
        std::filesystem::create_symlink(game.Path() / "nowhere.wav", locked);
    }

    testsupport::RunOptions options;
    options.Errors = testsupport::RunOptions::ErrorOutput::Pipe;
    RunResult run = testsupport::RunProgram(ToolCommand({"HR", "1.2", "Harbor", "Revolt"}),
                                            game.Path(), options);
    EXPECT_EQ(run.Status, ExitCode(999));
    // Standard output as it was; the file and what to do on standard error.
    EXPECT_EQ(AfterUsage(run), kEcho) << run.Output;
    EXPECT_EQ(run.Error, "Olvex_campaign: Voice/Harbor Revolt/locked.wav cannot be opened for its "
                         "header copy: make it a file that you may read, or move it out of the "
                         "campaign's folders, then build again.\n");
    // The run's files are gone.
    EXPECT_EQ(game.Entries(), (std::vector<std::string>{"Data", "Voice"}));
}

} // namespace
} // namespace e2e
