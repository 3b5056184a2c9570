// extract with the real executables: a package extracted and packed again is
// the same package, unsafe names are refused with nothing written outside
// the folder, links are not followed and existing files are kept.
#include "qdx/MiniPackage.h"
#include "qdx/e2e/QdxRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace qdxtest {
namespace {

// Runs extract on packages that the packer made from a game folder or that MakePackage built from
// given names and bytes, then compares exit status, output lines and the folder tree left behind.
// Each case works in its own Scratch folder, so a stray file shows up in Tree. HasLine matches
// only the start of a line, which lets a test fix the verdict and the name and leave the rest of
// the reason open. A run in which a name is refused, fails or is not in the package is expected to
// end with status 1, even when other files were extracted.
bool HasLine(const RunResult& run, const std::string& prefix) {
    return std::any_of(run.Lines.begin(), run.Lines.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

// Packs "game", extracts the result into "again" and packs that folder with the same code, version
// and name, so a difference can only come from extraction. SameOutsideSeal leaves the seal out of
// the comparison.
void ExtractAndRebuild(const Scratch& s, const std::string& code, const std::string& version,
                       const std::string& name) {
    const std::string package = s.Pack("game", code, version, name);
    // A failed ASSERT returns from this helper only; the calling test goes on with its next step.
    ASSERT_FALSE(package.empty());
    RunResult run = s.Qdx({"extract", package, "again"});
    EXPECT_EQ(run.Status, 0) << run.Output << run.Error;
    const std::string rebuilt = s.Pack("again", code, version, name);
    ASSERT_FALSE(rebuilt.empty());
    EXPECT_TRUE(SameOutsideSeal(s.Read(package), s.Read(rebuilt)));
    // The rebuilt package verifies against the extracted folder as well.
    RunResult verify = s.Qdx({"verify", rebuilt, "again"});
    EXPECT_EQ(verify.Status, 0) << verify.Output;
}

TEST(Extract, ExtractingAndPackingAgainGivesTheSamePackage) {
    {
        SCOPED_TRACE("the example campaign");
        Scratch s;
        CopyExampleGame(s, "game");
        ExtractAndRebuild(s, "HR", "1.2.0.4", "Harbor Revolt");
        // The upper-case names come from the package, not from the game folder's own spelling. The
        // one mixed-case entry, Harbor Revolt.QDX, is the rebuilt package, which the packer puts
        // into the folder it packs.
        EXPECT_EQ(
            s.Tree("again"),
            (std::vector<std::string>{
                "AUDIO", "AUDIO/HARBOR REVOLT", "AUDIO/HARBOR REVOLT/MUSIC",
                "AUDIO/HARBOR REVOLT/MUSIC/THEME.WAV", "CINEMATICS", "CINEMATICS/HARBOR REVOLT",
                "CINEMATICS/HARBOR REVOLT/CAPTAIN.QDR", "CINEMATICS/HARBOR REVOLT/INTRO.BIK",
                "DATA", "DATA/CAMPAIGNDATA", "DATA/CAMPAIGNDATA/HARBOR REVOLT.INI",
                "Harbor Revolt.QDX", "MAPS", "MAPS/HARBOR REVOLT",
                "MAPS/HARBOR REVOLT/01 LANDING.QDM", "MAPS/HARBOR REVOLT/02 HARBOR.QDM", "VOICE",
                "VOICE/HARBOR REVOLT", "VOICE/HARBOR REVOLT/CAPTAIN_INTRO.WAV"}));
    }
    for (const HandMade& campaign : HandMadeCampaigns()) {
        SCOPED_TRACE(campaign.What);
        // A fresh folder for each campaign: files of an earlier one left in "again" would be
        // packed into the next rebuilt package.
        Scratch s;
        WriteGame(s, "game", campaign);
        ExtractAndRebuild(s, "Zq", "2.10.3", "Tide");
    }
}

TEST(Extract, UnsafeNamesAreRefusedAndNothingLandsOutside) {
    // Steps upwards or in place, rooted names, drive letters, a colon inside a name, empty parts,
    // a name that ends in a separator, characters Windows forbids and a trailing dot. The device
    // names are reserved on Windows with an extension, as a folder and with a space before the dot
    // too, hence COM1.DAT, NUL\X.WAV and "PRN .WAV".
    const std::vector<std::string> unsafe = {
        "..\\UP.INI",      "MAPS\\..\\..\\UP2.QDM", ".\\DOT.INI",    "MAPS\\.\\DOT2.QDM",
        "\\ROOTED.INI",    "/ROOTED2.INI",          "C:\\DRIVE.INI", "Z:DRIVE2.INI",
        "MAPS\\A:B.QDM",   "MAPS\\\\EMPTY.QDM",     "MAPS\\",        "CON",
        "AUDIO\\AUX.WAV",  "AUDIO\\NUL\\X.WAV",     "COM1.DAT",      "LPT9.INI",
        "AUDIO\\PRN .WAV", "AUDIO\\COM5\\A.WAV",    "AUDIO\\Q?.WAV", "MAPS\\END.",
    };
    // One good file goes along to show that a refusal concerns a single name and not the whole
    // package.
    std::vector<MiniFile> files = {{"DATA\\OK.INI", "fine", ""}};
    for (const std::string& name : unsafe) {
        files.push_back({name, "bad", ""});
    }
    Scratch s;
    s.Write("hostile.QDX", MakePackage(files));
    // The output folder lies one level down, so a name that climbs out of it still lands inside
    // the scratch folder: MAPS\..\..\UP2.QDM would become parent/UP2.QDM, which the tree below
    // would show.
    fs::create_directories(s / "parent");
    RunResult run = s.Qdx({"extract", "hostile.QDX", "parent/out"});
    EXPECT_EQ(run.Status, 1) << run.Output << run.Error;
    for (const std::string& name : unsafe) {
        EXPECT_TRUE(HasLine(run, "refused: " + name + ": ")) << name << " in\n" << run.Output;
    }
    EXPECT_TRUE(HasLine(run, "extracted: DATA\\OK.INI (4 bytes)")) << run.Output;
    EXPECT_EQ(run.Lines.back(),
              "1 file extracted to parent/out, " + std::to_string(unsafe.size()) + " refused");
    EXPECT_EQ(s.Tree(), (std::vector<std::string>{"hostile.QDX", "parent", "parent/out",
                                                  "parent/out/DATA", "parent/out/DATA/OK.INI"}));
    // Rooted names would land outside the scratch folder, where Tree cannot see them, so these
    // places are looked at directly.
    for (const char* outside : {"/ROOTED.INI", "/ROOTED2.INI", "C:\\DRIVE.INI"}) {
        EXPECT_FALSE(fs::exists(outside)) << outside;
    }
}

TEST(Extract, LinksOnTheWayAreNotFollowed) {
    if (UnderEmulator()) {
        GTEST_SKIP() << "the emulator shows POSIX links as plain folders and files";
    }
    Scratch s;
    s.Write("hostile.QDX", MakePackage({{"AUDIO\\X\\A.WAV", "a", ""},
                                        {"MAPS\\B.QDM", "b", ""},
                                        {"DATA\\C.INI", "c", ""}}));
    s.Write("elsewhere/keep.txt", "keep");
    // DATA is a real folder, so for C.INI the link is met only at the last step, the file itself.
    fs::create_directories(s / "out/DATA");
    fs::create_directory_symlink(s / "elsewhere", s / "out/AUDIO");
    // This link differs from MAPS in letter case and has a relative target. Were it missed in the
    // lookup, B.QDM would go into a new MAPS folder and the refusal expected below would not
    // appear.
    fs::create_directory_symlink("../elsewhere", s / "out/Maps");
    fs::create_symlink(s / "elsewhere/keep.txt", s / "out/DATA/C.INI");

    RunResult run = s.Qdx({"extract", "hostile.QDX", "out"});
    EXPECT_EQ(run.Status, 1) << run.Output;
    EXPECT_TRUE(HasLine(run, "refused: AUDIO\\X\\A.WAV: AUDIO is a symbolic link")) << run.Output;
    EXPECT_TRUE(HasLine(run, "refused: MAPS\\B.QDM: ")) << run.Output;
    EXPECT_TRUE(HasLine(run, "refused: DATA\\C.INI: a file of that name exists")) << run.Output;
    // With --force the link that stands where the file goes is replaced by
    // the file; what it pointed to stays as it was.
    RunResult forced = s.Qdx({"extract", "--force", "hostile.QDX", "out", "data/c.ini"});
    EXPECT_EQ(forced.Status, 0) << forced.Output;
    // Reading "c" back proves little alone, since a write through the link would read the same;
    // the link must be gone and keep.txt unchanged.
    EXPECT_FALSE(fs::is_symlink(s / "out/DATA/C.INI"));
    EXPECT_EQ(s.Read("out/DATA/C.INI"), "c");
    EXPECT_EQ(s.Tree("elsewhere"), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(s.Read("elsewhere/keep.txt"), "keep");
}

TEST(Extract, ExistingFilesAreKeptUnlessForced) {
    Scratch s;
    s.Write("game/Data/CampaignData/Tide.ini", "settings");
    s.Write("game/Maps/Tide/a.qdm", "map a");
    const std::string package = s.Pack("game", "Zq", "1.0", "Tide");
    ASSERT_FALSE(package.empty());
    ASSERT_EQ(s.Qdx({"extract", package, "out"}).Status, 0);
    // The changed text tells the runs apart: it must survive the plain extraction and give way to
    // "map a" in the forced one.
    s.Write("out/MAPS/TIDE/A.QDM", "changed");

    RunResult again = s.Qdx({"extract", package, "out"});
    EXPECT_EQ(again.Status, 1);
    EXPECT_TRUE(HasLine(again, "refused: MAPS\\TIDE\\A.QDM: a file of that name exists"))
        << again.Output;
    EXPECT_EQ(s.Read("out/MAPS/TIDE/A.QDM"), "changed");

    // One name that exists, in another spelling, and one that does not: the missing one sets the
    // status to 1 but does not stop the other from being written.
    RunResult forced =
        s.Qdx({"extract", "-f", package, "out", "maps/tide/a.qdm", "MAPS\\NONE.QDM"});
    EXPECT_EQ(forced.Status, 1) << "a name that is not in the package";
    EXPECT_TRUE(HasLine(forced, "not in the package: MAPS\\NONE.QDM")) << forced.Output;
    EXPECT_EQ(forced.Lines.back(), "1 file extracted to out, 1 not in the package");
    EXPECT_EQ(s.Read("out/MAPS/TIDE/A.QDM"), "map a");
    EXPECT_EQ(s.Tree("out"),
              (std::vector<std::string>{"DATA", "DATA/CAMPAIGNDATA", "DATA/CAMPAIGNDATA/TIDE.INI",
                                        "MAPS", "MAPS/TIDE", "MAPS/TIDE/A.QDM"}));
}

TEST(Extract, AFileThatCannotBeReadLeavesNothingBehind) {
    Scratch s;
    std::string package =
        MakePackage({{"DATA\\A.INI", "a", ""}, {"MAPS\\B.QDM", Noise(9000, 1), ""}});
    // B's packet ends past the end of the file.
    const size_t b = EntryIndexOf(package, "MAPS\\B.QDM");
    // The value at 92 in the file entry is the number of B's chunk. It serves as the packet number
    // here, which works because each of the two files has one chunk of one packet.
    PutLE(package, PacketEntryAt(package, GetLE(package, FileEntryAt(b) + 92)) + 4, 0x7FFFF000u);
    // Comes after the last change to the bytes, so that the wrong packet is the only damage and
    // not the checksum as well.
    FixChecksum(package);
    s.Write("broken.QDX", package);
    RunResult run = s.Qdx({"extract", "broken.QDX", "out"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(HasLine(run, "failed: MAPS\\B.QDM: it cannot be read from the package: "))
        << run.Output;
    // Not even the MAPS folder is made for the file that failed.
    EXPECT_EQ(s.Tree("out"), (std::vector<std::string>{"DATA", "DATA/A.INI"}));
}

} // namespace
} // namespace qdxtest
