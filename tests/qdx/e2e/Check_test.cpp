// check before packing: each broken folder lists every fault with the
// status that the packer, run on the same folder, really ends with, and on
// sound folders the planned size is the size of the package built.
#include "qdx/e2e/QdxRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace qdxtest {
namespace {

namespace fs = std::filesystem;

// The statuses that check lists, in order, from its "status N" lines.
std::vector<int> ListedStatuses(const std::string& output) {
    std::vector<int> statuses;
    // The pattern begins with a newline, so a status on the very first line of the output would
    // not be counted. "\n  status 677" gives 677.
    const std::regex line("\\n  status ([0-9]+)");
    // The iterator refers to the regex without copying it, so the regex has to be a named object
    // that outlives the loop.
    for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it) {
        statuses.push_back(std::stoi((*it)[1]));
    }
    return statuses;
}

// Returns 0 when the output has no package line, which no built package can equal, so a missing
// line shows up as a wrong size.
uint64_t PlannedSize(const std::string& output) {
    std::smatch match;
    const std::regex line("\\n  package +.*\\.QDX, ([0-9,]+) bytes");
    if (!std::regex_search(output, match, line)) {
        return 0;
    }
    std::string digits = match[1];
    // stoull stops at the first character that is not a digit: "1,234" would be read as 1 if the
    // commas stayed.
    std::erase(digits, ',');
    return std::stoull(digits);
}

struct BrokenCase {
    const char* What;
    std::vector<std::pair<std::string, std::string>> Files; // below the game folder
    std::vector<std::string> Folders;                       // made empty
    std::vector<int> Listed;                                // check's statuses, in order
    const char* HostOnly = nullptr;
    std::function<void(const Scratch&)> Make = nullptr; // what files cannot say
};

const std::string kSettings = "Data/CampaignData/Tide.ini";

TEST(Check, ListsEveryFaultWithThePackersStatus) {
    const std::string tooLong = "Audio/Tide/" + std::string(70, 'n') + ".wav.dat";
    const BrokenCase cases[] = {
        {"no settings file", {{"Audio/Tide/a.dat", "a"}}, {}, {677}},
        {"a name too long", {{kSettings, "s"}, {tooLong, "x"}}, {}, {999}},
        {"a name Windows forbids",
         {{kSettings, "s"}, {"Audio/Tide/a?.dat", "x"}},
         {},
         {25},
         "a Windows folder cannot hold such a name"},
        {"a device name", {{kSettings, "s"}, {"Voice/Tide/nul.wav", "x"}}, {}, {25}},
        {"the console's input", {{kSettings, "s"}, {"Audio/Tide/conin$.wav", "x"}}, {}, {25}},
        {"a folder whose name ends in a dot",
         {{kSettings, "s"}, {"Audio/Tide/trail./x.wav", "x"}},
         {},
         {25},
         "a Windows folder cannot hold such a name"},
        {"a folder whose name ends in a space",
         {{kSettings, "s"}, {"Voice/Tide/space /x.dat", "x"}},
         {},
         {25},
         "a Windows folder cannot hold such a name"},
        {"case twins",
         {{kSettings, "s"}, {"Audio/Tide/a.dat", "1"}, {"Audio/Tide/A.dat", "2"}},
         {},
         {24},
         "a Windows folder cannot hold names that differ only in case"},
        {"a folder in the way of the package", {{kSettings, "s"}}, {"Tide.QDX"}, {676}},
        {"a folder in the way of a temporary file",
         {{kSettings, "s"}},
         {"header_info_temp_file.bin"},
         {20}},
        {"a folder in the way of the new package",
         {{kSettings, "s"}},
         {"Olvex_campaign_temp_package.bin"},
         {20}},
        {"a named pipe as the settings file",
         {{"Audio/Tide/a.dat", "a"}},
         {"Data/CampaignData"},
         {20},
         "a Windows folder holds no named pipe",
         [](const Scratch& s) {
             ASSERT_EQ(::mkfifo((s / ("game/" + kSettings)).c_str(), 0600), 0);
         }},
        {"a file of 2 GB",
         {{kSettings, "s"}},
         {"Audio/Tide"},
         {23},
         nullptr,
         [](const Scratch& s) {
             const fs::path big = s / "game/Audio/Tide/big.dat";
             { std::ofstream(big, std::ios::binary).put('x'); }
             fs::resize_file(big, uint64_t{1} << 31);
         }},
        {"several at once",
         {{"Audio/Tide/a?.dat", "x"}, {"Voice/Tide/con.dat", "x"}, {tooLong, "x"}},
         {"Tide.QDX"},
         {676, 677, 25, 999, 25},
         "a Windows folder cannot hold such a name"},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.HostOnly != nullptr && UnderEmulator()) {
            continue;
        }
        Scratch s;
        for (const auto& [path, bytes] : c.Files) {
            s.Write("game/" + path, bytes);
        }
        for (const std::string& folder : c.Folders) {
            s.MakeFolder("game/" + folder);
        }
        if (c.Make) {
            c.Make(s);
        }
        const RunResult check = s.Qdx({"check", "game", "Tide"});
        EXPECT_EQ(check.Status, 1) << check.Output << check.Error;
        const std::vector<int> listed = ListedStatuses(check.Output);
        EXPECT_EQ(listed, c.Listed) << check.Output;
        EXPECT_NE(check.Output.find("FAILED: Tide: "), std::string::npos) << check.Output;
        // The packer on the same folder ends with the first one.
        const RunResult pack = RunIn(s / "game", {CampaignExe(), "Zq", "2.10.3", "Tide"});
        ASSERT_FALSE(listed.empty());
        EXPECT_EQ(pack.Status, listed.front() & 0xFF) << pack.Output;
    }
}

