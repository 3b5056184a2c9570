// diff on packages that the real packer made: a package is the same as
// itself and as a build of the same folder with another seal; two releases
// name what was added, removed and changed, in the lines and in the JSON
// document, with names selecting what is compared.
#include "qdx/e2e/QdxRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace qdxtest {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Both tests take the same path: CopyExampleGame lays out a game folder, PackAs packs it under a
// chosen name, and Scratch::Qdx runs diff on two such packages. The order of calls matters in the
// second test, which edits the folder between two PackAs calls, so that each package holds the
// folder as it was at that moment. Whole packages are compared once as text and once as JSON, and
// the figures of the two must agree. diff ends with status 0 when it finds the contents the same
// and 1 when they differ.
const char* const kName = "Harbor Revolt";

// Compares whole lines, so a wrong byte count or extra text at the end of a line counts as a miss.
bool HasLine(const RunResult& run, const std::string& line) {
    for (const std::string& l : run.Lines) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

// Packs the game folder and moves the package to the scratch folder under
// the name given.
std::string PackAs(const Scratch& s, const std::string& version, const std::string& as,
                   const std::vector<std::string>& environment = {}) {
    const std::string package = s.Pack("game", "HR", version, kName, environment);
    // An empty name means that there is no package to move. It is passed on for the caller's
    // ASSERT_FALSE to stop the test, since a function that returns a value cannot use ASSERT
    // itself.
    if (package.empty()) {
        return package;
    }
    fs::rename(s / package, s / as);
    return as;
}

TEST(Diff, APackageIsTheSameAsItselfAndAsARebuildWithAnotherSeal) {
    Scratch s;
    CopyExampleGame(s, "game");
    // The folder, version and names are the same for both builds; only SOURCE_DATE_EPOCH, the
    // build time they are told to use, differs.
    const std::string first = PackAs(s, "1.2.0.4", "first.QDX", {"SOURCE_DATE_EPOCH=1000"});
    const std::string again = PackAs(s, "1.2.0.4", "again.QDX", {"SOURCE_DATE_EPOCH=2000"});
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(again.empty());
    // If the two packages were equal byte for byte, the second round of the loop would only repeat
    // the first.
    ASSERT_NE(s.Read(first), s.Read(again)) << "the seals should differ";
    const Json listed = Parse(s.Qdx({"list", "--json", first}));
    // The count comes from list, so the test need not change when the example game gains a file.
    const uint64_t files = listed["file_count"].get<uint64_t>();
    for (const std::string& other : {first, again}) {
        SCOPED_TRACE(other);
        const RunResult text = s.Qdx({"diff", first, other});
        EXPECT_EQ(text.Status, 0) << text.Output << text.Error;
        ASSERT_EQ(text.Lines.size(), 1u) << text.Output;
        EXPECT_EQ(text.Lines[0], "first.QDX -> " + other + ": the same contents, " +
                                     std::to_string(files) + " files unchanged");
        const RunResult json = s.Qdx({"diff", "--json", first, other});
        EXPECT_EQ(json.Status, 0) << json.Error;
        const Json doc = Parse(json);
        EXPECT_EQ(doc["schema_version"], "1.1.0");
        EXPECT_EQ(doc["command"], "diff");
        EXPECT_EQ(doc["same"], true);
        EXPECT_EQ(doc["status"], 0);
        // An empty array says that the headers were compared and agree; null would say that they
        // were not compared.
        EXPECT_EQ(doc["header_changes"], Json::array());
        EXPECT_EQ(doc["unchanged"]["file_count"], files);
        for (const char* list : {"added", "removed", "changed"}) {
            EXPECT_EQ(doc[list]["file_count"], 0) << list;
            EXPECT_EQ(doc[list]["files"], Json::array()) << list;
        }
        EXPECT_EQ(doc["problems"], Json::array());
    }
}

TEST(Diff, TwoReleasesNameTheFilesAddedRemovedAndChanged) {
    Scratch s;
    CopyExampleGame(s, "game");
    const std::string v1 = PackAs(s, "1.2.0.4", "v1.QDX");
    ASSERT_FALSE(v1.empty());
    const std::string game = std::string("game/");
    const std::string ini = game + "Data/CampaignData/Harbor Revolt.ini";
    const std::string harbor = game + "Maps/Harbor Revolt/02 Harbor.qdm";
    s.Write(game + "Maps/Harbor Revolt/03 Storm.qdm", Noise(4000, 5));
    fs::remove(s / (game + "Cinematics/Harbor Revolt/intro.bik"));
    // The added text is 7 bytes long with its line end, which takes the file from 278 to 285
    // bytes.
    s.Write(ini, s.Read(ini) + "; 1.3\r\n");
    std::string map = s.Read(harbor);
    ASSERT_GT(map.size(), 4321u);
    // XOR with a value other than zero is sure to change the byte, and the length stays 5,000. The
    // size check above keeps the index inside the file.
    map[4321] = static_cast<char>(map[4321] ^ 0x55);
    s.Write(harbor, map);
    const std::string v2 = PackAs(s, "1.3.0.0", "v2.QDX");
    ASSERT_FALSE(v2.empty());

    const RunResult text = s.Qdx({"diff", v1, v2});
    EXPECT_EQ(text.Status, 1) << text.Output << text.Error;
    EXPECT_EQ(text.Error, "");
    // Packed names are in capitals with backslashes, whatever the folder's spelling. The settings
    // file changed its length and is reported by its two sizes; the map kept its length and is
    // reported by its first differing byte, counted from 0.
    for (const char* line : {
             "header: version: 1.2.0.4 -> 1.3.0.0",
             "added: MAPS\\HARBOR REVOLT\\03 STORM.QDM (4,000 bytes)",
             "removed: CINEMATICS\\HARBOR REVOLT\\INTRO.BIK (6,004 bytes)",
             "changed: DATA\\CAMPAIGNDATA\\HARBOR REVOLT.INI: 278 -> 285 bytes",
             "changed: MAPS\\HARBOR REVOLT\\02 HARBOR.QDM: 5,000 bytes, first difference at "
             "byte 4,321 (chunk 0)",
         }) {
        EXPECT_TRUE(HasLine(text, line)) << line << "\n" << text.Output;
    }
    ASSERT_FALSE(text.Lines.empty());
    // Only the start of the summary is checked here; the number of unchanged files is compared
    // below, once the JSON has given it.
    EXPECT_EQ(text.Lines.back().rfind("v1.QDX -> v2.QDX: header changed, 1 added, 1 removed, "
                                      "2 changed, ",
                                      0),
              0u)
        << text.Lines.back();

    // Here --json follows the packages, while other runs put it before them; both places must
    // work.
    const RunResult json = s.Qdx({"diff", v1, v2, "--json"});
    EXPECT_EQ(json.Status, 1) << json.Error;
    const Json doc = Parse(json);
    EXPECT_EQ(doc["schema_version"], "1.1.0");
    EXPECT_EQ(doc["old"]["package"], "v1.QDX");
    EXPECT_EQ(doc["old"]["version"]["text"], "1.2.0.4");
    EXPECT_EQ(doc["new"]["version"]["text"], "1.3.0.0");
    EXPECT_EQ(doc["new"]["campaign_code"]["text"], "HR");
    EXPECT_EQ(doc["same"], false);
    EXPECT_EQ(doc["status"], 1);
    EXPECT_EQ(doc["header_changes"][0], "version");
    EXPECT_EQ(doc["added"]["file_count"], 1);
    EXPECT_EQ(doc["added"]["files"][0]["name"], "MAPS\\HARBOR REVOLT\\03 STORM.QDM");
    EXPECT_EQ(doc["added"]["files"][0]["name_hex"],
              "4D4150535C484152424F52205245564F4C545C30332053544F524D2E51444D");
    EXPECT_EQ(doc["added"]["files"][0]["length"], 4000);
    EXPECT_EQ(doc["removed"]["files"][0]["name"], "CINEMATICS\\HARBOR REVOLT\\INTRO.BIK");
    const Json& changed = doc["changed"]["files"];
    // This must be an ASSERT: indexing a const Json array past its end is undefined behavior.
    ASSERT_EQ(changed.size(), 2u) << doc.dump(2);
    EXPECT_EQ(changed[0]["name"], "DATA\\CAMPAIGNDATA\\HARBOR REVOLT.INI");
    EXPECT_EQ(changed[0]["old_length"], 278);
    EXPECT_EQ(changed[0]["new_length"], 285);
    EXPECT_TRUE(changed[0]["first_difference"].is_null());
    EXPECT_EQ(changed[1]["name"], "MAPS\\HARBOR REVOLT\\02 HARBOR.QDM");
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(changed[1]["first_difference"], (Json{{"chunk", 0}, {"offset", 4321}}));
    EXPECT_EQ(text.Lines.back(),
              "v1.QDX -> v2.QDX: header changed, 1 added, 1 removed, 2 changed, " +
                  std::to_string(doc["unchanged"]["file_count"].get<uint64_t>()) + " unchanged");
    EXPECT_EQ(doc["problem_count"], 0);

    // Names select the files compared, and leave the header out.
    const RunResult same = s.Qdx({"diff", v1, v2, "maps/harbor revolt/01*"});
    EXPECT_EQ(same.Status, 0) << same.Output;
    // Maps selects the added, the edited and the untouched map, one of each; the removed file lay
    // under Cinematics and is not counted. None selects nothing, which is reported as a problem
    // while the comparison of the other name still goes through.
    const Json maps = Parse(s.Qdx({"diff", "--json", v1, v2, "Maps", "None"}));
    EXPECT_EQ(maps["status"], 1);
    EXPECT_TRUE(maps["header_changes"].is_null());
    EXPECT_EQ(maps["added"]["file_count"], 1);
    EXPECT_EQ(maps["removed"]["file_count"], 0);
    EXPECT_EQ(maps["changed"]["file_count"], 1);
    EXPECT_EQ(maps["unchanged"]["file_count"], 1);
    ASSERT_EQ(maps["problems"].size(), 1u) << maps.dump(2);
    EXPECT_EQ(maps["problems"][0]["kind"], "not-in-either-package");
    EXPECT_EQ(maps["problems"][0]["paths"],
              (Json::array({Json{{"path", "None"}, {"path_hex", "4E6F6E65"}}})));
}

} // namespace
} // namespace qdxtest
