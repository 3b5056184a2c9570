// report and check --html: a page that holds everything it shows, whose
// treemap has a box for each file and its padding and accounts for every
// byte of the package, that check draws the same from its plan, that stays
// small on a campaign of 100,000 files, and that a browser really draws.
#include "qdx/e2e/PngImage.h"
#include "qdx/e2e/QdxRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace qdxtest {
namespace {

namespace fs = std::filesystem;

// Runs the report and check commands on games built in a scratch folder, then judges the HTML page
// by searching its text. The treemap is cut out of the page as a string, so its boxes can be
// counted by class and title and two pages can be compared on the drawing alone. Totals read back
// from the page are held against the package's size on disk. The last test hands the page to a
// real browser and counts pixel colours in the screenshot, which text searches cannot vouch for.
std::string Svg(const std::string& html) {
    const size_t from = html.find("<svg");
    const size_t to = html.find("</svg>");
    return from == std::string::npos || to == std::string::npos ? std::string()
                                                                : html.substr(from, to - from);
}

// Moves on by one character after a match, so overlapping matches count too; the markup searched
// for here does not overlap itself.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// Reads a number as the page prints it, so "100,000" gives 100000. Text without a leading digit
// makes stoull throw, which fails the test; the callers pass matches of [0-9,]+.
uint64_t Digits(std::string text) {
    std::erase(text, ',');
    return std::stoull(text);
}

// The page holds nothing that it would fetch, and no script.
void ExpectSelfContained(const std::string& html) {
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find(" src="), std::string::npos);
    EXPECT_EQ(html.find(" href="), std::string::npos);
    EXPECT_EQ(html.find("url(http"), std::string::npos);
    EXPECT_EQ(html.find("@import"), std::string::npos);
    // The SVG namespace name is an identifier that a browser does not fetch, and it holds "http"
    // once. Equal counts therefore mean that no other web address is on the page.
    EXPECT_EQ(Count(html, "http"), Count(html, "http://www.w3.org/2000/svg"));
}

struct ExampleFile {
    const char* Name;
    const char* Kind;
};
// The names are as the package stores them: upper case, with backslashes. Kind is the part after
// "k-" in the class of the file's box. A file added to the example game needs a row here, because
// the box counts are derived from this table's size.
const ExampleFile kExample[] = {
    {"DATA\\CAMPAIGNDATA\\HARBOR REVOLT.INI", "settings"},
    {"MAPS\\HARBOR REVOLT\\01 LANDING.QDM", "maps"},
    {"MAPS\\HARBOR REVOLT\\02 HARBOR.QDM", "maps"},
    {"VOICE\\HARBOR REVOLT\\CAPTAIN_INTRO.WAV", "voices"},
    {"CINEMATICS\\HARBOR REVOLT\\CAPTAIN.QDR", "sprites"},
    {"CINEMATICS\\HARBOR REVOLT\\INTRO.BIK", "cinematics"},
    {"AUDIO\\HARBOR REVOLT\\MUSIC\\THEME.WAV", "sounds"},
};