TEST(Check, ArgumentsAsThePackerChecksThem) {
    Scratch s;
    s.Write("game/" + kSettings, "s");
    struct Case {
        std::vector<std::string> Options;
        std::vector<int> Listed;
    };
    const Case cases[] = {
        {{"--code", "Z"}, {56}},
        {{"--campaign-version", "1..2"}, {60}},
        {{"--campaign-version", "1.2.3.4.5"}, {59}},
        {{"--code", "Zq", "--campaign-version", "1.x"}, {58}},
        {{"--campaign-version", "123456789012"}, {57}},
        {{"--code", "Zq", "--campaign-version", "2.10.3"}, {}},
        {{"--version", "1..2"}, {60}}, // the earlier spelling
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"check", "game", "Tide"};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        const RunResult run = s.Qdx(args);
        EXPECT_EQ(ListedStatuses(run.Output), c.Listed) << run.Output;
        EXPECT_EQ(run.Status, c.Listed.empty() ? 0 : 1) << run.Output;
    }
    const RunResult longName = s.Qdx({"check", "game", std::string(31, 'x')});
    EXPECT_EQ(ListedStatuses(longName.Output).front(), 57) << longName.Output;
    // The two problems of status 57 are told apart.
    const RunResult longVersion =
        s.Qdx({"check", "game", "Tide", "--campaign-version", "123456789012", "--json"});
    const auto version = nlohmann::json::parse(longVersion.Output);
    EXPECT_EQ(version["problems"][0]["kind"], "version-too-long");
    const RunResult nameJson = s.Qdx({"check", "game", std::string(31, 'x'), "--json"});
    EXPECT_EQ(nlohmann::json::parse(nameJson.Output)["problems"][0]["kind"],
              "campaign-name-too-long");
    const RunResult nowhere = s.Qdx({"check", "nowhere", "Tide"});
    EXPECT_EQ(nowhere.Status, 4);
    // The system's reason follows the folder.
    EXPECT_NE(nowhere.Error.find("the game folder nowhere cannot be read: "), std::string::npos)
        << nowhere.Error;
}

