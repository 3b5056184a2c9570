// --json: each command's document parses (so it is valid UTF-8 on both
// builds), carries the facts that its text shows, and keeps every name's
// bytes beside the name.
#include "qdx/MiniPackage.h"
#include "qdx/e2e/QdxRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <regex>
#include <string>
#include <vector>

namespace qdxtest {
namespace {

using Json = nlohmann::json;

// Splits each output line at its first colon into label and value, so "Length: 12 bytes" gives
// rows["Length"] = "12 bytes". Later colons stay in the value. A line with no colon, or with
// nothing but spaces after it, gives no row, and a repeated label keeps the last value.
std::map<std::string, std::string> InfoRows(const RunResult& run) {
    std::map<std::string, std::string> rows;
    for (const std::string& line : run.Lines) {
        const size_t colon = line.find(':');
        const size_t value = line.find_first_not_of(' ', colon + 1);
        if (colon != std::string::npos && value != std::string::npos) {
            rows[line.substr(0, colon)] = line.substr(value);
        }
    }
    return rows;
}

// Upper-case hex, two digits a byte, with no separator, the form that the *_hex fields are
// compared with as plain strings. The loop variable is unsigned so that a byte such as 0xC9 shifts
// to index 12 and gives "C9"; a signed char could give a negative index.
std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

TEST(Json, InfoCarriesTheFactsOfTheText) {
    Scratch s;
    CopyExampleGame(s, "game");
    const std::string package = s.Pack("game", "HR", "1.2.0.4", "Harbor Revolt");
    ASSERT_FALSE(package.empty());
    std::string damaged = s.Read(package);
    // Flipping one bit changes the stored checksum whatever it was, so the test needs no knowledge
    // of the right value. Nothing recomputes it afterwards, as FixChecksum would, because this
    // package must be one whose checksum does not hold.
    PutLE(damaged, 16, GetLE(damaged, 16) ^ 0x100); // the checksum
    PutLE(damaged, 40, 7);                          // RegionCount
    s.Write("damaged.QDX", damaged);
    for (const std::string& path : {package, std::string("damaged.QDX")}) {
        SCOPED_TRACE(path);
        const RunResult text = s.Qdx({"info", path});
        const RunResult json = s.Qdx({"info", path, "--json"});
        // Holds for the damaged package as well: info reports a wrong checksum and an odd field as
        // facts and still ends with status 0.
        ASSERT_EQ(json.Status, 0) << json.Error;
        const Json doc = Parse(json);
        // The map is not const, so that a row missing from the text reads as an empty string and
        // fails its comparison instead of throwing.
        std::map<std::string, std::string> rows = InfoRows(text);
        EXPECT_EQ(doc["schema_version"], "1.1.0");
        EXPECT_EQ(doc["command"], "info");
        EXPECT_EQ(doc["package"], path);
        // The text groups the digits of a length while the document holds a plain number, so the
        // number is put through Grouped before the two are compared.
        EXPECT_EQ(rows["Length"], Grouped(doc["length"].get<uint64_t>()) + " bytes");
        EXPECT_EQ(rows["Version"], doc["version"]["text"].get<std::string>() + " (" +
                                       std::to_string(doc["version"]["value"].get<uint32_t>()) +
                                       ")");
        EXPECT_EQ(rows["Campaign code"], doc["campaign_code"]["text"]);
        // The bytes of "HR", the code given to Pack: 0x48 and 0x52.
        EXPECT_EQ(doc["campaign_code"]["text_hex"], "4852");
        EXPECT_EQ(rows["Files"],
                  std::to_string(doc["file_count"].get<uint32_t>()) + " (file table at " +
                      std::to_string(doc["file_table_offset"].get<uint32_t>()) + ")");
        EXPECT_EQ(rows["Header blob"],
                  Grouped(doc["header_copy_bytes"].get<uint32_t>()) + " bytes at " +
                      std::to_string(doc["header_copy_area_offset"].get<uint32_t>()));
        EXPECT_EQ(rows["Data area"],
                  "at " + std::to_string(doc["data_area_offset"].get<uint64_t>()));
        // Only the first two characters are compared, so whatever the row says after them plays no
        // part.
        EXPECT_EQ(rows["Seal width"].substr(0, 2),
                  std::to_string(doc["seal"]["width"].get<uint32_t>()).substr(0, 2));
        EXPECT_EQ(rows["Seal signature"] == "present",
                  doc["seal"]["signature_present"].get<bool>());
        // True for the package as packed, false for the damaged copy. The expectations below turn
        // on this one flag, so each field is checked in both of its states.
        const bool holds = path == package;
        EXPECT_EQ(doc["checksum"]["state"], holds ? "holds" : "does-not-hold");
        EXPECT_EQ(rows["Checksum"].find("(holds)") != std::string::npos, holds);
        EXPECT_EQ(doc["unused_fields"]["as_they_should_be"].get<bool>(), holds);
        EXPECT_EQ(doc["unused_fields"]["values"]["region_count"], holds ? 0 : 7);
        EXPECT_EQ(doc["unused_fields"]["values"].size(), 11u);
        // The exclusive-or is given only when the checksum fails; for a checksum that holds the
        // field is null.
        EXPECT_EQ(doc["checksum"]["words_xor"].is_null(), holds);
        EXPECT_EQ(rows["Unused fields"], holds ? "as they should be" : "RegionCount 7");
    }
}

TEST(Json, ListCarriesEveryEntryAndChunk) {
    Scratch s;
    // A campaign with chunks is needed here: the chunk lines of the text are half of what the test
    // compares, and the totals at the end insist that some were seen.
    WriteGame(s, "game", ChunkedCampaign());
    const std::string package = s.Pack("game", "Zq", "2.10.3", "Tide");
    ASSERT_FALSE(package.empty());
    const RunResult text = s.Qdx({"list", "--long", package});
    const RunResult json = s.Qdx({"list", "--long", "--json", package});
    ASSERT_EQ(json.Status, 0) << json.Error;
    const Json doc = Parse(json);
    // Groups in order: length, hash in eight hex digits, chunk count, header copy length, name.
    // The name comes last and takes the rest of the line, so a name with a space in it, such as
    // "BIG MAP.QDM", still matches whole.
    const std::regex fileLine("^ *([0-9,]+)  0x([0-9A-F]{8})  +([0-9]+)  +([0-9,]+)  (.*)$");
    const std::regex chunkLine("^ +chunk ([0-9]+): bytes ([0-9]+)\\.\\.([0-9]+), packet ([0-9]+) "
                               "at ([0-9]+)\\.\\.([0-9]+)$");
    // file counts the entry lines seen so far and is therefore the index of the next entry. chunk
    // is the position within the current entry, and chunks the total over the whole listing.
    size_t file = 0;
    size_t chunk = 0;
    uint64_t chunks = 0;
    for (const std::string& line : text.Lines) {
        std::smatch m;
        if (std::regex_match(line, m, fileLine)) {
            // Checked before indexing because doc is const: reading past the end of a const array
            // is undefined and does not yield null.
            ASSERT_LT(file, doc["files"].size());
            const Json& entry = doc["files"][file++];
            EXPECT_EQ(m[1], Grouped(entry["length"].get<uint64_t>()));
            EXPECT_EQ(std::stoul(m[2], nullptr, 16), entry["hash"].get<uint32_t>());
            EXPECT_EQ(std::stoull(m[3]), entry["chunk_count"].get<uint64_t>());
            EXPECT_EQ(m[4], Grouped(entry["header_copy_length"].get<uint64_t>()));
            EXPECT_EQ(m[5], entry["name"]);
            EXPECT_EQ(Hex(m[5]), entry["name_hex"]);
            // The chunk lines that follow belong to this entry, so their count starts again from
            // zero.
            chunk = 0;
        } else if (std::regex_match(line, m, chunkLine)) {
            // file has already moved past the entry that owns this chunk, hence file - 1 below. A
            // chunk line ahead of every entry line would make that index wrap round, so the test
            // stops here first.
            ASSERT_GT(file, 0u);
            const Json& c = doc["files"][file - 1]["chunks"][chunk++];
            EXPECT_EQ(std::stoull(m[1]), c["index"].get<uint64_t>());
            EXPECT_EQ(std::stoull(m[2]), c["file_start"].get<uint64_t>());
            EXPECT_EQ(std::stoull(m[3]), c["file_end"].get<uint64_t>());
            EXPECT_EQ(std::stoull(m[4]), c["packet_index"].get<uint64_t>());
            EXPECT_EQ(std::stoull(m[5]), c["packet_start"].get<uint64_t>());
            EXPECT_EQ(std::stoull(m[6]), c["packet_end"].get<uint64_t>());
            ++chunks;
        }
    }
    // The loop passes over lines that match neither pattern. These totals are what catch a changed
    // text format, which would otherwise compare nothing and pass.
    EXPECT_EQ(file, doc["files"].size());
    EXPECT_EQ(doc["file_count"], file);
    uint64_t counted = 0;
    for (const Json& entry : doc["files"]) {
        counted += entry["chunk_count"].get<uint64_t>();
        EXPECT_EQ(entry["chunks"].size(), entry["chunk_count"].get<uint64_t>());
    }
    EXPECT_EQ(chunks, counted);
    // A fixed number, since the two counts above would also agree if both were zero.
    EXPECT_EQ(chunks, 7u);
    EXPECT_EQ(text.Lines.back(),
              std::to_string(file) + " files, " + Grouped(doc["bytes"].get<uint64_t>()) + " bytes");
    EXPECT_EQ(doc["not_in_the_package"], Json::array());
    EXPECT_TRUE(doc["error"].is_null());

    // Under a selection the counts are those of the files selected, and
    // each name that selects nothing is told with its bytes.
    const RunResult some = s.Qdx({"list", "--json", package, "maps", "None"});
    // "maps" selects a file although its case differs from the stored name, while "None" selects
    // nothing. One name without a match is enough for status 1, yet the document still lists what
    // the other name found.
    EXPECT_EQ(some.Status, 1) << some.Error;
    const Json selected = Parse(some);
    ASSERT_EQ(selected["files"].size(), 1u) << some.Raw;
    EXPECT_EQ(selected["files"][0]["name"], "MAPS\\TIDE\\BIG MAP.QDM");
    EXPECT_EQ(selected["file_count"], 1);
    EXPECT_EQ(selected["bytes"], selected["files"][0]["length"]);
    // Json::array is spelled out for the list, while the inner braces become an object because
    // each element is a pair that starts with a string.
    EXPECT_EQ(selected["not_in_the_package"],
              Json::array({Json{{"path", "None"}, {"path_hex", "4E6F6E65"}}}));
}

TEST(Json, VerifyGivesTheProblemsOfTheText) {
    Scratch s;
    // A wrong hash, a lower-case name and a file that is not where the
    // package says; then the same package checked against a folder that
    // lacks one file and differs in another.
    std::string package = MakePackage({{"DATA\\CAMPAIGNDATA\\TIDE.INI", "s", ""},
                                       {"MAPS\\TIDE\\A.QDM", "map a", ""},
                                       {"MAPS\\TIDE\\b.QDM", "map b", ""}});
    // The entry is looked up by name, so the test does not depend on the order of the entries in
    // the table. The checksum is put right afterwards, or its failure would be one more problem
    // beside the wrong hash.
    PutLE(package, FileEntryAt(EntryIndexOf(package, "MAPS\\TIDE\\A.QDM")) + 80, 0x12345678);
    FixChecksum(package);
    s.Write("p.QDX", package);
    s.Write("game/Data/CampaignData/Tide.ini", "s");
    // "map A" has the same length as the packed "map a", so only the content can tell them apart.
    // b.qdm is left out of the folder, and c.qdm is in no entry of the package.
    s.Write("game/Maps/Tide/a.qdm", "map A");
    s.Write("game/Maps/Tide/c.qdm", "new");
    struct Case {
        std::vector<std::string> Args;
        int Status;
    };
    const Case cases[] = {
        {{"verify", "p.QDX"}, 1},
        {{"verify", "p.QDX", "game"}, 1},
        {{"verify", "short.QDX"}, 1},
    };
    // The format identifier, then the file ends: a package cut short.
    s.Write("short.QDX", std::string("\x0F\x00\x01\x00tiny", 8));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args.back());
        const RunResult text = s.Qdx(c.Args);
        std::vector<std::string> args = c.Args;
        args.push_back("--json");
        const RunResult json = s.Qdx(args);
        EXPECT_EQ(json.Status, c.Status) << json.Error;
        EXPECT_EQ(text.Status, c.Status);
        const Json doc = Parse(json);
        ASSERT_TRUE(doc.is_object());
        EXPECT_EQ(doc["status"], c.Status);
        EXPECT_FALSE(doc["ok"].get<bool>());
        // One problem per line of the text, with the same kind, file and
        // words; the names of the package with their bytes.
        std::vector<std::string> lines(text.Lines.begin(), text.Lines.end() - 1);
        // lines leaves out the last line of the text, which is the summary and is compared on its
        // own below.
        ASSERT_EQ(doc["problems"].size(), lines.size()) << text.Output << json.Raw;
        EXPECT_EQ(doc["problem_count"], lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            const Json& p = doc["problems"][i];
            // Rebuilds the text line from the parts of the document: kind, then the path if there
            // is one, then the words, each followed by ": " except the last. A problem with no
            // path gives "kind: words".
            std::string line = p["kind"].get<std::string>() + ": ";
            ASSERT_LE(p["paths"].size(), 1u);
            for (const Json& path : p["paths"]) {
                line += path["path"].get<std::string>() + ": ";
                EXPECT_EQ(path["path_hex"], Hex(path["path"].get<std::string>()));
            }
            EXPECT_EQ(line + p["text"].get<std::string>(), lines[i]);
        }
        // Args[1] is the package in all three cases, also where a folder follows it. The plural
        // ending is dropped for exactly one problem.
        EXPECT_EQ(text.Lines.back(), "FAILED: " + c.Args[1] + ": " + std::to_string(lines.size()) +
                                         " problem" + (lines.size() == 1 ? "" : "s"));
    }
    // Packs the same folder afresh, so its three files, a.qdm and c.qdm among them, agree with the
    // package by construction. This gives the document of a verify that finds nothing.
    const Json clean = Parse(s.Qdx({"verify", "--json", s.Pack("game", "Zq", "1.0", "Tide")}));
    EXPECT_TRUE(clean["ok"].get<bool>());
    EXPECT_EQ(clean["status"], 0);
    EXPECT_EQ(clean["file_count"], 3);
    EXPECT_EQ(clean["not_shown"], Json::array());