TEST(Report, ThePackagePageShowsEveryFileAndEveryByte) {
    Scratch s;
    CopyExampleGame(s, "game");
    const std::string package = s.Pack("game", "HR", "1.2.0.4", "Harbor Revolt");
    ASSERT_FALSE(package.empty());
    const RunResult run = s.Qdx({"report", package, "-o", "page.html"});
    ASSERT_EQ(run.Status, 0) << run.Error;
    const std::string html = s.Read("page.html");
    ExpectSelfContained(html);
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    // The treemap and the tables of bytes come before the header's facts,
    // and those tables say that a file's bytes hold its header copy.
    const size_t treemap = html.find("<h2>Where the bytes go</h2>");
    const size_t totals = html.find("<h2>Totals per kind</h2>");
    const size_t largest = html.find("largest files</h2>");
    const size_t facts = html.find("<h2>Header</h2>");
    ASSERT_NE(facts, std::string::npos);
    EXPECT_LT(treemap, totals);
    EXPECT_LT(largest, facts);
    EXPECT_NE(html.find("<td>HR</td>", facts), std::string::npos);
    const std::string note = "<p class=\"note\">A file's bytes count its header copy";
    EXPECT_EQ(html.find(note, totals), html.find("\n", totals) + 1);
    EXPECT_EQ(html.find(note, largest), html.find("\n", largest) + 1);
    const std::string svg = Svg(html);
    // Each file a box of its kind, with its name on hover, and its padding
    // beside it; then the package's records.
    for (const ExampleFile& file : kExample) {
        SCOPED_TRACE(file.Name);
        const std::string title = "<title>" + std::string(file.Name) + "\n";
        EXPECT_EQ(Count(svg, title), 2u) << "the file's bytes and its padding";
        EXPECT_NE(svg.find("<rect class=\"file k-" + std::string(file.Kind) + "\""),
                  std::string::npos);
    }
    EXPECT_EQ(Count(svg, "<rect class=\"file "), std::size(kExample) + 1);
    EXPECT_EQ(Count(svg, "<rect class=\"padding "), std::size(kExample) + 1);
    EXPECT_EQ(Count(svg, "<rect class=\"file k-records\""), 1u);
    // The totals add up to the package.
    std::smatch all;
    const std::regex row("<tr><th>all</th><th class=\"n\">([0-9,]+)</th><th class=\"n\">([0-9,]+)"
                         "</th><th class=\"n\">([0-9,]+)</th>");
    ASSERT_TRUE(std::regex_search(html, all, row));
    // The files counted are the packed ones; the records are none of them.
    EXPECT_EQ(Digits(all[1]), std::size(kExample));
    EXPECT_EQ(Digits(all[2]) + Digits(all[3]), fs::file_size(s / package));
    // The largest files, the largest first.
    ASSERT_NE(largest, std::string::npos);
    EXPECT_LT(html.find("VOICE\\HARBOR REVOLT\\CAPTAIN_INTRO.WAV", largest),
              html.find("DATA\\CAMPAIGNDATA\\HARBOR REVOLT.INI", largest));

    // check draws the package that it plans as the packer builds it: the
    // same boxes.
    const RunResult check = s.Qdx({"check", "game", "Harbor", "Revolt", "--html", "plan.html"});
    ASSERT_EQ(check.Status, 0) << check.Output << check.Error;
    EXPECT_NE(check.Output.find("OK: Harbor Revolt can be packed"), std::string::npos);
    const std::string plan = s.Read("plan.html");
    ExpectSelfContained(plan);
    EXPECT_EQ(Svg(plan), svg);
    EXPECT_NE(plan.find("OK: Harbor Revolt can be packed"), std::string::npos);
}

// The folder has no settings file, so check fails with status 1, yet it still writes the page and
// draws the plan.
TEST(Report, CheckShowsTheProblemsFirst) {
    Scratch s;
    s.Write("game/Audio/Tide/a.dat", "a");
    s.Write("game/Audio/Tide/readme.txt", "x");
    const RunResult check = s.Qdx({"check", "game", "Tide", "--html", "plan.html", "--json"});
    EXPECT_EQ(check.Status, 1);
    // rfind with position 0 only matches at the start, so nothing may be printed before the JSON.
    EXPECT_EQ(check.Output.rfind("{", 0), 0u) << "the JSON document on standard output";
    const std::string html = s.Read("plan.html");
    const size_t problems = html.find("<h2>Problems</h2>");
    ASSERT_NE(problems, std::string::npos);
    EXPECT_LT(problems, html.find("<h2>Plan</h2>"));
    EXPECT_LT(problems, html.find("<svg"));
    // Linux keeps the low eight bits of an exit status: 677 - 2 * 256 = 165.
    EXPECT_NE(html.find("<b>status 677 (165 on Linux)</b>"), std::string::npos);
    EXPECT_NE(html.find("readme.txt"), std::string::npos); // the notes
    EXPECT_NE(Svg(html).find("AUDIO\\TIDE\\A.DAT\n"), std::string::npos);
}