// What the author most likely meant, where the words given name nothing.
TEST(Check, HintsNameWhatWasMeant) {
    Scratch s;
    s.Write("game/Data/CampaignData/Northern Winds.ini", "s");
    s.Write("game/Data/CampaignData/Harbor.ini", "s");
    // The packer's order of arguments.
    const RunResult packerOrder = s.Qdx({"check", "game", "NW", "1.0.3", "Northern", "Winds"});
    EXPECT_EQ(packerOrder.Status, 2);
    EXPECT_NE(packerOrder.Error.find("check game \"Northern Winds\" --code NW --campaign-version "
                                     "1.0.3"),
              std::string::npos)
        << packerOrder.Error;
    // A settings file that is not there, beside one of a close name; a far
    // one is not offered.
    const RunResult close = s.Qdx({"check", "game", "Northern", "Wind"});
    EXPECT_EQ(close.Status, 1);
    EXPECT_NE(close.Output.find("Did you mean \"Northern Winds\"?"), std::string::npos)
        << close.Output;
    EXPECT_EQ(close.Output.find("Harbor"), std::string::npos) << close.Output;
    const RunResult far = s.Qdx({"check", "game", "Tide"});
    EXPECT_EQ(far.Output.find("Did you mean"), std::string::npos) << far.Output;
}

// A SOURCE_DATE_EPOCH that the packer refuses is the first problem, by the
// packer's own reading of it.
TEST(Check, TheSealTimeAsThePackerReadsIt) {
    Scratch s;
    s.Write("game/" + kSettings, "s");
    const std::pair<const char*, int> cases[] = {
        {"yesterday", 25}, {"-1", 25}, {"4294967296", 25}, {"4294967295", 0}, {"", 0}};
    for (const auto& [value, status] : cases) {
        SCOPED_TRACE(value);
        const std::vector<std::string> environment = {std::string("SOURCE_DATE_EPOCH=") + value};
        const RunResult check = s.Qdx({"check", "game", "Tide", "--json"}, environment);
        const auto document = nlohmann::json::parse(check.Output);
        EXPECT_EQ(document["packer_status"], status) << check.Output;
        if (status != 0) {
            ASSERT_FALSE(document["problems"].empty()) << check.Output;
            EXPECT_EQ(document["problems"][0]["kind"], "seal-time");
            EXPECT_EQ(document["problems"][0]["paths"][0]["path"], value);
        }
        const RunResult pack =
            RunIn(s / "game", {CampaignExe(), "Zq", "2.10.3", "Tide"}, environment);
        EXPECT_EQ(pack.Status, status) << pack.Output;
    }
}

// A line feed, a CR or another control character in a name stays within
// its one path, shown as \xNN alike in the text, the JSON document and the
// page, with its exact bytes in the document's _hex.
TEST(Check, NamesWithControlCharactersStayOnePath) {
    if (UnderEmulator()) {
        GTEST_SKIP() << "a Windows folder cannot hold such names";
    }
    Scratch s;
    s.Write("game/" + kSettings, "s");
    s.Write("game/Audio/Tide/a\nb.dat", "1");
    s.Write("game/Audio/Tide/c\rd.dat", "2");
    const std::string text = s.Qdx({"check", "game", "Tide", "--html", "page.html"}).Output;
    const std::string page = s.Read("page.html");
    const RunResult json = s.Qdx({"check", "game", "Tide", "--json"});
    const auto problems = nlohmann::json::parse(json.Output)["problems"];
    ASSERT_EQ(problems.size(), 2u) << json.Output;
    std::vector<std::string> shown;
    for (const auto& problem : problems) {
        ASSERT_EQ(problem["paths"].size(), 1u) << problem.dump();
        const std::string path = problem["paths"][0]["path"];
        shown.push_back(path);
        EXPECT_NE(text.find("\n      " + path + "\n"), std::string::npos) << text;
        EXPECT_NE(page.find(path), std::string::npos) << path;
        const std::string hex = problem["paths"][0]["path_hex"];
        EXPECT_TRUE(hex == "417564696F2F546964652F610A622E646174" ||
                    hex == "417564696F2F546964652F630D642E646174")
            << hex;
    }
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown,
              (std::vector<std::string>{"Audio/Tide/a\\x0Ab.dat", "Audio/Tide/c\\x0Dd.dat"}));
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