    // Past 100 problems of a kind the rest are counted, by kind: hashes
    // that are all wrong, in ascending order.
    std::vector<MiniFile> many;
    for (int i = 0; i < 103; ++i) {
        // Starting at 100 keeps each number at three digits, F100 to F202, so that order by name
        // and order by number are the same.
        many.push_back({"MAPS\\TIDE\\F" + std::to_string(100 + i) + ".QDM", "x", ""});
    }
    std::string flooded = MakePackage(many);
    for (size_t i = 0; i < many.size(); ++i) {
        // Entry i gets the hash i, so the stored hashes run from 0 to 102 in ascending order, and
        // each of them is expected to be reported as wrong.
        PutLE(flooded, FileEntryAt(i) + 80, static_cast<uint32_t>(i));
    }
    FixChecksum(flooded);
    s.Write("flooded.QDX", flooded);
    const Json cut = Parse(s.Qdx({"verify", "--json", "flooded.QDX"}));
    // The count covers all 103 problems though only 100 are listed; the remaining 3 appear in
    // not_shown under their kind.
    EXPECT_EQ(cut["problem_count"], 103);
    EXPECT_EQ(cut["problems"].size(), 100u);
    EXPECT_EQ(cut["not_shown"], Json::parse(R"([{"kind": "hash", "problem_count": 3}])"));
    EXPECT_EQ(clean["problems"].size(), 0u);
}