TEST(Report, OneHundredThousandFilesStaySmallAndReadable) {
    Scratch s;
    s.Write("game/Data/CampaignData/Many.ini", "[many]");
    // 200 folders of 500 files give the 100,000 sounds that the page's count must show; the
    // settings file is not among them.
    const size_t folders = 200;
    const size_t perFolder = 500;
    for (size_t f = 0; f < folders; ++f) {
        // Numbering from 100 gives F100 to F299, all of one length, so no folder's name is the
        // start of another's in the title search below.
        const std::string folder = "game/Audio/Many/F" + std::to_string(100 + f);
        for (size_t i = 0; i < perFolder; ++i) {
            // The sizes vary from 250 to 650 bytes in a fixed pattern: folder 0, file 0 has 250,
            // and folder 1, file 1 has 250 + 48 = 298.
            s.Write(folder + "/S" + std::to_string(i) + ".wav",
                    std::string(250 + (f * 31 + i * 17) % 401, 'w'));
        }
    }
    const RunResult check = s.Qdx({"check", "game", "Many", "--html", "many.html"});
    ASSERT_EQ(check.Status, 0) << check.Output << check.Error;
    const std::string html = s.Read("many.html");
    // 3 MiB is about 31 bytes for each file, too little for a box and a title apiece.
    EXPECT_LT(html.size(), 3u << 20);
    const std::string svg = Svg(html);
    // Under 20,000 boxes for 100,000 files holds only if files share boxes.
    EXPECT_LT(Count(svg, "<rect"), 20000u);
    // Every folder is there to see, its files grouped, and most of it is
    // padding.
    for (size_t f = 0; f < folders; ++f) {
        EXPECT_NE(svg.find("<title>AUDIO\\MANY\\F" + std::to_string(100 + f)), std::string::npos)
            << f;
    }
    EXPECT_GT(Count(svg, "<rect class=\"group k-sounds\""), 0u);
    // The ">" before the number pins the start of the cell, so a larger number that ends in the
    // same digits does not match.
    EXPECT_NE(html.find(">100,000</td>"), std::string::npos) << "the sounds' count";
}

TEST(Report, StatusesOfTheReport) {
    Scratch s;
    s.Write("game/Data/CampaignData/Tide.ini", "x");
    const std::string package = s.Pack("game", "Zq", "1.0", "Tide");
    ASSERT_FALSE(package.empty());
    EXPECT_EQ(s.Qdx({"report", "missing.QDX", "-o", "x.html"}).Status, 3);
    const RunResult noFolder = s.Qdx({"report", package, "-o", "no/such/folder/x.html"});
    EXPECT_EQ(noFolder.Status, 5);
    EXPECT_NE(noFolder.Error.find("cannot be written"), std::string::npos) << noFolder.Error;
    EXPECT_EQ(s.Qdx({"check", "game", "Tide", "--html", "no/such/folder/x.html"}).Status, 5);
}

// Without -o the page goes beside the package under the package's name,
// and never over a file; -o still writes over one.
TEST(Report, WithoutAFileThePageGoesBesideThePackage) {
    Scratch s;
    s.Write("game/Data/CampaignData/Tide.ini", "x");
    const std::string package = s.Pack("game", "Zq", "1.0", "Tide");
    ASSERT_EQ(package, "game/Tide.QDX");
    const RunResult first = s.Qdx({"report", package});
    ASSERT_EQ(first.Status, 0) << first.Error;
    EXPECT_EQ(first.Output, "");
    const std::string page = s.Read("game/Tide.html");
    EXPECT_NE(page.find("<h1>game/Tide.QDX</h1>"), std::string::npos);

    s.Write("game/Tide.html", "mine");
    const RunResult again = s.Qdx({"report", package});
    EXPECT_EQ(again.Status, 5);
    EXPECT_EQ(again.Error,
              "Olvex_qdx: the report game/Tide.html exists; give -o FILE to write it there or "
              "elsewhere\n");
    EXPECT_EQ(s.Read("game/Tide.html"), "mine");
    EXPECT_FALSE(fs::exists(s / "game/.Tide.html.part"));

    EXPECT_EQ(s.Qdx({"report", package, "-o", "game/Tide.html"}).Status, 0);
    EXPECT_EQ(s.Read("game/Tide.html"), page);
    // A name without an extension gets one.
    fs::copy_file(s / package, s / "game/plain");
    EXPECT_EQ(s.Qdx({"report", "game/plain"}).Status, 0);
    EXPECT_TRUE(fs::exists(s / "game/plain.html"));
}