// A sprite that the packer packs without a header copy, telling of it on
// its console, is a note of check's, and check's own output stays its own:
// its JSON document parses.
TEST(Check, ASpriteWithoutACopyIsANote) {
    Scratch s;
    s.Write("game/" + kSettings, "s");
    s.Write("game/Audio/Tide/r.qdr", "abc");
    const RunResult text = s.Qdx({"check", "game", "Tide"});
    EXPECT_EQ(text.Status, 0) << text.Output;
    EXPECT_EQ(text.Output.find("Sprite "), std::string::npos) << text.Output;
    EXPECT_NE(text.Output.find("packed without a header copy, not a valid sprite"),
              std::string::npos)
        << text.Output;
    const RunResult json = s.Qdx({"check", "game", "Tide", "--json"});
    const auto document = nlohmann::json::parse(json.Output);
    ASSERT_EQ(document["notes"]["without_copy"].size(), 1u) << json.Output;
    EXPECT_FALSE(document["notes"]["without_copy"][0]["no_hedr"].get<bool>());
    const RunResult pack = RunIn(s / "game", {CampaignExe(), "Zq", "2.10.3", "Tide"});
    EXPECT_EQ(pack.Status, 0);
    EXPECT_NE(pack.Output.find("Sprite AUDIO\\TIDE\\R.QDR invalid."), std::string::npos)
        << pack.Output;
}

// On sound campaigns the plan's package is the package that the packer
// builds, to the byte, and check writes nothing.
TEST(Check, PlannedSizeIsTheBuiltSize) {
    std::vector<HandMade> campaigns = HandMadeCampaigns();
    campaigns.push_back(ChunkedCampaign());
    for (const HandMade& campaign : campaigns) {
        SCOPED_TRACE(campaign.What);
        Scratch s;
        WriteGame(s, "game", campaign);
        // The listing is taken before check and compared before the packer runs, since the packer
        // adds files of its own. It holds names only, so a change inside an existing file would
        // not be noticed.
        const std::vector<std::string> before = s.Tree("game");
        const RunResult check =
            s.Qdx({"check", "game", "Tide", "--code", "Zq", "--version", "2.10.3"});
        EXPECT_EQ(check.Status, 0) << check.Output << check.Error;
        EXPECT_NE(check.Output.find("OK: Tide can be packed"), std::string::npos) << check.Output;
        EXPECT_EQ(s.Tree("game"), before);
        const std::string package = s.Pack("game", "Zq", "2.10.3", "Tide");
        // Pack returns an empty path on failure, and the scratch folder itself would then be
        // measured in place of a package.
        ASSERT_FALSE(package.empty());
        EXPECT_EQ(PlannedSize(check.Output), fs::file_size(s / package)) << check.Output;
    }
    Scratch example;
    CopyExampleGame(example, "game");
    // Here check gets the name as two arguments and neither code nor version, while the packer
    // gets the whole name in one argument and both others. The planned size must agree all the
    // same.
    const RunResult check = example.Qdx({"check", "game", "Harbor", "Revolt"});
    EXPECT_EQ(check.Status, 0) << check.Output;
    const std::string package = example.Pack("game", "HR", "1.2.0.4", "Harbor Revolt");
    ASSERT_FALSE(package.empty());
    EXPECT_EQ(PlannedSize(check.Output), fs::file_size(example / package));
    // The example's draft map is below the maps folder, and never packed.
    EXPECT_NE(check.Output.find("Drafts"), std::string::npos) << check.Output;
}

} // namespace
} // namespace qdxtest
