// Whole builds, checked byte by byte against the tests' own package model.
#include "e2e/GameFolder.h"
#include "e2e/PackageCheck.h"
#include "support/ChunkBytes.h"
#include "support/ExitStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace e2e {
namespace {

using testsupport::Big;
using testsupport::ExitCode;
using testsupport::Little;

// A sound with a chunk before its 16-byte format block.
std::string Sound() {
    // The explicit length is needed because the bytes contain zeros, at the first of which a plain
    // literal would end.
    std::string fmt("\x01\x00\x02\x00\x44\xAC\x00\x00\x10\xB1\x02\x00\x04\x00\x10\x00", 16);
    // The LIST chunk has an odd size, so SoundCopyOf finds the format block at 12 + 8 + 3 + 1 = 24
    // only if it skips the filler byte.
    std::string body = "WAVE" + std::string("LIST") + Little(3) + "abc" + '\0' + "fmt " +
                       Little(16) + fmt + "data" + Little(6) + "sounds";
    return "RIFF" + Little(static_cast<uint32_t>(body.size())) + body;
}

// A sprite whose HEDR chunk of 40 bytes comes first.
std::string Sprite() {
    std::string hedr(40, '\0');
    for (size_t n = 0; n < hedr.size(); ++n) {
        // Gives each byte its own value, 0xA0 to 0xC7, so a shifted copy can't pass as right.
        hedr[n] = static_cast<char>(0xA0 + n);
    }
    std::string body = "QDAR" + std::string("HEDR") + Big(40) + hedr + "BODY" + Big(4) + "pixl";
    return "FORM" + Big(static_cast<uint32_t>(body.size())) + body;
}

// Runs from the first match to the last line, and is empty when nothing matches.
std::vector<std::string> LinesFrom(const RunResult& run, const std::string& first) {
    auto at = std::find(run.Lines.begin(), run.Lines.end(), first);
    return {at, run.Lines.end()};
}

// Builds a campaign, checks the run's last lines, the folder it leaves and
// every byte of the package; returns the package.
std::string BuildAndCheck(const GameFolder& game, const std::string& name, const std::string& code,
                          const std::string& version, uint32_t versionNumber) {
    // Listed before the run, so that anything the build leaves besides the package shows up as a
    // difference.
    std::vector<std::string> before = game.Entries();
    std::vector<std::string> args = {code, version};
    for (size_t from = 0;;) {
        size_t space = name.find(' ', from);
        // Each word becomes its own argument: "Harbor Revolt" is passed as two. At the last word
        // space is npos, and substr then takes the rest.
        args.push_back(name.substr(from, space - from));
        if (space == std::string::npos) {
            break;
        }
        from = space + 1;
    }
    RunResult run = game.Run(args);
    EXPECT_EQ(run.Status, 0) << run.Output;
    const std::string packagePath = name + ".QDX";
    std::string package = game.Read(packagePath);
    // The comparison reaches to the end of the output, so a further line after the success message
    // fails too.
    EXPECT_EQ(LinesFrom(run, "Writing campaign file '" + packagePath + "'..."),
              (std::vector<std::string>{"Writing campaign file '" + packagePath + "'...",
                                        "Length of campaign file '" + packagePath +
                                            "' = " + std::to_string(package.size()) + ".",
                                        " ", "Olvex_campaign completed successfully."}))
        << run.Output;
    before.push_back(packagePath);
    std::sort(before.begin(), before.end());
    EXPECT_EQ(game.Entries(), before);

    // Read after the run, yet the package can't enter its own model, because .QDX is not among the
    // packed extensions.
    Campaign campaign = CampaignFromFolder(game.Path(), name, code, versionNumber);
    EXPECT_EQ(CheckPackage(package, campaign), std::vector<std::string>{});
    return package;
}

TEST(Package, ExampleCampaign) {
    GameFolder game;
    fs::copy(fs::path(OLVEX_EXAMPLES) / "game", game.Path(), fs::copy_options::recursive);
    std::string package = BuildAndCheck(game, "Harbor Revolt", "HR", "1.2.0.4", 1020004);
    EXPECT_EQ(package.size() % 2048, 0u);
}

struct HandMade {
    const char* What;
    std::vector<std::pair<std::string, std::string>> Files; // under the game folder
    std::vector<std::string> Packed;                        // names the package must hold
    size_t Length;                                          // 0: not fixed by the case
};

TEST(Package, HandMadeCampaigns) {
    const std::string n = "Tide";
    const std::string ini = "Data/CampaignData/Tide.ini";
    // One byte makes 4096: the tables end at 248 and are padded to 2048, then the single chunk is
    // padded to 2048 as well. An empty file has no chunk, which leaves 2048. The third case has a
    // second chunk of one byte, a file that needs no padding and a map of three chunks; it skips a
    // map in a subfolder, a .dat beside the maps and two extensions that are not packed.
    // broken.wav is packed all the same, only without a header copy.
    const HandMade cases[] = {
        {"settings file of one byte", {{ini, "x"}}, {"DATA\\CAMPAIGNDATA\\TIDE.INI"}, 4096},
        {"empty settings file", {{ini, ""}}, {"DATA\\CAMPAIGNDATA\\TIDE.INI"}, 2048},
        {"chunks, alignment and skipped files",
         {{ini, "[campaign]\r\n"},
          {"Audio/Tide/big.dat", std::string(5000001, 'b')},
          {"Voice/Tide/a.dat", std::string(4096, 'a')},
          {"Maps/Tide/Big Map.qdm", std::string(12000000, 'm')},
          {"Maps/Tide/Old/x.qdm", "old"},
          {"Maps/Tide/notes.dat", "not a map"},
          {"Audio/Tide/skip.qdw", "w"},
          {"Audio/Tide/readme.txt", "t"}},
         {"DATA\\CAMPAIGNDATA\\TIDE.INI", "AUDIO\\TIDE\\BIG.DAT", "VOICE\\TIDE\\A.DAT",
          "MAPS\\TIDE\\BIG MAP.QDM"},
         0},
        {"header copies",
         {{ini, "s"},
          {"Voice/Tide/Lines/Deep/hello.WAV", Sound()},
          {"Cinematics/Tide/ship.qdr", Sprite()},
          {"Cinematics/Tide/intro.bik", "BIKi-movie"},
          {"Audio/Tide/broken.wav", "not a riff file"}},
         {"DATA\\CAMPAIGNDATA\\TIDE.INI", "VOICE\\TIDE\\LINES\\DEEP\\HELLO.WAV",
          "CINEMATICS\\TIDE\\SHIP.QDR", "CINEMATICS\\TIDE\\INTRO.BIK", "AUDIO\\TIDE\\BROKEN.WAV"},
         0},
    };
    for (const HandMade& c : cases) {
        SCOPED_TRACE(c.What);
        GameFolder game;
        for (const auto& [path, bytes] : c.Files) {
            game.Write(path, bytes);
        }
        std::string package = BuildAndCheck(game, n, "Zq", "2.10.3", 2100300);
        if (c.Length != 0) {
            EXPECT_EQ(package.size(), c.Length);
        }
        // BuildAndCheck compares the tool with the model only, so a file missed by both would go
        // unnoticed. The written list of names catches that.
        Campaign model = CampaignFromFolder(game.Path(), n, "Zq", 2100300);
        std::vector<std::string> names;
        for (const PackedFile& f : model.Files) {
            names.push_back(f.Name);
        }
        std::vector<std::string> packed = c.Packed;
        // Both lists are sorted because the model's order depends on the directory listing.
        std::sort(names.begin(), names.end());
        std::sort(packed.begin(), packed.end());
        EXPECT_EQ(names, packed);
    }
}

// The expected header copies themselves, so that the model is not trusted blindly.
TEST(Package, HeaderCopyModel) {
    std::string sound = SoundCopyOf(Sound());
    EXPECT_EQ(sound.size(), 36u);
    // 36 is the copy's whole length, 20 + 16, and the final 16 is the size of the format block.
    EXPECT_EQ(sound.substr(0, 20), "RIFF" + Little(36) + "WAVEfmt " + Little(16));
    std::string sprite = SpriteCopyOf(Sprite());
    // 60 is 12 + 8 + 40, so the copy stops just before the BODY chunk.
    EXPECT_EQ(sprite, Sprite().substr(0, 60));
    // Fixed values, because the model and its sort order both rest on this function and would
    // change along with it.
    EXPECT_EQ(NameHashOf("AUDIO\\DEMO\\A.WAV"), 0x2F8B39E2u);
    EXPECT_EQ(NameHashOf("MAPS\\X.QDM"), 0xE1830812u);
}

// Lengths beyond the format end the build before anything is staged. Sparse
// files, so that no gigabytes are written.
TEST(Package, TooLargeForTheFormat) {
    struct Case {
        const char* What;
        std::vector<std::pair<std::string, uintmax_t>> Sizes;
        std::string Line;
    };
    // The shift is done in uintmax_t, since 2^31 doesn't fit a 32-bit int.
    const uintmax_t two31 = uintmax_t{1} << 31;
    // In the second case each file is one byte below the first case's size. Together they have
    // 2^32 - 2 bytes, so the tables and padding carry the package past 2^32.
    const Case cases[] = {
        {"a file of 2^31 bytes",
         {{"Cinematics/Tide/huge.bik", two31}},
         "CINEMATICS\\TIDE\\HUGE.BIK is too large for a campaign package."},
        {"a package over 4 GB",
         {{"Cinematics/Tide/one.bik", two31 - 1}, {"Cinematics/Tide/two.bik", two31 - 1}},
         "Tide.QDX is too large for a campaign package."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        GameFolder game;
        game.Write("Data/CampaignData/Tide.ini", "x");
        for (const auto& [path, size] : c.Sizes) {
            game.WriteSized(path, size);
        }
        RunResult run = game.Run({"Td", "1.0", "Tide"});
        EXPECT_EQ(run.Status, ExitCode(23)) << run.Output;
        // Stops the test here, because back() on an empty vector is undefined.
        ASSERT_FALSE(run.Lines.empty());
        EXPECT_EQ(run.Lines.back(), c.Line) << run.Output;
        // Only the folders made by the setup remain, with no package beside them.
        EXPECT_EQ(game.Entries(), (std::vector<std::string>{"Cinematics", "Data"}));
    }
}

} // namespace
} // namespace e2e