// In a double-byte code page a name is split into folders only at its real
// separators: "ソ" and "表" end in the byte of '\\' in Shift JIS, and stay
// whole on both pages, as list shows them.
TEST(Report, NamesAreSplitOnlyAtRealSeparators) {
    if (UnderEmulator()) {
        GTEST_SKIP() << "Windows reads names in its own code page";
    }
    const std::vector<std::string> sjis = {"OLVEX_CODEPAGE=932"};
    Scratch s;
    s.Write("game/Data/CampaignData/Tide.ini", "s");
    s.Write("game/Audio/Tide/\xE8\xA1\xA8/\xE3\x82\xBD.wav", "x");
    const std::string package = s.Pack("game", "Zq", "1.0", "Tide", sjis);
    ASSERT_FALSE(package.empty());
    const std::string shown = "AUDIO\\TIDE\\\xE8\xA1\xA8\\\xE3\x82\xBD.WAV";
    EXPECT_NE(s.Qdx({"list", package}, sjis).Output.find(shown), std::string::npos);
    ASSERT_EQ(s.Qdx({"report", package, "-o", "page.html"}, sjis).Status, 0);
    ASSERT_EQ(s.Qdx({"check", "game", "Tide", "--html", "plan.html"}, sjis).Status, 0);
    for (const char* page : {"page.html", "plan.html"}) {
        SCOPED_TRACE(page);
        const std::string svg = Svg(s.Read(page));
        EXPECT_EQ(Count(svg, "<title>" + shown + "\n"), 2u) << "the file's bytes and its padding";
        EXPECT_EQ(Count(svg, "<rect class=\"file "), 3u) << "the two files and the records";
        EXPECT_EQ(svg.find("\\x"), std::string::npos) << "no name cut at a second byte";
    }
}

// A page is never written over what it tells of: the package, or a file of
// the campaign, also by another of its names.
TEST(Report, APageNeverReplacesItsInputs) {
    Scratch s;
    s.Write("game/Data/CampaignData/Tide.ini", "settings");
    s.Write("game/Audio/Tide/a.dat", "sound");
    const std::string package = s.Pack("game", "Zq", "1.0", "Tide");
    ASSERT_FALSE(package.empty());
    const std::string packed = s.Read(package);
    const std::string asPackage = package.substr(0, package.size() - 4) + ".qdx";
    const RunResult self = s.Qdx({"report", package, "-o", asPackage});
    EXPECT_EQ(self.Status, 5);
    EXPECT_NE(self.Error.find("would replace the package"), std::string::npos) << self.Error;
    const RunResult overSource =
        s.Qdx({"check", "game", "Tide", "--html", "game/Audio/Tide/A.DAT"});
    EXPECT_EQ(overSource.Status, 5);
    EXPECT_NE(overSource.Error.find("would replace the campaign's file"), std::string::npos)
        << overSource.Error;
    const RunResult overPackage = s.Qdx({"check", "game", "Tide", "--html", "game/Tide.QDX"});
    EXPECT_EQ(overPackage.Status, 5) << overPackage.Error;
    EXPECT_EQ(s.Read(package), packed);
    EXPECT_EQ(s.Read("game/Audio/Tide/a.dat"), "sound");
    // Beside them, a page is written as ever.
    EXPECT_EQ(s.Qdx({"check", "game", "Tide", "--html", "game/plan.html"}).Status, 0);
}