TEST(Json, CheckGivesEachProblemWithItsStatusAndThePlan) {
    Scratch s;
    // Two names that Windows does not accept, one with a wildcard character and one that is a
    // device name, and a file that the check only notes. With the one-letter code given below,
    // several kinds of problem arise in one run.
    s.Write("game/Audio/Tide/a?.dat", "x");
    s.Write("game/Voice/Tide/con.dat", "x");
    s.Write("game/Audio/Tide/readme.txt", "x");
    const RunResult text = s.Qdx({"check", "game", "Tide", "--code", "Z"});
    const RunResult json = s.Qdx({"check", "game", "Tide", "--code", "Z", "--json"});
    EXPECT_EQ(json.Status, 1);
    const Json doc = Parse(json);
    std::vector<int> listed;
    // In the text each problem carries its status on an indented line of its own. Collecting these
    // in order gives the list that the document's problems are matched with, one by one.
    const std::regex status("\\n  status ([0-9]+)");
    for (std::sregex_iterator it(text.Output.begin(), text.Output.end(), status), end; it != end;
         ++it) {
        listed.push_back(std::stoi((*it)[1]));
    }
    ASSERT_EQ(doc["problems"].size(), listed.size()) << json.Raw;
    for (size_t i = 0; i < listed.size(); ++i) {
        const Json& p = doc["problems"][i];
        EXPECT_NE(text.Output.find(p["text"].get<std::string>()), std::string::npos);
        EXPECT_EQ(p["status"], listed[i]);
        // An exit status on Linux keeps only its low eight bits, so a status of 300 would be seen
        // there as 44.
        EXPECT_EQ(p["status_on_linux"], listed[i] & 0xFF);
        EXPECT_FALSE(p["kind"].get<std::string>().empty());
        for (const Json& path : p["paths"]) {
            EXPECT_NE(text.Output.find(path["path"].get<std::string>()), std::string::npos);
            EXPECT_EQ(path["path_hex"], Hex(path["path"].get<std::string>()));
        }
    }
    EXPECT_EQ(doc["problems"][0]["kind"], "code");
    // The packer's own status is that of the first problem listed, so the order of the problems
    // matters and not just their number.
    EXPECT_EQ(doc["packer_status"], listed.front());
    EXPECT_EQ(doc["problem_count"], listed.size());
    EXPECT_FALSE(doc["ok"].get<bool>());
    // The unknown file is a note and not a problem: it appears here and adds nothing to
    // problem_count.
    ASSERT_EQ(doc["notes"]["unrecognized"].size(), 1u);
    EXPECT_NE(doc["notes"]["unrecognized"][0]["path"].get<std::string>().find("readme.txt"),
              std::string::npos);

    // A second folder, so that none of the bad names above reach the check that must succeed.
    Scratch example;
    CopyExampleGame(example, "game");
    // The campaign name comes as two arguments; the document shows them joined by a space.
    const Json ok = Parse(example.Qdx({"check", "game", "Harbor", "Revolt", "--json"}));
    EXPECT_TRUE(ok["ok"].get<bool>());
    EXPECT_EQ(ok["status"], 0);
    EXPECT_EQ(ok["campaign"], "Harbor Revolt");
    const std::string package = example.Pack("game", "HR", "1.2.0.4", "Harbor Revolt");
    ASSERT_FALSE(package.empty());
    // The plan was made before anything was packed. Comparing it with the real file's length, and
    // below with what info reads from that file, shows that check foretells what the packer
    // writes.
    EXPECT_EQ(ok["plan"]["package_length"], std::filesystem::file_size(example / package));
    EXPECT_EQ(ok["plan"]["file_count"], 7);
    const Json info = Parse(example.Qdx({"info", "--json", package}));
    EXPECT_EQ(ok["plan"]["header_copy_bytes"], info["header_copy_bytes"]);
    EXPECT_EQ(ok["plan"]["chunk_count"], info["chunk_count"]);
}

