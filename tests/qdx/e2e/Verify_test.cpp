// verify on packages that the real packer makes: clean ones pass with and
// without their game folder, each kind of damage is reported by name, and
// the memory used does not grow with the package.
#include "qdx/MiniPackage.h"
#include "qdx/e2e/QdxRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qdxtest {
namespace {

bool HasLineStartingWith(const RunResult& run, const std::string& prefix) {
    for (const std::string& line : run.Lines) {
        // A search that starts backwards from position 0 can match nowhere else, so this tests the
        // start of the line without scanning the rest.
        if (line.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// Runs verify twice, without and then with the game folder. Both runs must exit with 0, print
// exactly one line and leave the error stream empty.
void ExpectClean(const Scratch& s, const std::string& package, const std::string& game) {
    RunResult alone = s.Qdx({"verify", package});
    EXPECT_EQ(alone.Status, 0) << alone.Output << alone.Error;
    EXPECT_EQ(alone.Lines.size(), 1u) << alone.Output;
    EXPECT_TRUE(HasLineStartingWith(alone, "OK: " + package + ": ")) << alone.Output;

    RunResult withFolder = s.Qdx({"verify", package, game});
    EXPECT_EQ(withFolder.Status, 0) << withFolder.Output << withFolder.Error;
    // Lines[0] is read next, so a wrong count has to stop here. ASSERT leaves this helper only;
    // the calling test goes on.
    ASSERT_EQ(withFolder.Lines.size(), 1u) << withFolder.Output;
    const std::string& line = withFolder.Lines[0];
    const std::string end = ", as in the game folder '" + game + "'";
    // The size check comes first because the subtraction is unsigned and would wrap on a line
    // shorter than the ending. It also demands some text before the ending.
    EXPECT_TRUE(line.size() > end.size() &&
                line.compare(line.size() - end.size(), end.size(), end) == 0)
        << line;
    EXPECT_TRUE(alone.Error.empty() && withFolder.Error.empty()) << alone.Error << withFolder.Error;
}

TEST(Verify, PackerPackagesAreCleanWithAndWithoutTheirFolder) {
    {
        SCOPED_TRACE("the example campaign");
        Scratch s;
        CopyExampleGame(s, "game");
        std::string package = s.Pack("game", "HR", "1.2.0.4", "Harbor Revolt");
        ASSERT_FALSE(package.empty());
        ExpectClean(s, package, "game");
    }
    for (const HandMade& campaign : HandMadeCampaigns()) {
        SCOPED_TRACE(campaign.What);
        Scratch s;
        WriteGame(s, "game", campaign);
        std::string package = s.Pack("game", "Zq", "2.10.3", "Tide");
        ASSERT_FALSE(package.empty());
        ExpectClean(s, package, "game");
    }
}

// A package of the packer with damage done to it, or to its game folder.
struct Damage {
    const char* What;
    // Gets the package's bytes to change in place and the scratch folder holding the game, so one
    // damage can touch either.
    std::function<void(std::string& package, const Scratch& s)> Apply;
    // True recomputes the checksum after the damage, so that the other checks are tested behind a
    // matching sum. It stays false where the checksum line itself is expected or the package is
    // left alone.
    bool FixSum;
    std::vector<std::string> Lines; // starts of lines that must be there
};

// Gives the byte offset of the named file's entry. The index is checked against the file count
// stored at offset 64, but EXPECT does not stop the test, so an offset comes back for a missing
// name too.
size_t EntryOf(const std::string& p, const std::string& name) {
    size_t index = EntryIndexOf(p, name);
    EXPECT_LT(index, GetLE(p, 64)) << name;
    return FileEntryAt(index);
}

// Packs one campaign once, then applies each damage to its own copy of those bytes beside a fresh
// game folder. Expected lines are matched by their starts, and further lines in the output are
// allowed.
TEST(Verify, EachDamageIsReportedByName) {
    Scratch s;
    HandMade campaign = HandMadeCampaigns()[3]; // sounds and sprites
    // The flipped byte lies 4000000 bytes into this file, so the file has to be longer than that.
    campaign.Files.push_back({"Maps/Tide/Big.qdm", Noise(5000100, 7)});
    WriteGame(s, "game", campaign);
    const std::string packed = s.Pack("game", "Zq", "2.10.3", "Tide");
    ASSERT_FALSE(packed.empty());
    const std::string original = s.Read(packed);
    const std::string big = "MAPS\\TIDE\\BIG.QDM";
    const std::string theme = "AUDIO\\TIDE\\THEME.WAV";
    const std::string ship = "CINEMATICS\\TIDE\\SHIP.QDR";
    const std::string last = [&] {
        // The file whose packet ends the package.
        const size_t count = GetLE(original, 64);
        // The name field is 80 bytes wide and is cut at its first zero byte. Cutting 2048 bytes
        // off the package must put this file out of range.
        std::string name = original.substr(FileEntryAt(count - 1), 80);
        return name.substr(0, name.find('\0'));
    }();

    // Two steps: the file entry holds a packet index at offset 92, and that index leads to the
    // packet entry's own offset in the package.
    auto packetOf = [](const std::string& p, const std::string& name) {
        return PacketEntryAt(p, GetLE(p, EntryOf(p, name) + 92));
    };
    const Damage damages[] = {
        {"a flipped data byte",
         [&](std::string& p, const Scratch&) {
             // The packet entry's first field is where the file's data starts, so adding 4000000
             // lands on the byte that the report must name, counted from 0.
             size_t at = GetLE(p, packetOf(p, big)) + 4000000;
             p[at] = static_cast<char>(p[at] ^ 0x01);
         },
         false,
         {"checksum: ",
          "differs: " + big + ": it differs from the game folder's file at byte 4000000"}},
        {"a wrong checksum",
         [](std::string& p, const Scratch&) { PutLE(p, 16, GetLE(p, 16) ^ 0x100); },
         false,
         {"checksum: "}},
        {"a cut file",
         [](std::string& p, const Scratch&) { p.resize(p.size() - 2048); },
         true,
         // Sizes are shown with their digits grouped.
         {"file-length: FileLength is " + Grouped(original.size()) + ", but the file is " +
              Grouped(original.size() - 2048) + " bytes",
          "range: " + last + ": "}},
        {"an offset out of range",
         [&](std::string& p, const Scratch&) { PutLE(p, packetOf(p, theme) + 4, 0xFFFFF000u); },
         true,
         {"packets: " + theme + ": ", "range: " + theme + ": "}},
        {"a count out of range",
         [](std::string& p, const Scratch&) { PutLE(p, 72, 0xFFFFFFF0u); },
         true,
         {"range: the chunk table", "header: PacketInfoCount"}},
        {"a name without terminator",
         [&](std::string& p, const Scratch&) {
             // Fills the whole 80-byte field, leaving no zero byte in it. The report is then
             // expected to show all 80 letters as the name.
             p.replace(EntryOf(p, ship), 80, std::string(80, 'S'));
         },
         true,
         {"name: " + std::string(80, 'S') + ": "}},
        {"a wrong hash",
         [&](std::string& p, const Scratch&) {
             // The hash follows the 80-byte name in the entry. Changing it while the name stays
             // makes the two disagree.
             size_t at = EntryOf(p, theme) + 80;
             PutLE(p, at, GetLE(p, at) + 1);
         },
         true,
         {"hash: " + theme + ": "}},
        {"a table out of order",
         [](std::string& p, const Scratch&) {
             // Swaps the first two 104-byte entries. The first is saved before it is overwritten,
             // and both stay whole, so just their order is wrong.
             std::string first = p.substr(FileEntryAt(0), 104);
             p.replace(FileEntryAt(0), 104, p.substr(FileEntryAt(1), 104));
             p.replace(FileEntryAt(1), 104, first);
         },
         true,
         {"order: "}},
        {"a changed source file",
         [](std::string&, const Scratch& g) {
             // One change for each way the folder can disagree with the package: a packed file
             // with other contents, a file the package lacks, and a packed file that is gone. The
             // package itself is not touched.
             g.Write("game/Audio/Tide/theme.wav", TestData("sounds/ulaw.wav"));
             g.Write("game/Voice/Tide/new.wav", "new");
             fs::remove(g / "game/Cinematics/Tide/intro.bik");
         },
         false,
         {"differs: " + theme + ": the game folder's file is ",
          "not-packed: VOICE\\TIDE\\NEW.WAV: ", "no-source: CINEMATICS\\TIDE\\INTRO.BIK: "}},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.What);
        // A new folder for each damage, because a damage may rewrite or remove game files and must
        // not affect the next one.
        Scratch g;
        WriteGame(g, "game", campaign);
        std::string package = original;
        d.Apply(package, g);
        // This has to follow Apply, since the sum must match the damaged bytes.
        if (d.FixSum) {
            FixChecksum(package);
        }
        g.Write("damaged.QDX", package);
        RunResult run = g.Qdx({"verify", "damaged.QDX", "game"});
        EXPECT_EQ(run.Status, 1) << run.Output << run.Error;
        for (const std::string& start : d.Lines) {
            EXPECT_TRUE(HasLineStartingWith(run, start))
                << "no line starts with '" << start << "' in\n"
                << run.Output;
        }
        // back() on an empty vector is undefined, so a run without output must end the test here.
        ASSERT_FALSE(run.Lines.empty());
        EXPECT_EQ(run.Lines.back().rfind("FAILED: damaged.QDX: ", 0), 0u) << run.Output;
    }
}

// The game folder's campaign is the one of the package's settings file, or
// the one --campaign names; what the packer would not take is told apart.
TEST(Verify, TheCampaignComesFromTheSettingsFileOrTheOption) {
    Scratch s;
    s.Write("game/Data/CampaignData/Tide.ini", "x");
    s.Write("game/Maps/Tide/a.qdm", "a");
    s.Write("game/Maps/Tide/Old/old.qdm", "old");
    // The package holds the settings file and OLD.QDM but not A.QDM. That gives one not-taken
    // line, one not-packed line and a count of 2 problems.
    s.Write("named.QDX", MakePackage({{"DATA\\CAMPAIGNDATA\\TIDE.INI", "x", ""},
                                      {"MAPS\\TIDE\\OLD\\OLD.QDM", "old", ""}}));
    RunResult named = s.Qdx({"verify", "named.QDX", "game"});
    EXPECT_EQ(named.Status, 1);
    // Comparing the whole list fixes the order of the lines too, and rules out extra ones.
    EXPECT_EQ(
        named.Lines,
        (std::vector<std::string>{
            "not-taken: MAPS\\TIDE\\OLD\\OLD.QDM: it is in the game folder, but the packer "
            "would not take it from there",
            "not-packed: MAPS\\TIDE\\A.QDM: the packer would take it from the game folder, but "
            "the package lacks it",
            "FAILED: named.QDX: 2 problems"}));

    s.Write("unnamed.QDX", MakePackage({{"MAPS\\TIDE\\A.QDM", "a", ""}}));
    RunResult unnamed = s.Qdx({"verify", "unnamed.QDX", "game"});
    EXPECT_EQ(unnamed.Status, 1);
    EXPECT_TRUE(HasLineStartingWith(unnamed, "folder: the package holds no settings file"))
        << unnamed.Output;
    // The option is in lower case while the folder is called Tide, so case must not matter. A.QDM
    // is packed and just the settings file is lacking, hence 1 problem. Old/old.qdm goes
    // unmentioned: it is not packed, and the packer would not take it.
    RunResult option = s.Qdx({"verify", "unnamed.QDX", "game", "--campaign", "tide"});
    EXPECT_EQ(option.Lines,
              (std::vector<std::string>{
                  "not-packed: DATA\\CAMPAIGNDATA\\TIDE.INI: the packer would take it "
                  "from the game folder, but the package lacks it",
                  "FAILED: unnamed.QDX: 1 problem"}))
        << option.Output;
}

// A game folder that cannot be read ends verify with 4 and the reason: the
// system's for the folder itself, the folder and the scan's words for a
// folder of the campaign.
TEST(Verify, AGameFolderThatCannotBeReadIsToldWhy) {
    Scratch s;
    s.Write("game/Data/CampaignData/Tide.ini", "x");
    s.Write("game/Maps/Tide/a.qdm", "a");
    s.Write("not a folder", "x");
    s.Write("Tide.QDX", MakePackage({{"DATA\\CAMPAIGNDATA\\TIDE.INI", "x", ""},
                                     {"MAPS\\TIDE\\A.QDM", "a", ""}}));
    const struct {
        const char* Folder;
        const char* Reason;
    } cases[] = {
        {"nowhere", UnderEmulator() ? "" : "No such file or directory"},
        {"not a folder", UnderEmulator() ? "" : "Not a directory"},
    };
    for (const auto& c : cases) {
        const RunResult run = s.Qdx({"verify", "Tide.QDX", c.Folder});
        // Status 4 sets an unreadable folder apart from status 1, which the tests above expect for
        // problems found.
        EXPECT_EQ(run.Status, 4) << run.Output << run.Error;
        const std::string line =
            std::string("Olvex_qdx: the game folder ") + c.Folder + " cannot be read: " + c.Reason;
        if (UnderEmulator()) { // the system's words differ there, but some are given
            EXPECT_EQ(run.Error.rfind(line, 0), 0u) << run.Error;
            // With an empty reason, line ends right after "cannot be read: ". A bare newline would
            // add one character, so more than one means that some reason was printed.
            EXPECT_GT(run.Error.size(), line.size() + 1) << run.Error;
        } else {
            EXPECT_EQ(run.Error, line + "\n");
        }
    }

    // Permission bits stop nobody but the unprivileged user.
    const bool root = ::geteuid() == 0;
    // Root can take this part only by dropping its rights through setpriv. An ordinary user runs
    // it directly.
    if (UnderEmulator() || (root && ::access("/usr/bin/setpriv", X_OK) != 0)) {
        return;
    }
    // Opens every folder on the way, so that the user the program runs as is stopped by Maps/Tide
    // and nothing before it.
    for (const fs::path& p :
         {s.Path(), s / "game", s / "game/Maps", s / "game/Data", s / "game/Data/CampaignData"}) {
        fs::permissions(p, fs::perms::all);
    }
    // Execute without read lets a user pass through the folder but not list it, which is what
    // makes the scan fail there.
    fs::permissions(s / "game/Maps/Tide",
                    fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    std::vector<std::string> argv;
    if (root) {
        // Dropping the supplementary groups matters as well, since root's groups could still grant
        // access.
        argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    argv.insert(argv.end(), {QdxExe(), "verify", "Tide.QDX", "game"});
    const RunResult unread = RunIn(s.Path(), argv);
    // Gives the owner back full rights before the checks, so the folder can be listed and deleted
    // again even if they fail.
    fs::permissions(s / "game/Maps/Tide", fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(unread.Status, 4) << unread.Output << unread.Error;
    EXPECT_EQ(unread.Error, "Olvex_qdx: the game folder game cannot be read: Maps/Tide: this "
                            "folder cannot be read\n")
        << unread.Error;
}

TEST(Verify, MemoryDoesNotGrowWithThePackage) {
    if (UnderEmulator()) {
        GTEST_SKIP() << "the emulator's own memory hides the program's";
    }
    Scratch s;
    WriteGame(s, "small", HandMadeCampaigns()[0]);
    WriteGame(s, "large", ChunkedCampaign());
    const std::string small = s.Pack("small", "Zq", "1.0", "Tide");
    const std::string large = s.Pack("large", "Zq", "1.0", "Tide");
    ASSERT_FALSE(small.empty() || large.empty());
    // The limit on growth below is 8 MiB, about 8.4 million bytes. A package above 17 million
    // bytes would break it if a command held the whole package in memory.
    ASSERT_GT(fs::file_size(s / large), 17000000u);
    // "%" stands for the package, "%game" for its game folder and "%out" for a folder to extract
    // to. They are filled in for each package below.
    const std::vector<std::vector<std::string>> commands = {
        {"verify", "%", "%game"}, {"info", "%"}, {"extract", "%", "%out"}, {"list", "--long", "%"}};
    for (const auto& command : commands) {
        long peak[2] = {0, 0};
        int k = 0;
        // The small package goes first, so peak[0] is the base that the large one is measured
        // against.
        for (const std::string& package : {small, large}) {
            std::vector<std::string> args;
            // The package path begins with its game folder, so the part before the first slash is
            // "small" or "large".
            const std::string game = package.substr(0, package.find('/'));
            for (const std::string& arg : command) {
                args.push_back(arg == "%"       ? package
                               : arg == "%game" ? game
                               : arg == "%out"  ? game + "-out"
                                                : arg);
            }
            RunResult run = s.Qdx(args);
            EXPECT_EQ(run.Status, 0) << run.Output << run.Error;
            peak[k++] = run.MaxResidentKiB;
        }
        SCOPED_TRACE(command[0]);
        // The difference is signed, so a large package that needs less memory than the small one
        // passes too.
        EXPECT_LT(peak[1] - peak[0], 8 * 1024) << peak[0] << " KiB, then " << peak[1] << " KiB";
    }
}

} // namespace
} // namespace qdxtest
