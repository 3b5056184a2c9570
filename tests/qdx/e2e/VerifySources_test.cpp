// verify against a game folder whose names or files are not what the
// packer's scan expects: names that are not UTF-8, case twins, special
// files, and a packed file whose header copy no longer fits its source.
#include "qdx/MiniPackage.h"
#include "qdx/e2e/QdxRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace qdxtest {
namespace {

size_t LinesStartingWith(const RunResult& run, const std::string& prefix) {
    return static_cast<size_t>(
        std::count_if(run.Lines.begin(), run.Lines.end(),
                      [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

HandMade Campaign() {
    return HandMade{"sounds",
                    {{"Data/CampaignData/Tide.ini", "[Tide]\n"},
                     {"Audio/Tide/Theme.wav", TestData("sounds/pcm16.wav")},
                     {"Audio/Tide/Th\xE9ma.wav", TestData("sounds/ulaw.wav")},
                     {"Maps/Tide/One.qdm", Noise(3000, 2)}}};
}

// The campaign without its Latin-1 name, written to "game" and packed; the
// package's path, or empty when the packer failed.
std::string PackWithoutLatin1(Scratch& s) {
    HandMade campaign = Campaign();
    campaign.Files.erase(campaign.Files.begin() + 2);
    WriteGame(s, "game", campaign);
    return s.Pack("game", "Zq", "2.10.3", "Tide");
}

TEST(VerifySources, AnUntouchedFolderWithLatin1NamesPasses) {
    if (UnderEmulator()) {
        GTEST_SKIP() << "names that are not UTF-8 are a Linux folder's";
    }
    Scratch s;
    WriteGame(s, "game", Campaign());
    const std::string package = s.Pack("game", "Zq", "2.10.3", "Tide");
    ASSERT_FALSE(package.empty());
    RunResult run = s.Qdx({"verify", package, "game"});
    EXPECT_EQ(run.Status, 0) << run.Output;
    EXPECT_EQ(run.Lines.size(), 1u) << run.Output;
}

TEST(VerifySources, FolderChangesAfterPackingAreNamed) {
    struct Case {
        const char* What;
        void (*Change)(const Scratch& s);
        std::string Line;   // the start of the line that tells it
        std::string Absent; // a start that no line may have
        bool NativeOnly;
    };
    const Case cases[] = {
        {"a case twin beside a packed file",
         [](const Scratch& s) { s.Write("game/Audio/Tide/theme.wav", "other bytes"); },
         "folder: AUDIO\\TIDE\\THEME.WAV: the game folder holds ", "differs: ", true},
        {"a named pipe in place of a packed file",
         [](const Scratch& s) {
             fs::remove(s / "game/Maps/Tide/One.qdm");
             ASSERT_EQ(::mkfifo((s / "game/Maps/Tide/One.qdm").c_str(), 0600), 0);
         },
         "no-source: MAPS\\TIDE\\ONE.QDM: its file in the game folder is not a regular file",
         "differs: ", true},
        {"a named pipe beside the campaign's files",
         [](const Scratch& s) {
             ASSERT_EQ(::mkfifo((s / "game/Audio/Tide/Late.wav").c_str(), 0600), 0);
         },
         "not-packed: AUDIO\\TIDE\\LATE.WAV", "differs: ", true},
        {"a sound whose format block changed after packing",
         [](const Scratch& s) {
             std::string sound = s.Read("game/Audio/Tide/Theme.wav");
             sound[22] ^= 1; // the channel count
             s.Write("game/Audio/Tide/Theme.wav", sound);
         },
         "differs: AUDIO\\TIDE\\THEME.WAV: as made from the game folder's file, its header copy "
         "differs at byte 22",
         "blob: ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.NativeOnly && UnderEmulator()) {
            continue; // a Windows folder holds neither twins nor pipes
        }
        Scratch s;
        const std::string package = PackWithoutLatin1(s);
        ASSERT_FALSE(package.empty());
        c.Change(s);
        RunResult run = s.Qdx({"verify", package, "game"});
        EXPECT_EQ(run.Status, 1) << run.Output << run.Error;
        EXPECT_EQ(LinesStartingWith(run, c.Line), 1u) << run.Output;
        EXPECT_EQ(LinesStartingWith(run, c.Absent), 0u) << run.Output;
    }
}

// A folder's files listed both before and after one of its sub-folders:
// each keeps its own folder's name.
TEST(VerifySources, FilesAroundASubFolderKeepTheirFolder) {
    Scratch s;
    WriteGame(s, "game",
              HandMade{"around a sub-folder",
                       {{"Data/CampaignData/Tide.ini", "[Tide]\n"},
                        {"Audio/Tide/Music/a.dat", "a"},
                        {"Audio/Tide/b.dat", "b"},
                        {"Audio/Tide/zz.dat", "zz"}}});
    const std::string package = s.Pack("game", "Zq", "2.10.3", "Tide");
    ASSERT_FALSE(package.empty());
    RunResult run = s.Qdx({"verify", package, "game"});
    EXPECT_EQ(run.Status, 0) << run.Output << run.Error;
    EXPECT_EQ(run.Lines.size(), 1u) << run.Output;
}

// Two folders of the campaign whose names differ only in letter case: the
// package's capitals do not tell which the packer took, so verify says so
// instead of comparing, and compares once it is told the name as typed.
TEST(VerifySources, CampaignFoldersInTwoSpellingsNeedTheNameAsTyped) {
    if (UnderEmulator()) {
        GTEST_SKIP() << "a Windows folder holds no case twins";
    }
    Scratch s;
    WriteGame(s, "game",
              HandMade{"two spellings",
                       {{"Data/CampaignData/Tide.ini", "[Tide]\n"},
                        {"Audio/Tide/a.dat", "a"},
                        {"Audio/tide/b.dat", "b"}}});
    const std::string package = s.Pack("game", "Zq", "2.10.3", "Tide");
    ASSERT_FALSE(package.empty());
    RunResult run = s.Qdx({"verify", package, "game"});
    EXPECT_EQ(run.Status, 1) << run.Output;
    EXPECT_EQ(LinesStartingWith(run, "folder: the game folder holds the campaign's places in more "
                                     "than one spelling of letter case (Audio/Tide, Audio/tide)"),
              1u)
        << run.Output;
    EXPECT_EQ(LinesStartingWith(run, "not-"), 0u) << run.Output;
    run = s.Qdx({"verify", package, "game", "--campaign", "Tide"});
    EXPECT_EQ(run.Status, 0) << run.Output;
}

// Links that lead back to a folder that holds them: the packer goes round
// until the path passes what the system can search (999 at Windows' path
// limit; 21 where Linux stops following links first) or meets another
// problem on the way. check and verify follow it as far and tell the link,
// with the packer's status.
TEST(VerifySources, LinksThatLeadBackEndLikeThePacker) {
    if (UnderEmulator()) {
        GTEST_SKIP() << "links of a Linux folder";
    }
    struct Case {
        const char* What;
        std::vector<std::pair<std::string, std::string>> Links; // name, target
    };
    const Case cases[] = {
        {"links to the folder and to its parent", {{"here", "."}, {"up", ".."}}},
        {"a link with a long name to the folder", {{"a-long-way-round", "."}}},
        {"a link to the root", {{"root", "/"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Scratch s;
        const std::string package = PackWithoutLatin1(s);
        ASSERT_FALSE(package.empty());
        for (const auto& [name, target] : c.Links) {
            fs::create_directory_symlink(target, s / ("game/Audio/Tide/" + name));
        }

        const RunResult check = s.Qdx({"check", "game", "Tide", "--json"});
        ASSERT_EQ(check.Status, 1) << check.Output << check.Error;
        const auto report = nlohmann::json::parse(check.Output);
        EXPECT_EQ(report["problems"][0]["kind"], "folder-loop") << check.Output;

        const RunResult verify = s.Qdx({"verify", package, "game"});
        EXPECT_EQ(verify.Status, 1) << verify.Output << verify.Error;
        EXPECT_EQ(LinesStartingWith(verify, "folder: Audio/Tide/"), c.Links.size())
            << verify.Output;
        EXPECT_EQ(LinesStartingWith(verify, "not-"), 0u) << verify.Output;

        // Last, as a failed build leaves no package behind.
        const RunResult packer = RunIn(s / "game", {CampaignExe(), "Zq", "2.10.3", "Tide"});
        EXPECT_EQ(packer.Status, report["packer_status"].get<int>() & 0xFF) << packer.Output;
        EXPECT_NE(packer.Status, 0);
    }
}

// More folders than verify holds open at once: the files of every folder are
// compared, whether opened through a held folder or by their paths, and
// large files too, past what a worker reads ahead and past their first
// chunk. Any number of workers tells the same lines.
TEST(VerifySources, EveryFolderOfAManyFolderCampaignIsCompared) {
    HandMade campaign{"sounds", {{"Data/CampaignData/Tide.ini", "[Tide]\n"}}};
    const std::string sound = TestData("sounds/pcm16.wav");
    constexpr int kFolders = 300;
    for (int k = 0; k < kFolders; ++k) {
        campaign.Files.push_back({"Audio/Tide/F" + std::to_string(k) + "/line.wav", sound});
    }
    campaign.Files.push_back({"Cinematics/Tide/Long.bik", Noise(6000000, 3)});
    campaign.Files.push_back({"Cinematics/Tide/Short.bik", Noise(300000, 4)});
    Scratch s;
    WriteGame(s, "game", campaign);
    const std::string package = s.Pack("game", "Zq", "2.10.3", "Tide");
    ASSERT_FALSE(package.empty());
    RunResult run = s.Qdx({"verify", package, "game"});
    EXPECT_EQ(run.Status, 0) << run.Output << run.Error;

    // The last byte of every tenth folder's sound, past its header copy.
    for (int k = 0; k < kFolders; k += 10) {
        const std::string path = "game/Audio/Tide/F" + std::to_string(k) + "/line.wav";
        std::string bytes = s.Read(path);
        bytes.back() ^= 1;
        s.Write(path, bytes);
    }
    for (const auto& [path, at] :
         {std::pair<std::string, size_t>{"Long.bik", 5500000}, {"Short.bik", 200000}}) {
        std::string bytes = s.Read("game/Cinematics/Tide/" + path);
        bytes[at] ^= 1;
        s.Write("game/Cinematics/Tide/" + path, bytes);
    }
    fs::remove(s / "game/Audio/Tide/F7/line.wav");
    run = s.Qdx({"verify", "--jobs", "1", package, "game"});
    EXPECT_EQ(run.Status, 1) << run.Output << run.Error;
    EXPECT_EQ(LinesStartingWith(run, "differs: AUDIO\\TIDE\\F"), size_t{kFolders / 10})
        << run.Output;
    EXPECT_EQ(LinesStartingWith(run, "differs: CINEMATICS\\TIDE\\LONG.BIK: it differs from "
                                     "the game folder's file at byte 5500000"),
              1u)
        << run.Output;
    EXPECT_EQ(LinesStartingWith(run, "differs: CINEMATICS\\TIDE\\SHORT.BIK: it differs from "
                                     "the game folder's file at byte 200000"),
              1u)
        << run.Output;
    EXPECT_EQ(LinesStartingWith(run, "no-source: AUDIO\\TIDE\\F7\\LINE.WAV: "), 1u) << run.Output;
    for (const char* jobs : {"4", ""}) {
        std::vector<std::string> args = {"verify", package, "game"};
        if (*jobs != '\0') {
            args.insert(args.begin() + 1, {"--jobs", jobs});
        }
        EXPECT_EQ(s.Qdx(args).Output, run.Output) << "--jobs " << jobs;
    }
}

} // namespace
// A folder that holds nothing of the campaign (another game folder, say) is
// told once, not once for each packed file.
TEST(VerifySources, AFolderWithoutTheCampaignIsToldOnce) {
    Scratch s;
    const std::string package = PackWithoutLatin1(s);
    ASSERT_FALSE(package.empty());
    fs::create_directory(s / "other");
    for (const bool json : {false, true}) {
        const RunResult run = json ? s.Qdx({"verify", "--json", package, "other"})
                                   : s.Qdx({"verify", package, "other"});
        EXPECT_EQ(run.Status, 1) << run.Output << run.Error;
        if (json) {
            const auto document = nlohmann::json::parse(run.Output);
            ASSERT_EQ(document["problems"].size(), 1u) << run.Output;
            EXPECT_EQ(document["problems"][0]["kind"], "folder");
        } else {
            EXPECT_EQ(LinesStartingWith(run, "folder: the game folder holds none of the "
                                             "campaign's files"),
                      1u)
                << run.Output;
            EXPECT_EQ(LinesStartingWith(run, "no-source:"), 0u) << run.Output;
        }
    }
}

} // namespace qdxtest