// Tables that break the layout: each shape that a listing, a verify and a
// diff give such a package, in documents that the schema check reads too.
TEST(Json, BrokenTablesKeepTheShapeOfTheDocuments) {
    Scratch s;
    const std::vector<MiniFile> files = {{"DATA\\CAMPAIGNDATA\\TIDE.INI", "settings", ""},
                                         {"MAPS\\TIDE\\A.QDM", "map a", ""},
                                         {"MAPS\\TIDE\\B.QDM", "map b", ""}};
    const std::string good = MakePackage(files);
    s.Write("good.QDX", good);
    // The first entry's packet lies outside the packet table, the second's
    // chunk is the first's, the third's outside the chunk table.
    std::string broken = good;
    // Read before any damage is done: this index is needed both to find the chunk whose packet is
    // changed and to point the second entry at the same chunk.
    const uint32_t first = GetLE(broken, FileEntryAt(0) + 92);
    PutLE(broken, ChunkEntryAt(broken, first) + 16, 1000);
    PutLE(broken, FileEntryAt(1) + 92, first);
    PutLE(broken, FileEntryAt(2) + 92, 1000);
    // With the checksum right again, what the commands report comes from the tables and not from a
    // checksum that fails.
    FixChecksum(broken);
    s.Write("broken.QDX", broken);

    const RunResult listed = s.Qdx({"list", "--long", "--json", "broken.QDX"});
    // A listing describes broken tables and still ends with 0, with a flag on the file or chunk
    // concerned. The same package makes verify end with 1 and diff with 3.
    EXPECT_EQ(listed.Status, 0) << listed.Error;
    const Json list = Parse(listed);
    ASSERT_EQ(list["files"].size(), 3u) << listed.Raw;
    EXPECT_EQ(list["files"][0]["chunks"][0]["packet_outside_the_table"], true) << listed.Raw;
    EXPECT_EQ(list["files"][1]["chunks_listed_with_an_earlier_file"], true) << listed.Raw;
    EXPECT_EQ(list["files"][2]["chunks"][0]["outside_the_table"], true) << listed.Raw;

    const RunResult verified = s.Qdx({"verify", "--json", "broken.QDX"});
    EXPECT_EQ(verified.Status, 1) << verified.Error;
    EXPECT_GT(Parse(verified)["problem_count"].get<uint64_t>(), 0u);

    const RunResult diffed = s.Qdx({"diff", "--json", "good.QDX", "broken.QDX"});
    EXPECT_EQ(diffed.Status, 3) << diffed.Error;
    const Json diff = Parse(diffed);
    ASSERT_FALSE(diff["problems"].empty()) << diffed.Raw;
    for (const Json& problem : diff["problems"]) {
        EXPECT_EQ(problem["kind"], "unreadable");
        ASSERT_EQ(problem["paths"].size(), 1u);
        EXPECT_EQ(problem["paths"][0]["path_hex"], Hex(problem["paths"][0]["path"]));
    }
    EXPECT_EQ(diff["problem_count"], diff["problems"].size());
}