// A page is never written where the next build of a campaign would pack it;
// beside that, in the same folders, it is.
TEST(Report, APageIsNeverWrittenWhereABuildWouldPackIt) {
    Scratch s;
    s.Write("game/Data/CampaignData/Tide.ini", "settings");
    s.Write("game/Audio/Tide/Music/a.dat", "sound");
    s.Write("game/Maps/Tide/Old/x.txt", "old");
    const std::string package = s.Pack("game", "Zq", "1.0", "Tide");
    ASSERT_FALSE(package.empty());
    const std::vector<std::string> before = s.Tree("game");
    struct Case {
        std::string Page;
        bool Refused;
    };
    const Case cases[] = {
        {"game/Audio/Tide/new.wav", true},
        {"game/audio/tide/music/NEW.DAT", true},
        {"game/Maps/Tide/plan.qdm", true},
        {"game/Voice/Other/line.bik", true},
        {"game/Data/CampaignData/Plan.ini", true},
        {"game/Audio/Tide/Music/../../Tide/new.wav", true},
        {"game/Audio/Tide/plan.html", false},
        {"game/Maps/Tide/Old/plan.qdm", false},
    };
    for (const Case& c : cases) {
        for (const bool check : {true, false}) {
            SCOPED_TRACE(c.Page + (check ? " (check)" : " (report)"));
            const RunResult run = check ? s.Qdx({"check", "game", "Tide", "--html", c.Page})
                                        : s.Qdx({"report", package, "-o", c.Page});
            if (c.Refused) {
                EXPECT_EQ(run.Status, 5);
                EXPECT_EQ(run.Error, "Olvex_qdx: the report " + c.Page +
                                         " would lie in a content folder of the game under a "
                                         "name that the packer packs; give it a name ending in "
                                         ".html\n");
                EXPECT_EQ(s.Tree("game"), before);
            } else {
                EXPECT_EQ(run.Status, 0) << run.Error;
                EXPECT_NE(s.Read(c.Page).find("</html>"), std::string::npos);
                std::filesystem::remove(s / c.Page);
            }
        }
    }
}

