// Game folders on which the Linux build must do what the Windows build does:
// pack the files its folder search found, store names in the Windows code
// page, keep read-only files, refuse names that Windows forbids, and never
// wait on a special file. Where a Linux folder holds what a Windows folder
// cannot, the cases run on the native build only.
#include "e2e/GameFolder.h"
#include "e2e/PackageCheck.h"
#include "support/ChunkBytes.h"
#include "support/ExitStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace e2e {
namespace {

using Lines = std::vector<std::string>;
using testsupport::Big;
using testsupport::ExitCode;
using testsupport::IffChunk;
using testsupport::Little;
using testsupport::RiffChunk;

const char* const kHostOnlyCase = "a Windows folder cannot hold names that differ only in case";
const char* const kStaging = "Olvex_campaign_temp_file.bin";

// Sets (or, with null, removes) environment variables for the life of the
// object; the tool inherits them.
class Environment {
  public:
    Environment() = default;
    ~Environment() {
        for (auto it = Saved.rbegin(); it != Saved.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        Saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        if (value == nullptr) {
            ::unsetenv(name);
        } else {
            ::setenv(name, value, 1);
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
};

// The environment of the code-page cases: the native build's default code
// page, and for Wine a locale whose ANSI code page is 1252 and whose file
// names are UTF-8 (a locale that the system does not have makes Wine read
// names in another character set).
void PinCodePage(Environment& env) {
    env.Set("OLVEX_CODEPAGE", nullptr);
    env.Set("LC_ALL", "C.UTF-8");
}

// The lines after "Building campaign file".
Lines AfterBuilding(const RunResult& run) {
    Lines rest = AfterUsage(run);
    auto at = std::find(rest.begin(), rest.end(), "Building campaign file");
    EXPECT_NE(at, rest.end()) << run.Output;
    return at == rest.end() ? Lines{} : Lines(at + 1, rest.end());
}

Lines Sorted(Lines lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The lines after "Building campaign file" that start with prefix, sorted.
Lines Picked(const RunResult& run, const std::string& prefix) {
    Lines picked;
    for (const std::string& line : AfterBuilding(run)) {
        if (line.rfind(prefix, 0) == 0) {
            picked.push_back(line);
        }
    }
    std::sort(picked.begin(), picked.end());
    return picked;
}

// UTF-8 text of Latin-1 characters in code page 1252, where they have the
// same numbers.
std::string Cp1252(const std::string& utf8) {
    std::string out;
    for (size_t at = 0; at < utf8.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(utf8[at]);
        if (c == 0xC2 || c == 0xC3) {
            out += static_cast<char>(((c & 0x03) << 6) | (utf8[++at] & 0x3F));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A name as the tool under test prints it: UTF-8 on Linux, the code page's
// bytes from the Windows build.
std::string Shown(const std::string& utf8) {
    return UnderEmulator() ? Cp1252(utf8) : utf8;
}

// A found path in a line of the tool: as on disk on Linux, with the
// pattern's backslashes and the code page's bytes from the Windows build.
std::string ShownPath(const std::string& onDisk, const std::string& fromWindows) {
    return UnderEmulator() ? fromWindows : onDisk;
}

// A PCM sound of 16-bit samples; the channel count tells two apart.
std::string SoundWith(uint16_t channels) {
    std::string fmt = Little(1u | uint32_t{channels} << 16) + Little(22050) +
                      Little(22050u * 2u * channels) + Little(2u * channels | 16u << 16);
    return testsupport::Wave(RiffChunk("fmt ", fmt) + RiffChunk("data", "samples"));
}

std::string SpriteWith(char fill) {
    return testsupport::Sprite(IffChunk("HEDR", std::string(40, fill)) + IffChunk("BODY", "px"));
}

PackedFile Packed(const std::string& name, const std::string& bytes) {
    std::string header;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".WAV") == 0) {
        header = SoundCopyOf(bytes);
    } else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".QDR") == 0) {
        header = SpriteCopyOf(bytes);
    }
    return PackedFile{name, bytes, header};
}

struct Files {
    std::vector<std::pair<std::string, std::string>> List; // path on disk, bytes

    void WriteTo(const GameFolder& game) const {
        for (const auto& [path, bytes] : List) {
            game.Write(path, bytes);
        }
    }
};

// Runs a build that must succeed and checks its package against the model,
// byte by byte outside the seal fields; returns the run.
RunResult BuildAndCheck(const GameFolder& game, const std::vector<std::string>& args,
                        const std::string& packagePath, const Campaign& model) {
    RunResult run = game.Run(args);
    EXPECT_EQ(run.Status, 0) << run.Output;
    EXPECT_FALSE(run.Lines.empty());
    if (!run.Lines.empty()) {
        EXPECT_EQ(run.Lines.back(), "Olvex_campaign completed successfully.") << run.Output;
    }
    EXPECT_EQ(CheckPackage(game.Read(packagePath), model), Lines{});
    return run;
}

// ---- the file packed is the file the scan found --------------------------

struct FoundCase {
    const char* Name;
    Files OnDisk;
    std::string Campaign; // its name
    std::vector<PackedFile> Packed;
};

void PrintTo(const FoundCase& c, std::ostream* out) {
    *out << c.Name;
}

class FoundEntries : public testing::TestWithParam<FoundCase> {};

TEST_P(FoundEntries, ArePacked) {
    if (UnderEmulator()) {
        GTEST_SKIP() << kHostOnlyCase;
    }
    const FoundCase& c = GetParam();
    GameFolder game;
    c.OnDisk.WriteTo(game);
    Campaign model{"Fp", 1000000, c.Packed};
    BuildAndCheck(game, {"Fp", "1.0", c.Campaign}, c.Campaign + ".QDX", model);
}

INSTANTIATE_TEST_SUITE_P(
    LinuxParity, FoundEntries,
    testing::Values(
        // The settings search finds n.ini; N.ini beside it is not listed.
        FoundCase{"SettingsFileBesideItsCaseTwin",
                  {{{"Data/CampaignData/n.ini", "found"}, {"Data/CampaignData/N.ini", "twin!"}}},
                  "n",
                  {Packed("DATA\\CAMPAIGNDATA\\N.INI", "found")}},
        // The search lists Audio/N; the tree AUDIO/N is never listed, and its
        // files give neither bytes nor header copies.
        FoundCase{"TreeBesideItsCaseTwin",
                  {{{"Data/CampaignData/N.ini", "s"},
                    {"Audio/N/a.dat", "listed"},
                    {"AUDIO/N/A.DAT", "other tree"},
                    {"Audio/N/t.wav", SoundWith(1)},
                    {"AUDIO/N/T.WAV", SoundWith(2)},
                    {"Audio/N/s.qdr", SpriteWith('s')},
                    {"AUDIO/N/S.QDR", SpriteWith('S')}}},
                  "N",
                  {Packed("DATA\\CAMPAIGNDATA\\N.INI", "s"), Packed("AUDIO\\N\\A.DAT", "listed"),
                   Packed("AUDIO\\N\\T.WAV", SoundWith(1)),
                   Packed("AUDIO\\N\\S.QDR", SpriteWith('s'))}},
        // A file and a folder whose names differ only in case.
        FoundCase{"FileBesideAFolderOfItsName",
                  {{{"Data/CampaignData/N.ini", "s"},
                    {"Audio/N/x.dat", "file"},
                    {"Audio/N/X.DAT/inner.dat", "inner"}}},
                  "N",
                  {Packed("DATA\\CAMPAIGNDATA\\N.INI", "s"), Packed("AUDIO\\N\\X.DAT", "file"),
                   Packed("AUDIO\\N\\X.DAT\\INNER.DAT", "inner")}}),
    [](const testing::TestParamInfo<FoundCase>& info) { return std::string(info.param.Name); });

// ---- names in the Windows code page ----------------------------------------

// The same package from both builds: names outside ASCII in code page 1252,
// upper-cased in ASCII only, hashed and measured in that code page; the
// console shows them as the build's console does.
TEST(LinuxParity, NamesOutsideAsciiArePackedInTheCodePage) {
    Environment env;
    PinCodePage(env);
    GameFolder game;
    // "AUDIO\CôTE\" and 64 'é' and ".WAV": 79 bytes in the code page, far
    // more in UTF-8.
    std::string longName;
    for (int n = 0; n < 64; ++n) {
        longName += "é";
    }
    const std::string noHedr = testsupport::Sprite(IffChunk("BODY", "body"));
    Files{{{"Data/CampaignData/Côte.ini", "[campaign]"},
           {"Audio/Côte/café crème.dat", "coffee"},
           {"Audio/Côte/Ünïcödé/naïve.wav", SoundWith(1)},
           {"Audio/Côte/" + longName + ".wav", "w"},
           {"Voice/Côte/épée.qdr", noHedr}}}
        .WriteTo(game);
    Campaign model{"Cp",
                   1000000,
                   {Packed(Cp1252("DATA\\CAMPAIGNDATA\\CôTE.INI"), "[campaign]"),
                    Packed(Cp1252("AUDIO\\CôTE\\CAFé CRèME.DAT"), "coffee"),
                    Packed(Cp1252("AUDIO\\CôTE\\ÜNïCöDé\\NAïVE.WAV"), SoundWith(1)),
                    Packed(Cp1252("AUDIO\\CôTE\\" + longName + ".WAV"), "w"),
                    Packed(Cp1252("VOICE\\CôTE\\éPéE.QDR"), noHedr)}};
    RunResult run = BuildAndCheck(game, {"Cp", "1.0", "Côte"}, "Côte.QDX", model);
    EXPECT_EQ(
        Picked(run, "Adding '"),
        Sorted({Shown("Adding 'AUDIO\\CôTE\\" + longName + ".WAV' length: 1"),
                Shown("Adding 'AUDIO\\CôTE\\CAFé CRèME.DAT' length: 6"),
                Shown("Adding 'AUDIO\\CôTE\\ÜNïCöDé\\NAïVE.WAV' length: " +
                      std::to_string(SoundWith(1).size())),
                Shown("Adding 'DATA\\CAMPAIGNDATA\\CôTE.INI' length: 10"),
                Shown("Adding 'VOICE\\CôTE\\éPéE.QDR' length: " + std::to_string(noHedr.size()))}))
        << run.Output;
    EXPECT_EQ(Picked(run, "Sprite "),
              Lines{Shown("Sprite VOICE\\CôTE\\éPéE.QDR missing HEDR chunk.")});
}

// A file whose name lies outside ASCII yields fewer bytes than its length
// while it is staged: the line that ends the build names it as the Adding
// line before it does.
TEST(LinuxParity, ReadErrorNamesTheFileAsTheConsoleShowsNames) {
    const std::string source = ShortReadSource();
    if (source.empty() || UnderEmulator()) {
        GTEST_SKIP() << "needs a Linux file that reads shorter than its length";
    }
    Environment env;
    PinCodePage(env);
    GameFolder game;
    game.Write("Data/CampaignData/Côte.ini", "[campaign]");
    fs::create_directories(game.Path() / "Audio/Côte");
    fs::create_symlink(source, game.Path() / "Audio/Côte/café.dat");
    RunResult run = game.Run({"Cp", "1.0", "Côte"});
    EXPECT_EQ(run.Status, ExitCode(21)) << run.Output;
    Lines rest = AfterBuilding(run);
    ASSERT_GE(rest.size(), 2u) << run.Output;
    EXPECT_EQ(rest[rest.size() - 2].rfind("Adding 'AUDIO\\CôTE\\CAFé.DAT' length: ", 0), 0u)
        << run.Output;
    EXPECT_EQ(rest.back(), "Error reading AUDIO\\CôTE\\CAFé.DAT.") << run.Output;
    EXPECT_EQ(game.Entries(), (std::vector<std::string>{"Audio", "Data"}));
}

struct RefusedCase {
    const char* Name;
    Files OnDisk;
    const char* CodePage = nullptr; // OLVEX_CODEPAGE; null: unset
    Lines Expected;                 // all lines after "Building campaign file"
    const char* HostOnly = nullptr; // why the Windows build cannot show it
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.Name;
}

class RefusedNames : public testing::TestWithParam<RefusedCase> {};

// The build ends before anything is staged, with status 25, and leaves
// nothing behind.
TEST_P(RefusedNames, EndTheBuild) {
    const RefusedCase& c = GetParam();
    if (c.HostOnly != nullptr && UnderEmulator()) {
        GTEST_SKIP() << c.HostOnly;
    }
    Environment env;
    PinCodePage(env);
    env.Set("OLVEX_CODEPAGE", c.CodePage);
    GameFolder game;
    game.Write("Data/CampaignData/Demo.ini", "s");
    c.OnDisk.WriteTo(game);
    std::vector<std::string> before = game.Entries();
    RunResult run = game.Run({"Dm", "1.0", "Demo"});
    EXPECT_EQ(run.Status, ExitCode(25)) << run.Output;
    EXPECT_EQ(AfterBuilding(run), c.Expected);
    EXPECT_EQ(game.Entries(), before);
}

const char* const kOutside1252 = "This name cannot be written in code page 1252:";
const char* const kForbidden = "This name holds a character that Windows does not allow in names:";
const char* const kDevice = "This name is a device name that Windows keeps for itself:";
const char* const kDroppedEnd =
    "This name ends in a dot or a space, which Windows drops from names:";

INSTANTIATE_TEST_SUITE_P(
    LinuxParity, RefusedNames,
    testing::Values(
        RefusedCase{.Name = "Cyrillic",
                    .OnDisk = {{{"Audio/Demo/a.dat", "a"}, {"Audio/Demo/Жук.dat", "x"}}},
                    .Expected = {kOutside1252,
                                 "  " + ShownPath("Audio/Demo/Жук.dat", "Audio\\Demo\\???.dat"),
                                 "Rename it."}},
        // The system's "best fit" would make it a.dat, a name of another file.
        RefusedCase{.Name = "BestFitLookAlike",
                    .OnDisk = {{{"Audio/Demo/ā.dat", "x"}}},
                    .Expected = {kOutside1252,
                                 "  " + ShownPath("Audio/Demo/ā.dat", "Audio\\Demo\\?.dat"),
                                 "Rename it."}},
        // A folder whose name the code page cannot hold is not entered.
        RefusedCase{.Name = "Folder",
                    .OnDisk = {{{"Voice/Demo/Жук/readme.txt", "x"}}},
                    .Expected = {kOutside1252,
                                 "  " + ShownPath("Voice/Demo/Жук", "Voice\\Demo\\???"),
                                 "Rename it."}},
        RefusedCase{.Name = "OtherCodePage",
                    .OnDisk = {{{"Audio/Demo/Жук.dat", "x"}, {"Audio/Demo/café.dat", "x"}}},
                    .CodePage = "1251",
                    .Expected = {"This name cannot be written in code page 1251:",
                                 "  Audio/Demo/café.dat", "Rename it."},
                    .HostOnly = "OLVEX_CODEPAGE belongs to the Linux build"},
        RefusedCase{.Name = "UnknownCodePage",
                    .OnDisk = {{{"Audio/Demo/a.dat", "x"}}},
                    .CodePage = "bogus",
                    .Expected = {"OLVEX_CODEPAGE=bogus names no code page known here.",
                                 "Give the number of a Windows code page, such as 1252, or leave "
                                 "it unset."},
                    .HostOnly = "OLVEX_CODEPAGE belongs to the Linux build"},
        // EBCDIC and the other code pages that change ASCII: the folder
        // names and extensions the tool looks for would no longer match.
        RefusedCase{.Name = "Ebcdic037",
                    .OnDisk = {{{"Audio/Demo/th\xC3\xA9.wav", "x"}}},
                    .CodePage = "037",
                    .Expected = {"OLVEX_CODEPAGE=037 names a code page that changes the ASCII "
                                 "letters, digits or punctuation of names.",
                                 "Give the number of a Windows code page, such as 1252, or leave "
                                 "it unset."},
                    .HostOnly = "OLVEX_CODEPAGE belongs to the Linux build"},
        RefusedCase{.Name = "Utf16",
                    .OnDisk = {{{"Audio/Demo/a.dat", "x"}}},
                    .CodePage = "1200",
                    .Expected = {"OLVEX_CODEPAGE=1200 names a code page that changes the ASCII "
                                 "letters, digits or punctuation of names.",
                                 "Give the number of a Windows code page, such as 1252, or leave "
                                 "it unset."},
                    .HostOnly = "OLVEX_CODEPAGE belongs to the Linux build"},
        RefusedCase{.Name = "OutsideAscii20127",
                    .OnDisk = {{{"Audio/Demo/caf\xC3\xA9.dat", "x"}}},
                    .CodePage = "20127",
                    .Expected = {"This name cannot be written in code page 20127:",
                                 "  Audio/Demo/caf\xC3\xA9.dat", "Rename it."},
                    .HostOnly = "OLVEX_CODEPAGE belongs to the Linux build"},
        RefusedCase{.Name = "Wildcard",
                    .OnDisk = {{{"Audio/Demo/a?.dat", "x"}}},
                    .Expected = {kForbidden, "  Audio/Demo/a?.dat", "Rename it."},
                    .HostOnly = "a Windows folder cannot hold such a name"},
        // Windows would open the device: the file's bytes would be lost.
        RefusedCase{.Name = "DeviceFile",
                    .OnDisk = {{{"Audio/Demo/a.dat", "a"}, {"Audio/Demo/nul.wav", "x"}}},
                    .Expected = {kDevice,
                                 "  " + ShownPath("Audio/Demo/nul.wav", "Audio\\Demo\\nul.wav"),
                                 "Rename it."}},
        RefusedCase{
            .Name = "DeviceWithExtension",
            .OnDisk = {{{"Cinematics/Demo/CON.dat", "x"}}},
            .Expected = {kDevice,
                         "  " + ShownPath("Cinematics/Demo/CON.dat", "Cinematics\\Demo\\CON.dat"),
                         "Rename it."}},
        RefusedCase{
            .Name = "DeviceWithSuperscript",
            .OnDisk = {{{"Audio/Demo/Com³.dat", "x"}}},
            .Expected = {kDevice,
                         "  " + ShownPath("Audio/Demo/Com³.dat", Cp1252("Audio\\Demo\\Com³.dat")),
                         "Rename it."}},
        // Windows reaches the console by these names as it reaches CON.
        RefusedCase{
            .Name = "ConsoleInput",
            .OnDisk = {{{"Audio/Demo/conin$.wav", "x"}}},
            .Expected = {kDevice,
                         "  " + ShownPath("Audio/Demo/conin$.wav", "Audio\\Demo\\conin$.wav"),
                         "Rename it."}},
        // Windows drops a dot or a space at the end of a name, and would
        // open another folder or none.
        RefusedCase{.Name = "FolderEndingInADot",
                    .OnDisk = {{{"Audio/Demo/trail./x.wav", "x"}}},
                    .Expected = {kDroppedEnd, "  Audio/Demo/trail.", "Rename it."},
                    .HostOnly = "a Windows folder cannot hold such a name"},
        RefusedCase{.Name = "DeviceFolder",
                    .OnDisk = {{{"Voice/Demo/Aux/line.wav", "x"}}},
                    .Expected = {kDevice, "  " + ShownPath("Voice/Demo/Aux", "Voice\\Demo\\Aux"),
                                 "Rename it."}},
        RefusedCase{.Name = "Backslash",
                    .OnDisk = {{{"Audio/Demo/b\\c.dat", "x"}}},
                    .Expected = {kForbidden, "  Audio/Demo/b\\c.dat", "Rename it."},
                    .HostOnly = "a Windows folder cannot hold such a name"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.Name); });

// Another code page, and names that are not UTF-8 at all (taken as they
// are), on the native build.
TEST(LinuxParity, CodePageOfTheUsersChoice) {
    if (UnderEmulator()) {
        GTEST_SKIP() << "OLVEX_CODEPAGE belongs to the Linux build";
    }
    Environment env;
    PinCodePage(env);
    env.Set("OLVEX_CODEPAGE", "1251");
    GameFolder game;
    Files{{{"Data/CampaignData/Demo.ini", "s"},
           {"Audio/Demo/Жук.dat", "beetle"},
           {"Audio/Demo/\xE9t\xE9.dat", "summer"}}}
        .WriteTo(game);
    Campaign model{"Dm",
                   1000000,
                   {Packed("DATA\\CAMPAIGNDATA\\DEMO.INI", "s"),
                    Packed("AUDIO\\DEMO\\\xC6\xF3\xEA.DAT", "beetle"),
                    Packed("AUDIO\\DEMO\\\xE9T\xE9.DAT", "summer")}};
    RunResult run = BuildAndCheck(game, {"Dm", "1.0", "Demo"}, "Demo.QDX", model);
    // The console shows what the package holds, read in the code page.
    EXPECT_EQ(Picked(run, "Adding '"), Sorted({"Adding 'AUDIO\\DEMO\\Жук.DAT' length: 6",
                                               "Adding 'AUDIO\\DEMO\\йTй.DAT' length: 6",
                                               "Adding 'DATA\\CAMPAIGNDATA\\DEMO.INI' length: 1"}))
        << run.Output;
}

// Windows code pages that the system's converter knows by another name than
// CP<number>, and that keep ASCII, are taken; EBCDIC's others are refused.
TEST(LinuxParity, CodePagesKnownByOtherNames) {
    if (UnderEmulator()) {
        GTEST_SKIP() << "OLVEX_CODEPAGE belongs to the Linux build";
    }
    struct Case {
        const char* CodePage;
        std::string Packed; // the name of caf\xE9.dat as the package stores it
    };
    const Case cases[] = {
        {"28591", "AUDIO\\DEMO\\CAF\xE9.DAT"},
        {"28605", "AUDIO\\DEMO\\CAF\xE9.DAT"},
        {"01252", "AUDIO\\DEMO\\CAF\xE9.DAT"},
        {"850", "AUDIO\\DEMO\\CAF\x82.DAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.CodePage);
        Environment env;
        PinCodePage(env);
        env.Set("OLVEX_CODEPAGE", c.CodePage);
        GameFolder game;
        Files{{{"Data/CampaignData/Demo.ini", "s"}, {"Audio/Demo/caf\xC3\xA9.dat", "coffee"}}}
            .WriteTo(game);
        Campaign model{"Dm",
                       1000000,
                       {Packed("DATA\\CAMPAIGNDATA\\DEMO.INI", "s"), Packed(c.Packed, "coffee")}};
        BuildAndCheck(game, {"Dm", "1.0", "Demo"}, "Demo.QDX", model);
    }
    for (const char* ebcdic : {"500", "875", "1026"}) {
        SCOPED_TRACE(ebcdic);
        Environment env;
        env.Set("OLVEX_CODEPAGE", ebcdic);
        GameFolder game;
        game.Write("Data/CampaignData/Demo.ini", "s");
        RunResult run = game.Run({"Dm", "1.0", "Demo"});
        EXPECT_EQ(run.Status, ExitCode(25)) << run.Output;
        EXPECT_EQ(game.Entries(), (std::vector<std::string>{"Data"}));
    }
}

// ---- read-only files ---------------------------------------------------------

struct ReadOnlyCase {
    const char* Name;
    std::string File;     // made read-only before the run
    int Status;           // of the run
    std::string LastLine; // how the last line starts
};

void PrintTo(const ReadOnlyCase& c, std::ostream* out) {
    *out << c.Name;
}

class ReadOnlyFiles : public testing::TestWithParam<ReadOnlyCase> {};

// The file is not created over and not removed, also when the superuser runs
// the tool; everything else that the build made is removed.
TEST_P(ReadOnlyFiles, AreKept) {
    const ReadOnlyCase& c = GetParam();
    GameFolder game;
    game.Write("Data/CampaignData/Demo.ini", "s");
    game.Write("Audio/Demo/a.wav", SoundWith(1));
    game.Write(c.File, "keep me");
    fs::permissions(game.Path() / c.File,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    RunResult run = game.Run({"Dm", "1.0", "Demo"});
    EXPECT_EQ(run.Status, ExitCode(c.Status)) << run.Output;
    ASSERT_FALSE(run.Lines.empty());
    EXPECT_EQ(run.Lines.back().rfind(c.LastLine, 0), 0u) << run.Output;
    EXPECT_EQ(game.Read(c.File), "keep me");
    std::vector<std::string> left = {"Audio", "Data", c.File};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(game.Entries(), left);
}

INSTANTIATE_TEST_SUITE_P(
    LinuxParity, ReadOnlyFiles,
    testing::Values(ReadOnlyCase{"Package", "Demo.QDX", 676, "Couldn't open output file Demo.QDX"},
                    // The package's name reaches the file of another letter case.
                    ReadOnlyCase{"PackageInOtherCase", "demo.qdx", 676,
                                 "Couldn't open output file Demo.QDX"},
                    ReadOnlyCase{"StagingFile", kStaging, 20, "ERROR - 'temp.bin' NULL pointer "},
                    ReadOnlyCase{"LayoutFile", "Olvex_campaign_temp_file.tmp", 20,
                                 "ERROR - creating temp file NULL pointer "},
                    ReadOnlyCase{"HeaderCopyFile", "header_info_temp_file.bin", 20,
                                 "ERROR - creating header info file NULL pointer "}),
    [](const testing::TestParamInfo<ReadOnlyCase>& info) { return std::string(info.param.Name); });

// ---- campaign names that Windows cannot use ------------------------------------

// The package cannot be created under such a name, so the build ends before
// the scan: the name never reaches a folder search as a wildcard.
TEST(LinuxParity, CampaignNamesThatWindowsForbids) {
    for (const char* name : {"A*", "A?", "A<", "A>", "A|", "A\""}) {
        SCOPED_TRACE(name);
        GameFolder game;
        game.Write("Data/CampaignData/AB.ini", "settings");
        game.Write("Audio/AB/x.dat", "x");
        RunResult run = game.Run({"Ab", "1.0", name});
        EXPECT_EQ(run.Status, ExitCode(676)) << run.Output;
        EXPECT_EQ(AfterBuilding(run),
                  Lines{"Couldn't open output file " + std::string(name) + ".QDX"});
        EXPECT_EQ(game.Entries(), (std::vector<std::string>{"Audio", "Data"}));
    }
}

// A campaign name names one settings file and one folder in each content
// root of this game folder: one that leaves it, or names a device that
// Windows would open in place of the package, creates nothing anywhere.
TEST(LinuxParity, CampaignNamesThatNameAPathOrADevice) {
    for (const char* name : {"../T", "..", ".", "a/../../T", "sub\\..\\..\\T", "T/", "NUL", "con",
                             "Com1", "lpt9", "LPT¹", "aux.txt", "PRN .x"}) {
        SCOPED_TRACE(name);
        GameFolder game;
        game.Write("Data/CampaignData/T.ini", "settings");
        game.Write("Audio/T/x.dat", "x");
        RunResult run = game.Run({"Ab", "1.0", name});
        EXPECT_EQ(run.Status, ExitCode(676)) << run.Output;
        EXPECT_EQ(AfterBuilding(run), Lines{"Couldn't open output file " + Shown(name) + ".QDX"});
        EXPECT_EQ(game.Entries(), (std::vector<std::string>{"Audio", "Data"}));
        EXPECT_FALSE(fs::exists(game.Path().parent_path() / "T.QDX"));
        EXPECT_FALSE(fs::exists(game.Path().parent_path().parent_path() / "T.QDX"));
    }
}

// ---- special files -----------------------------------------------------------

// Releases anyone who waits to read one of the named pipes once the run has
// taken longer than any build of a few bytes does, and tells whether it had
// to: a reader blocked on a pipe without a writer goes on once a writer opens
// it, and sees its end at once.
class PipeWatch {
  public:
    explicit PipeWatch(std::vector<fs::path> pipes)
        : Pipes(std::move(pipes)), Thread([this] { Watch(); }) {}
    ~PipeWatch() {
        Done = true;
        Thread.join();
    }
    PipeWatch(const PipeWatch&) = delete;
    PipeWatch& operator=(const PipeWatch&) = delete;

    void Finished() { Done = true; }
    bool Released() const { return Freed; }

  private:
    void Watch() {
        const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!Done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (std::chrono::steady_clock::now() < patience) {
                continue;
            }
            for (const fs::path& pipe : Pipes) {
                int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    Freed = true;
                    ::close(fd);
                }
            }
        }
    }

    std::vector<fs::path> Pipes;
    std::atomic<bool> Done{false};
    std::atomic<bool> Freed{false};
    std::thread Thread;
};

struct SpecialCase {
    const char* Name;
    std::string Entry; // under Audio/Demo
    std::string Packed;
    void (*Make)(const fs::path& at);
};

void PrintTo(const SpecialCase& c, std::ostream* out) {
    *out << c.Name;
}

void MakePipe(const fs::path& at) {
    ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
}

class SpecialFiles : public testing::TestWithParam<SpecialCase> {};

// A pipe, a socket or a device ends the build where staging cannot open it,
// without waiting, and leaves nothing behind.
TEST_P(SpecialFiles, NeverBlockTheBuild) {
    if (UnderEmulator()) {
        GTEST_SKIP() << "a Windows folder holds no pipes, sockets or devices";
    }
    const SpecialCase& c = GetParam();
    GameFolder game;
    game.Write("Data/CampaignData/Demo.ini", "s");
    game.Write("Audio/Demo/ok.dat", "ok");
    const fs::path entry = game.Path() / "Audio/Demo" / c.Entry;
    c.Make(entry);
    std::vector<fs::path> pipes;
    for (const auto& e : fs::directory_iterator(game.Path() / "Audio/Demo")) {
        if (fs::is_fifo(e.path())) {
            pipes.push_back(e.path());
        }
    }
    RunResult run;
    bool released;
    {
        PipeWatch watch(pipes);
        run = game.Run({"Dm", "1.0", "Demo"});
        watch.Finished();
        released = watch.Released();
    }
    EXPECT_FALSE(released) << "the build waited on a pipe";
    EXPECT_EQ(run.Status, ExitCode(20)) << run.Output;
    Lines rest = AfterBuilding(run);
    ASSERT_GE(rest.size(), 2u) << run.Output;
    EXPECT_EQ(rest[rest.size() - 2], "Adding '" + c.Packed + "' length: -1") << run.Output;
    EXPECT_EQ(rest.back().rfind("ERROR - Failed to open file. NULL pointer ", 0), 0u) << run.Output;
    EXPECT_EQ(game.Entries(), (std::vector<std::string>{"Audio", "Data"}));
}

INSTANTIATE_TEST_SUITE_P(
    LinuxParity, SpecialFiles,
    testing::Values(SpecialCase{"Pipe", "pipe.dat", "AUDIO\\DEMO\\PIPE.DAT", MakePipe},
                    // A sound gets no header copy, which would open it first.
                    SpecialCase{"PipeNamedAsASound", "pipe.wav", "AUDIO\\DEMO\\PIPE.WAV", MakePipe},
                    SpecialCase{"LinkToAPipe", "link.qdr", "AUDIO\\DEMO\\LINK.QDR",
                                [](const fs::path& at) {
                                    MakePipe(at.parent_path() / "pipe.scc");
                                    fs::create_symlink("pipe.scc", at);
                                }},
                    SpecialCase{"LinkToADevice", "null.dat", "AUDIO\\DEMO\\NULL.DAT",
                                [](const fs::path& at) { fs::create_symlink("/dev/null", at); }},
                    SpecialCase{"Socket", "socket.dat", "AUDIO\\DEMO\\SOCKET.DAT",
                                [](const fs::path& at) {
                                    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
                                    ASSERT_GE(sock, 0);
                                    sockaddr_un address{};
                                    address.sun_family = AF_UNIX;
                                    ASSERT_LT(at.native().size(), sizeof address.sun_path);
                                    std::snprintf(address.sun_path, sizeof address.sun_path, "%s",
                                                  at.c_str());
                                    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address),
                                                     sizeof address),
                                              0);
                                    ::close(sock);
                                }}),
    [](const testing::TestParamInfo<SpecialCase>& info) { return std::string(info.param.Name); });

// ---- the duplicate-name refusal ------------------------------------------------

// Names of 79 characters: the refusal's lines hold both paths, the shared
// name and the advice whole, each well within the console's 258 characters.
TEST(LinuxParity, DuplicateRefusalFitsTheConsole) {
    if (UnderEmulator()) {
        GTEST_SKIP() << kHostOnlyCase;
    }
    GameFolder game;
    game.Write("Data/CampaignData/Demo.ini", "s");
    const std::string lower = std::string(64, 'a') + ".wav";
    const std::string mixed = "A" + std::string(63, 'a') + ".Wav";
    game.Write("Audio/Demo/" + lower, "1");
    game.Write("Audio/Demo/" + mixed, "2");
    RunResult run = game.Run({"Dm", "1.0", "Demo"});
    EXPECT_EQ(run.Status, ExitCode(24)) << run.Output;
    Lines rest = AfterBuilding(run);
    ASSERT_EQ(rest.size(), 4u) << run.Output;
    EXPECT_EQ(rest[0],
              "Files would both be packed as AUDIO\\DEMO\\" + std::string(64, 'A') + ".WAV:");
    Lines paths = {rest[1], rest[2]};
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (Lines{"  Audio/Demo/" + mixed, "  Audio/Demo/" + lower}));
    EXPECT_EQ(rest[3], "Rename one of them.");
    for (const std::string& line : rest) {
        EXPECT_LT(line.size(), 200u) << line;
    }
    EXPECT_EQ(game.Entries(), (std::vector<std::string>{"Audio", "Data"}));
}

} // namespace
} // namespace e2e