TEST(Json, NamesAreValidTextWithTheirBytesBeside) {
    Scratch s;
    // 0xC9 is the accented E of code page 1252. In UTF-8 it would have to be followed by a byte
    // from 0x80 to 0xBF, and here "T" or "." follows, so the name is not valid UTF-8.
    const std::string accented = "DATA\\CAMPAIGNDATA\\\xC9T\xC9.INI";
    const std::string control = "MAPS\\TIDE\\A\x01.QDM";
    s.Write("names.QDX", MakePackage({{accented, "e", ""}, {control, "c", ""}}));
    struct Case {
        const char* What;
        std::vector<std::string> Environment;
        std::map<std::string, std::string> Shown; // by raw name; empty: not compared
    };
    const Case cases[] = {
        {"code page 1252",
         {},
         {{accented, "DATA\\CAMPAIGNDATA\\\xC3\x89T\xC3\x89.INI"},
          {control, "MAPS\\TIDE\\A\\x01.QDM"}}},
        {"UTF-8, which these bytes are not",
         {"OLVEX_CODEPAGE=65001"},
         {{accented, "DATA\\CAMPAIGNDATA\\\\xC9T\\xC9.INI"}, {control, "MAPS\\TIDE\\A\\x01.QDM"}}},
    };
    // Both runs read the same package. In the first the two accented bytes become C3 89, the UTF-8
    // form of the letter; in the second they are spelled out as \xC9. The control byte is written
    // as \x01 in both.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const RunResult run = s.Qdx({"list", "--json", "names.QDX"}, c.Environment);
        ASSERT_EQ(run.Status, 0) << run.Error;
        const Json doc = Parse(run);
        ASSERT_EQ(doc["files"].size(), 2u);
        for (const Json& file : doc["files"]) {
            std::string raw;
            const std::string hex = file["name_hex"];
            // Turns each pair of digits back into a byte, "C9" into 0xC9. The raw name then serves
            // as the key to the expected text, so the order of the files in the listing does not
            // matter.
            for (size_t i = 0; i + 1 < hex.size(); i += 2) {
                raw += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            }
            // This is the check that the bytes survive whatever the shown name looks like, and it
            // runs on both platforms. It also keeps at() below from throwing on a name that is not
            // in the map.
            ASSERT_TRUE(raw == accented || raw == control) << hex;
            // Windows shows names in its own code page, whatever the
            // variable says: there the name is only valid text.
            if (!UnderEmulator()) {
                EXPECT_EQ(file["name"], c.Shown.at(raw));
            }
        }
    }
}

} // namespace
} // namespace qdxtest