// A page that cannot be written leaves the page that was there as it was,
// and nothing of its own: not for a file-size limit that stops its write,
// nor for a read-only page or a link in its place.
TEST(Report, APageThatCannotBeWrittenLeavesWhatWasThere) {
    Scratch s;
    s.Write("game/Data/CampaignData/Tide.ini", "settings");
    for (int n = 0; n < 40; ++n) {
        s.Write("game/Audio/Tide/s" + std::to_string(n) + ".dat", "sound");
    }
    const std::string package = s.Pack("game", "Zq", "1.0", "Tide");
    ASSERT_FALSE(package.empty());
    s.Write("old.html", "the old page");
    s.Write("readonly.html", "a read-only page");
    fs::permissions(s / "readonly.html",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    fs::create_symlink("elsewhere.html", s / "link.html");
    struct Case {
        const char* Page;
        std::vector<std::string> Prefix; // runs the command under a limit
    };
    std::vector<Case> cases = {{"readonly.html", {}}};
    if (!UnderEmulator()) {
        // To the emulator's Windows a link of this host is the file it leads to.
        cases.push_back({"link.html", {}});
        cases.push_back({"old.html", {"prlimit", "--fsize=4096"}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Page);
        const std::string was = fs::is_symlink(s / c.Page) ? "" : s.Read(c.Page);
        for (const bool check : {true, false}) {
            std::vector<std::string> argv = c.Prefix;
            argv.push_back(QdxExe());
            for (const std::string& arg :
                 check ? std::vector<std::string>{"check", "game", "Tide", "--html", c.Page}
                       : std::vector<std::string>{"report", package, "-o", c.Page}) {
                argv.push_back(arg);
            }
            const RunResult run = RunIn(s.Path(), argv);
            // Past the file-size limit the system ends the run, or its write fails.
            EXPECT_NE(run.Status, 0) << run.Error;
            if (fs::is_symlink(s / c.Page)) {
                EXPECT_EQ(fs::read_symlink(s / c.Page), "elsewhere.html");
                EXPECT_FALSE(fs::exists(s / "elsewhere.html"));
            } else {
                EXPECT_EQ(s.Read(c.Page), was);
            }
            if (c.Prefix.empty()) {
                EXPECT_EQ(run.Status, 5);
                EXPECT_NE(run.Error.find("a folder, a link or a read-only file is in the way"),
                          std::string::npos)
                    << run.Error;
                EXPECT_FALSE(s.Exists(std::string(".") + c.Page + ".part"));
            }
        }
    }
}

// The browser: Debian's chromium, or the one that OLVEX_CHROMIUM names.
std::string Browser() {
    // A name from the environment wins and is returned without a look at the disk, so a wrong one
    // fails when the browser is run and does not skip the test. An empty value counts as unset.
    if (const char* named = std::getenv("OLVEX_CHROMIUM"); named != nullptr && *named != '\0') {
        return named;
    }
    for (const char* folder : {"/usr/bin", "/usr/local/bin"}) {
        for (const char* name : {"chromium", "chromium-browser"}) {
            const fs::path path = fs::path(folder) / name;
            if (::access(path.c_str(), X_OK) == 0) {
                return path.string();
            }
        }
    }
    return std::string();
}

// Without a browser the test is skipped, unless OLVEX_REQUIRE_CHROMIUM is exactly "1"; then it
// fails, so that a machine meant to have one cannot pass by skipping.
TEST(Report, ABrowserDrawsTheTreemap) {
    const std::string browser = Browser();
    if (browser.empty()) {
        const char* required = std::getenv("OLVEX_REQUIRE_CHROMIUM");
        if (required != nullptr && std::string(required) == "1") {
            FAIL() << "no chromium, and OLVEX_REQUIRE_CHROMIUM=1";
        }
        GTEST_SKIP() << "no chromium to draw the page";
    }
    Scratch s;
    CopyExampleGame(s, "game");
    const std::string package = s.Pack("game", "HR", "1.2.0.4", "Harbor Revolt");
    ASSERT_FALSE(package.empty());
    ASSERT_EQ(s.Qdx({"report", package, "-o", "page.html"}).Status, 0);
    // The window size fixes the screenshot's size, which is checked below, so the two must change
    // together. The profile lies in the scratch folder, which keeps the run apart from a user's
    // own browser settings.
    std::vector<std::string> argv = {browser,
                                     "--headless",
                                     "--disable-gpu",
                                     "--hide-scrollbars",
                                     "--window-size=1280,1400",
                                     "--screenshot=" + (s / "page.png").string(),
                                     "--user-data-dir=" + (s / "profile").string(),
                                     "file://" + (s / "page.html").string()};
    if (::geteuid() == 0) {
        // Goes in right after the program's name, which must stay first.
        argv.insert(argv.begin() + 1, "--no-sandbox"); // root has no sandbox
    }
    testsupport::RunOptions options;
    const RunResult drawn = testsupport::RunProgram(argv, s.Path(), options);
    ASSERT_EQ(drawn.Status, 0) << drawn.Output;
    PngImage image;
    std::string why;
    ASSERT_TRUE(DecodePng(s.Read("page.png"), &image, &why)) << why;
    EXPECT_EQ(image.Width, 1280u);
    EXPECT_EQ(image.Height, 1400u);
    // Not blank: much of it is drawn, and each kind of the example has its
    // colour on a sizeable area.
    size_t white = 0;
    std::map<uint32_t, size_t> colours;
    for (uint32_t pixel : image.Pixels) {
        // Pixels are compared as 24-bit RGB values without an alpha byte.
        white += pixel == 0xFFFFFF ? 1 : 0;
        ++colours[pixel];
    }
    // Of 1280 * 1400 = 1,792,000 pixels, fewer than 1,344,000 may be white.
    EXPECT_LT(white, image.Pixels.size() * 3 / 4);
    for (uint32_t kind : {0x4E79A7u, 0x59A14Fu, 0xE15759u, 0xB07AA1u, 0x8C8C8Cu}) {
        // The match is exact, so blended pixels at edges and text do not count. A colour that
        // never occurs is added to the map with a count of 0 and fails.
        EXPECT_GT(colours[kind], 2000u) << std::hex << kind;
    }
    // The scratch folder is temporary, so this is the way to keep the picture. The colour checks
    // above do not stop the test, so it is copied even when they fail.
    if (const char* keep = std::getenv("OLVEX_REPORT_PICTURE"); keep != nullptr && *keep != '\0') {
        fs::copy_file(s / "page.png", keep, fs::copy_options::overwrite_existing);
    }
}

} // namespace
} // namespace qdxtest
