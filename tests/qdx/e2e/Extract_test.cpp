// extract with the real executables: a package extracted and packed again is
// the same package, unsafe names are refused with nothing written outside
// the folder, links are not followed and existing files are kept; --keep
// keeps them quietly, and --json tells the same in one document.
#include "qdx/MiniPackage.h"
#include "qdx/e2e/QdxRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace qdxtest {
namespace {

// Matches only at position 0 of a line, so callers can stop a prefix before the part that may
// vary, such as the reason after "refused: NAME: ". A run that printed no lines gives false.
bool HasLine(const RunResult& run, const std::string& prefix) {
    return std::any_of(run.Lines.begin(), run.Lines.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

// Packs the folder game, extracts the package into again, then packs again with the same code,
// version and name, so that a difference can only come from the files or their names. It returns
// void because gtest's ASSERT macros need that; a failed one ends this helper alone and the
// calling test goes on. The folder again is left in place, for the caller to look at.
void ExtractAndRebuild(const Scratch& s, const std::string& code, const std::string& version,
                       const std::string& name) {
    // Pack's result is checked for being empty before it is used, since the later steps mean
    // nothing without a package.
    const std::string package = s.Pack("game", code, version, name);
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
        // The folders and files carry the upper-case names stored in the package, not the spelling
        // of the source folder. The one mixed-case entry, Harbor Revolt.QDX, was not extracted: it
        // is the rebuilt package, which Pack puts into the folder that it packs.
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
        // A new Scratch for each campaign, so that no file left in again by one campaign is packed
        // into the next one's rebuilt package.
        Scratch s;
        WriteGame(s, "game", campaign);
        ExtractAndRebuild(s, "Zq", "2.10.3", "Tide");
    }
}

TEST(Extract, UnsafeNamesAreRefusedAndNothingLandsOutside) {
    // Each name breaks one rule: "." and ".." as parts, a leading slash of either kind, a drive
    // with or without a backslash, a colon inside a part, an empty part, a trailing backslash, a
    // character or a final dot that Windows does not allow in names, and the DOS device names.
    // These are tried alone, with an extension, as a folder and with a space before the extension.
    // They are ordinary names on Linux, yet must be refused there too.
    const std::vector<std::string> unsafe = {
        "..\\UP.INI",      "MAPS\\..\\..\\UP2.QDM", ".\\DOT.INI",    "MAPS\\.\\DOT2.QDM",
        "\\ROOTED.INI",    "/ROOTED2.INI",          "C:\\DRIVE.INI", "Z:DRIVE2.INI",
        "MAPS\\A:B.QDM",   "MAPS\\\\EMPTY.QDM",     "MAPS\\",        "CON",
        "AUDIO\\AUX.WAV",  "AUDIO\\NUL\\X.WAV",     "COM1.DAT",      "LPT9.INI",
        "AUDIO\\PRN .WAV", "AUDIO\\COM5\\A.WAV",    "AUDIO\\Q?.WAV", "MAPS\\END.",
    };
    // One harmless file travels with the bad ones, to show that a refusal does not stop the rest:
    // it must still be written, while the status tells of the refusals.
    std::vector<MiniFile> files = {{"DATA\\OK.INI", "fine", ""}};
    for (const std::string& name : unsafe) {
        files.push_back({name, "bad", ""});
    }
    Scratch s;
    s.Write("hostile.QDX", MakePackage(files));
    // The target lies one level down, so that a name that climbs out still lands inside the
    // scratch folder, where Tree sees it: from parent/out, both "..\UP.INI" and
    // "MAPS\..\..\UP2.QDM" would end in parent. The folder out is not made here; the command has
    // to create it.
    fs::create_directories(s / "parent");
    RunResult run = s.Qdx({"extract", "hostile.QDX", "parent/out"});
    EXPECT_EQ(run.Status, 1) << run.Output << run.Error;
    for (const std::string& name : unsafe) {
        EXPECT_TRUE(HasLine(run, "refused: " + name + ": ")) << name << " in\n" << run.Output;
    }
    EXPECT_TRUE(HasLine(run, "extracted: DATA\\OK.INI (4 bytes)")) << run.Output;
    EXPECT_EQ(run.Lines.back(),
              "1 file extracted to parent/out, " + std::to_string(unsafe.size()) + " refused");
    // The whole scratch folder is listed. That no AUDIO or MAPS folder appears under parent/out
    // shows that a refused name does not even leave its folders behind.
    EXPECT_EQ(s.Tree(), (std::vector<std::string>{"hostile.QDX", "parent", "parent/out",
                                                  "parent/out/DATA", "parent/out/DATA/OK.INI"}));
    // Rooted names would land outside the scratch folder, where Tree cannot see them, so they are
    // looked up directly. On Linux the last one is a plain relative name, in the test's own
    // working folder.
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
    // The folder out must exist before links can be put into it. There are three kinds: a folder
    // link under the packed name, a relative folder link spelled Maps where the package says MAPS,
    // and a file link exactly where a packed file goes.
    fs::create_directories(s / "out/DATA");
    fs::create_directory_symlink(s / "elsewhere", s / "out/AUDIO");
    fs::create_directory_symlink("../elsewhere", s / "out/Maps");
    fs::create_symlink(s / "elsewhere/keep.txt", s / "out/DATA/C.INI");

    RunResult run = s.Qdx({"extract", "hostile.QDX", "out"});
    EXPECT_EQ(run.Status, 1) << run.Output;
    // The reason names AUDIO, the part of the path that is the link, and not the file or the
    // folder X below it.
    EXPECT_TRUE(HasLine(run, "refused: AUDIO\\X\\A.WAV: AUDIO is a symbolic link")) << run.Output;
    EXPECT_TRUE(HasLine(run, "refused: MAPS\\B.QDM: ")) << run.Output;
    // A link in the file's own place counts as an existing file, so that without --force it is
    // refused like any other file already there.
    EXPECT_TRUE(HasLine(run, "refused: DATA\\C.INI: a file of that name exists")) << run.Output;
    // With --force the link that stands where the file goes is replaced by
    // the file; what it pointed to stays as it was.
    RunResult forced = s.Qdx({"extract", "--force", "hostile.QDX", "out", "data/c.ini"});
    // Only data/c.ini is selected, which keeps the two files behind folder links out of this run;
    // with them the status could not be 0. The name also shows that selection ignores case and
    // takes either slash.
    EXPECT_EQ(forced.Status, 0) << forced.Output;
    EXPECT_FALSE(fs::is_symlink(s / "out/DATA/C.INI"));
    EXPECT_EQ(s.Read("out/DATA/C.INI"), "c");
    // This covers both runs: nothing came in through the AUDIO or Maps links, such as a folder X
    // or a B.QDM, and replacing the file link did not write through it.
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
    // The new content differs from the packed "map a", so reading the file later tells whether a
    // run kept it or wrote over it.
    s.Write("out/MAPS/TIDE/A.QDM", "changed");

    RunResult again = s.Qdx({"extract", package, "out"});
    EXPECT_EQ(again.Status, 1);
    EXPECT_TRUE(HasLine(again, "refused: MAPS\\TIDE\\A.QDM: a file of that name exists"))
        << again.Output;
    EXPECT_EQ(s.Read("out/MAPS/TIDE/A.QDM"), "changed");

    RunResult forced =
        s.Qdx({"extract", "-f", package, "out", "maps/tide/a.qdm", "MAPS\\NONE.QDM"});
    // The selected file is written, but the name without a match is enough to make the status 1.
    // The two outcomes are told apart in the last line: 1 extracted, 1 not in the package.
    EXPECT_EQ(forced.Status, 1) << "a name that is not in the package";
    EXPECT_TRUE(HasLine(forced, "not in the package: MAPS\\NONE.QDM")) << forced.Output;
    EXPECT_EQ(forced.Lines.back(), "1 file extracted to out, 1 not in the package");
    EXPECT_EQ(s.Read("out/MAPS/TIDE/A.QDM"), "map a");
    // The same three files as after the first extraction: replacing A.QDM leaves no helper file
    // beside it, and the unknown name creates nothing.
    EXPECT_EQ(s.Tree("out"),
              (std::vector<std::string>{"DATA", "DATA/CAMPAIGNDATA", "DATA/CAMPAIGNDATA/TIDE.INI",
                                        "MAPS", "MAPS/TIDE", "MAPS/TIDE/A.QDM"}));
}

TEST(Extract, KeepSkipsExistingFilesQuietly) {
    Scratch s;
    s.Write("game/Data/CampaignData/Tide.ini", "settings");
    s.Write("game/Maps/Tide/a.qdm", "map a");
    s.Write("game/Maps/Tide/b.qdm", "map b");
    const std::string package = s.Pack("game", "Zq", "1.0", "Tide");
    ASSERT_FALSE(package.empty());
    ASSERT_EQ(s.Qdx({"extract", package, "out"}).Status, 0);
    // This leaves the three packed files in three states: TIDE.INI as extracted, A.QDM changed and
    // B.QDM gone. Hence the next run writes one file and keeps two.
    s.Write("out/MAPS/TIDE/A.QDM", "changed");
    fs::remove(s / "out/MAPS/TIDE/B.QDM");

    RunResult kept = s.Qdx({"extract", "--keep", package, "out"});
    EXPECT_EQ(kept.Status, 0) << kept.Output << kept.Error;
    // The whole output is compared, not just a prefix, because the point is what is absent: a kept
    // file gets no line of its own and appears only in the total.
    EXPECT_EQ(kept.Lines, (std::vector<std::string>{"extracted: MAPS\\TIDE\\B.QDM (5 bytes)",
                                                    "1 file extracted to out, 2 kept"}));
    EXPECT_EQ(s.Read("out/MAPS/TIDE/A.QDM"), "changed");
    EXPECT_EQ(s.Read("out/MAPS/TIDE/B.QDM"), "map b");

    // The two options contradict each other, so the command line is refused with status 2. A.QDM
    // still reading "changed" shows that this happens before --force has any effect.
    RunResult both = s.Qdx({"extract", "--keep", "--force", package, "out"});
    EXPECT_EQ(both.Status, 2) << both.Output;
    EXPECT_EQ(s.Read("out/MAPS/TIDE/A.QDM"), "changed");
}

// The document holds every file selected with how it ended, in the
// package's order for any number of workers, the names that match nothing
// and the totals; the status is the text's.
TEST(Extract, JsonTellsEveryFileAndTheTotals) {
    Scratch s;
    s.Write("mixed.QDX", MakePackage({{"DATA\\A.INI", "a", ""},
                                      {"..\\UP.INI", "up", ""},
                                      {"MAPS\\B.QDM", "bbb", ""},
                                      {"MAPS\\C.QDM", "cccc", ""}}));
    // Four arguments for four packed files, but not one to one: data and MAPS each stand for what
    // lies in that folder, ignoring case, ..\UP.INI names one file, and the last matches nothing.
    const std::vector<std::string> names = {"data", "..\\UP.INI", "MAPS", "MAPS\\NONE.QDM"};
    // Runs the command with the given options from the same starting state. The folder out must be
    // rebuilt each time: files written by an earlier run would otherwise be kept by the next, and
    // the outcomes would change from written to kept.
    const auto run = [&](std::vector<std::string> options) {
        fs::remove_all(s / "out");
        s.Write("out/MAPS/C.QDM", "mine");
        std::vector<std::string> args = {"extract", "--keep"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"mixed.QDX", "out"});
        args.insert(args.end(), names.begin(), names.end());
        return s.Qdx(args);
    };
    // The text run supplies the status that the JSON run must repeat. It is 1 because of the
    // refused file and the name without a match; a kept file alone would leave it at 0.
    const RunResult text = run({});
    EXPECT_EQ(text.Status, 1) << text.Output;
    const RunResult json = run({"--json"});
    EXPECT_EQ(json.Status, text.Status);
    EXPECT_EQ(s.Read("out/MAPS/C.QDM"), "mine");
    const nlohmann::json doc = nlohmann::json::parse(json.Output);
    EXPECT_EQ(doc["command"], "extract");
    EXPECT_EQ(doc["folder"], "out");
    // What the document should say of one file. Length is the packed length, also for a file that
    // was not written, and Reason tells whether a reason is given as a string; a written file has
    // none.
    struct Told {
        const char* Name;
        const char* Outcome;
        int Length;
        bool Reason;
    };
    // The package's order is that of the names' hashes.
    const std::vector<Told> expected = {{"MAPS\\C.QDM", "kept", 4, true},
                                        {"DATA\\A.INI", "written", 1, false},
                                        {"..\\UP.INI", "refused", 2, true},
                                        {"MAPS\\B.QDM", "written", 3, false}};
    ASSERT_EQ(doc["files"].size(), expected.size()) << json.Output;
    for (size_t k = 0; k < expected.size(); ++k) {
        const nlohmann::json& file = doc["files"][k];
        SCOPED_TRACE(expected[k].Name);
        EXPECT_EQ(file["name"], expected[k].Name);
        EXPECT_EQ(file["outcome"], expected[k].Outcome);
        EXPECT_EQ(file["length"], expected[k].Length);
        EXPECT_EQ(file["reason"].is_string(), expected[k].Reason);
    }
    // The bytes of the name as stored, two digits each: 4D 41 50 53 is MAPS, 5C the backslash, and
    // 43 2E 51 44 4D is C.QDM.
    EXPECT_EQ(doc["files"][0]["name_hex"], "4D4150535C432E51444D");
    ASSERT_EQ(doc["not_in_the_package"].size(), 1u);
    EXPECT_EQ(doc["not_in_the_package"][0]["path"], "MAPS\\NONE.QDM");
    EXPECT_EQ(doc["written_count"], 2);
    EXPECT_EQ(doc["refused_count"], 1);
    EXPECT_EQ(doc["failed_count"], 0);
    EXPECT_EQ(doc["kept_count"], 1);
    // A.INI with 1 byte and B.QDM with 3. The kept C.QDM is 4 bytes long itself, but adds nothing
    // here.
    EXPECT_EQ(doc["bytes_written"], 4);

    // The outputs are compared as whole texts, so the document must not hold anything that depends
    // on the number of workers, on timing or on who finished first.
    const RunResult one = run({"--json", "--jobs", "1"});
    EXPECT_EQ(one.Status, json.Status);
    EXPECT_EQ(one.Output, json.Output);
}

TEST(Extract, AFileThatCannotBeReadLeavesNothingBehind) {
    Scratch s;
    std::string package =
        MakePackage({{"DATA\\A.INI", "a", ""}, {"MAPS\\B.QDM", Noise(9000, 1), ""}});
    // B's packet ends past the end of the file.
    const size_t b = EntryIndexOf(package, "MAPS\\B.QDM");
    // The number at 92 in B's file entry leads to its packet entry, and the field at 4 there is
    // overwritten. The checksum is redone afterwards, so that the bad packet is the only damage
    // the command meets.
    PutLE(package, PacketEntryAt(package, GetLE(package, FileEntryAt(b) + 92)) + 4, 0x7FFFF000u);
    FixChecksum(package);
    s.Write("broken.QDX", package);
    RunResult run = s.Qdx({"extract", "broken.QDX", "out"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(HasLine(run, "failed: MAPS\\B.QDM: it cannot be read from the package: "))
        << run.Output;
    // A.INI is written although B fails, and B leaves neither a partial file nor an empty MAPS
    // folder.
    EXPECT_EQ(s.Tree("out"), (std::vector<std::string>{"DATA", "DATA/A.INI"}));
}

// Any number of workers writes the same files and tells the same lines as
// one: each name is decided in the package's order, also where something
// stands in the way (a file already there, a file where a folder goes, a
// packed file where another needs a folder) and where a file cannot be read.
TEST(Extract, WorkersWriteAndTellWhatOneWorkerDoes) {
    std::vector<MiniFile> files;
    for (int folder = 0; folder < 24; ++folder) {
        for (int k = 0; k < 25; ++k) {
            char name[40];
            std::snprintf(name, sizeof name, "AUDIO\\F%02d\\S%03d.WAV", folder, k);
            // The 600 files are 100 to 988 bytes long. The seed wraps at 256, so F10\S006 gets
            // seed 0 like F00\S000, but files with the same k, and so the same length, always have
            // different seeds; content put under a wrong name would show.
            files.push_back({name, Noise(100 + 37 * k, static_cast<uint8_t>(folder * 25 + k)), ""});
        }
    }
    // SUB is packed as a file and is also needed as a folder, so only one of the two can be
    // written. Which one depends on the order of decisions, which must not change with the
    // workers.
    files.push_back({"AUDIO\\F03\\SUB", "a file where a folder goes", ""});
    files.push_back({"AUDIO\\F03\\SUB\\X.WAV", "below it", ""});
    // A file far longer than the others keeps one worker busy while the rest go on, so lines told
    // as files finish, and not in the package's order, would show up as a difference.
    files.push_back({"MAPS\\LONG.QDM", Noise(6000000, 7), ""});
    files.push_back({"MAPS\\BROKEN.QDM", Noise(9000, 2), ""});
    std::string package = MakePackage(files);
    // BROKEN's packet ends past the end of the file.
    const size_t broken = EntryIndexOf(package, "MAPS\\BROKEN.QDM");
    PutLE(package, PacketEntryAt(package, GetLE(package, FileEntryAt(broken) + 92)) + 4,
          0x7FFFF000u);
    FixChecksum(package);
    Scratch s;
    s.Write("many.QDX", package);

    RunResult first;
    std::map<std::string, std::string> written;
    for (const char* jobs : {"1", "", "5"}) {
        SCOPED_TRACE(testing::Message() << "--jobs " << jobs);
        fs::remove_all(s / "out");
        // Two obstacles, rebuilt for each pass: a file in the place of one packed file, and a file
        // where the folder F12 goes, which blocks all 25 files packed below it.
        s.Write("out/AUDIO/F07/S010.WAV", "in the way");
        s.Write("out/AUDIO/F12", "a file where a folder goes");
        std::vector<std::string> args = {"extract", "many.QDX", "out"};
        // For the empty entry the option is left out and the command picks the number of workers
        // itself.
        if (*jobs != '\0') {
            args.insert(args.begin() + 1, {"--jobs", jobs});
        }
        RunResult run = s.Qdx(args);
        std::map<std::string, std::string> tree;
        for (const std::string& entry : s.Tree("out")) {
            tree[entry] = fs::is_directory(s / "out" / entry) ? "" : s.Read("out/" + entry);
        }
        // The first pass, with one worker, is checked in detail and then becomes the reference.
        // Later passes do not come here, as the tree holds at least the two obstacles and so is
        // not empty.
        if (written.empty()) {
            EXPECT_EQ(run.Status, 1) << run.Output;
            EXPECT_TRUE(HasLine(run, "refused: AUDIO\\F07\\S010.WAV: a file of that name exists"))
                << run.Output;
            EXPECT_TRUE(HasLine(run, "refused: AUDIO\\F12\\S000.WAV: ")) << run.Output;
            EXPECT_TRUE(HasLine(run, "failed: MAPS\\BROKEN.QDM: ")) << run.Output;
            EXPECT_EQ(tree["MAPS/LONG.QDM"].size(), 6000000u);
            first = run;
            written = tree;
            continue;
        }
        EXPECT_EQ(run.Status, first.Status);
        EXPECT_EQ(run.Output, first.Output);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print the contents of the files into
        // the log when they differ.
        EXPECT_TRUE(tree == written);
    }
}

} // namespace
} // namespace qdxtest
