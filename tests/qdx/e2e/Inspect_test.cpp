// info, list and cat on real packages, the command line itself, names in a
// code page, the progress line, and the same output from both builds.
#include "qdx/MiniPackage.h"
#include "qdx/e2e/QdxRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <utility>

namespace fs = std::filesystem;

namespace qdxtest {
namespace {

// Gives the text after "label:" and its padding, so that "Length:          36,864 bytes" yields
// "36,864 bytes". The label must start the line and be followed by the colon, which keeps Length
// from matching FileLength. A label without a value gives an empty string; a missing one gives a
// text that equals no expected value and names the label in the failure.
std::string Field(const RunResult& run, const std::string& label) {
    for (const std::string& line : run.Lines) {
        if (line.rfind(label + ":", 0) == 0) {
            size_t at = line.find_first_not_of(' ', label.size() + 1);
            return at == std::string::npos ? std::string() : line.substr(at);
        }
    }
    return "(no " + label + " line)";
}

TEST(Inspect, InfoAndListOfTheExamplePackage) {
    Scratch s;
    CopyExampleGame(s, "game");
    const std::string package = s.Pack("game", "HR", "1.2.0.4", "Harbor Revolt");
    ASSERT_FALSE(package.empty());
    const std::string bytes = s.Read(package);

    RunResult info = s.Qdx({"info", package});
    EXPECT_EQ(info.Status, 0) << info.Error;
    EXPECT_EQ(Field(info, "Length"), "36,864 bytes");
    EXPECT_EQ(Field(info, "FormatId"), "0x0001000F");
    EXPECT_EQ(Field(info, "Magic"), "0xFA7E843F");
    // The number in parentheses packs the parts in two decimal digits each after the first: 1, 02,
    // 00, 04 gives 1020004.
    EXPECT_EQ(Field(info, "Version"), "1.2.0.4 (1020004)");
    EXPECT_EQ(Field(info, "Campaign code"), "HR");
    // The offsets follow from the counts, since the tables stand one after another: 7 file entries
    // of 104 bytes from 116 end at 844, 7 chunk entries of 20 end at 984, and 7 packet entries of
    // 8 end at 1040, where the header blob begins. A change to the example campaign's number of
    // files moves all of these.
    EXPECT_EQ(Field(info, "Files"), "7 (file table at 116)");
    EXPECT_EQ(Field(info, "Chunks"), "7 (chunk table at 844)");
    EXPECT_EQ(Field(info, "Packets"), "7 (packet table at 984)");
    EXPECT_EQ(Field(info, "Header blob"), "106 bytes at 1040");
    EXPECT_EQ(Field(info, "Data area"), "at 2048");
    // The length is also taken from the file itself, so that the figures printed are not checked
    // only against each other.
    EXPECT_EQ(bytes.size(), 36864u);
    EXPECT_EQ(Field(info, "FileLength"), "36,864 bytes (the file's length)");
    EXPECT_NE(Field(info, "Checksum").find("(holds)"), std::string::npos) << info.Output;
    // The expected width is read from the package, from the field at 4, and not written down as a
    // constant.
    EXPECT_EQ(Field(info, "Seal width"), std::to_string(GetLE(bytes, 4)));
    EXPECT_EQ(Field(info, "Seal signature"), "present");
    EXPECT_EQ(Field(info, "Unused fields"), "as they should be");

    // The listing in file-table order, with the lengths and hashes of the
    // game folder's files.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"DATA\\CAMPAIGNDATA\\HARBOR REVOLT.INI", "Data/CampaignData/Harbor Revolt.ini"},
        {"MAPS\\HARBOR REVOLT\\01 LANDING.QDM", "Maps/Harbor Revolt/01 Landing.qdm"},
        {"VOICE\\HARBOR REVOLT\\CAPTAIN_INTRO.WAV", "Voice/Harbor Revolt/captain_intro.wav"},
        {"CINEMATICS\\HARBOR REVOLT\\CAPTAIN.QDR", "Cinematics/Harbor Revolt/captain.qdr"},
        {"MAPS\\HARBOR REVOLT\\02 HARBOR.QDM", "Maps/Harbor Revolt/02 Harbor.qdm"},
        {"CINEMATICS\\HARBOR REVOLT\\INTRO.BIK", "Cinematics/Harbor Revolt/intro.bik"},
        {"AUDIO\\HARBOR REVOLT\\MUSIC\\THEME.WAV", "Audio/Harbor Revolt/Music/theme.wav"},
    };
    // The bytes that each file has in the header blob, in the order of the list above. Only the
    // two WAV files and the QDR file have some, and 38 + 32 + 36 makes the 106 bytes that info
    // shows for the blob.
    const uint32_t copies[] = {0, 0, 38, 32, 0, 0, 36};
    std::vector<std::string> expected = {"       LENGTH  HASH        CHUNKS    HEADER  NAME"};
    uint64_t total = 0;
    for (size_t k = 0; k < files.size(); ++k) {
        // Lengths come from the source files on disk and hashes from TestHash on the packed name,
        // so the expected lines do not rest on anything the command printed. The paths in the two
        // halves of a pair must therefore name the same file.
        const auto size = fs::file_size(s / ("game/" + files[k].second));
        total += size;
        char line[200];
        // The widths must match the heading above: 13 for the length, 10 for the hash with its 0x,
        // 6 for the chunks and 8 for the header bytes, with two spaces between columns.
        std::snprintf(line, sizeof line, "%13s  0x%08X  %6u  %8u  %s", Grouped(size).c_str(),
                      TestHash(files[k].first), 1u, copies[k], files[k].first.c_str());
        expected.push_back(line);
    }
    expected.push_back("7 files, " + Grouped(total) + " bytes");
    RunResult list = s.Qdx({"list", package});
    EXPECT_EQ(list.Status, 0) << list.Error;
    EXPECT_EQ(list.Lines, expected);

    RunResult longList = s.Qdx({"list", "--long", package});
    EXPECT_EQ(longList.Status, 0);
    // One more line for each file, as every file here has a single chunk: 9 lines become 16.
    ASSERT_EQ(longList.Lines.size(), expected.size() + files.size()) << longList.Output;
    EXPECT_EQ(longList.Lines[2], "             chunk 0: bytes 0..278, packet 0 at 2048..2326");
}

// Every command shows a size the same way: grouped digits, or with --human
// (before the command or in it) decimal units with one decimal.
TEST(Inspect, EveryCommandShowsSizesOneWay) {
    Scratch s;
    CopyExampleGame(s, "game");
    const std::string package = s.Pack("game", "HR", "1.2.0.4", "Harbor Revolt");
    ASSERT_EQ(package, "game/Harbor Revolt.QDX");
    struct Case {
        std::vector<std::string> Args;
        const char* Grouped;
        const char* Human;
    };
    // The units are decimal: 36,864 bytes are 36.9 kB, where dividing by 1024 would give 36.0.
    // Below 1000 the size stays a whole number, as in 104 B, which is why the extract case looks
    // for another file with --human than without.
    const Case cases[] = {
        {{"info", package}, "Length:          36,864 bytes", "Length:          36.9 kB"},
        {{"list", package},
         "        9,940  0x685431A3       1        38  VOICE",
         "       9.9 kB  0x"},
        {{"list", package}, "7 files, 28,370 bytes", "7 files, 28.4 kB"},
        {{"verify", package}, "7 files, 7 chunks, 36,864 bytes", "7 chunks, 36.9 kB"},
        {{"diff", package, package}, "", ""},
        {{"extract", package, "out"}, "CAPTAIN_INTRO.WAV (9,940 bytes)", "CAPTAIN.QDR (104 B)"},
        {{"check", "game", "Harbor", "Revolt"}, "36,864 bytes, of which", "36.9 kB, of which"},
    };
    for (const Case& c : cases) {
        for (const bool human : {false, true}) {
            std::vector<std::string> args = c.Args;
            if (human) {
                // For list the option goes before the command, for the others right after it, so
                // both places that the command line allows are tried.
                args.insert(args.begin() + (args[0] == "list" ? 0 : 1), "--human");
            }
            SCOPED_TRACE(args[0] + (human ? " --human" : ""));
            // Without this the second extract would find the files of the first and refuse them,
            // and its status would not be 0.
            std::filesystem::remove_all(s / "out");
            const RunResult run = s.Qdx(args);
            EXPECT_EQ(run.Status, 0) << run.Error;
            EXPECT_NE(run.Output.find(human ? c.Human : c.Grouped), std::string::npos)
                << run.Output;
            // No size of four digits or more is left ungrouped.
            EXPECT_FALSE(std::regex_search(run.Output, std::regex("[0-9]{4} bytes"))) << run.Output;
            // In this mode sizes end in B, kB and so on, so the word bytes must not be left
            // anywhere in the output, including lines that the case does not look for.
            if (human) {
                EXPECT_EQ(run.Output.find(" bytes"), std::string::npos) << run.Output;
            }
        }
    }
    // JSON keeps the numbers.
    const RunResult json = s.Qdx({"info", "--human", "--json", package});
    // Even with --human on the same command line the length stays a plain number, without grouping
    // or unit, for programs to read. The pattern allows a space after the colon or none.
    EXPECT_TRUE(std::regex_search(json.Output, std::regex("\"length\": ?36864,"))) << json.Output;
}

TEST(Inspect, CatWritesTheBytesUnchanged) {
    Scratch s;
    // The length 14 is given because the text holds a zero byte; without it the string would end
    // after the 11 bytes before that. Line ends of both kinds, the zero, 0x1A and 0xFF are bytes
    // that a stream in text mode or a conversion of characters could change or stop at.
    const std::string binary = std::string("line\r\nnext\n\0\x1a\xff", 14) + Noise(70000, 9);
    s.Write("game/Data/CampaignData/Tide.ini", binary);
    s.Write("game/Maps/Tide/Big.qdm", Noise(5000001, 4));
    const std::string package = s.Pack("game", "Zq", "1.0", "Tide");
    ASSERT_FALSE(package.empty());
    struct Case {
        std::string Name;
        std::string Bytes;
    };
    // The same file is asked for in lower case with slashes and in its packed form, and the last
    // name mixes both kinds of slash and both cases; each must find its entry.
    const Case cases[] = {
        {"data/campaigndata/tide.ini", binary},
        {"DATA\\CAMPAIGNDATA\\TIDE.INI", binary},
        {"Maps/Tide\\big.QDM", s.Read("game/Maps/Tide/Big.qdm")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RunResult run = s.Qdx({"cat", package, c.Name});
        EXPECT_EQ(run.Status, 0) << run.Error;
        // The raw bytes are compared, and a failure prints only the two sizes, not megabytes of
        // noise.
        EXPECT_TRUE(run.Raw == c.Bytes) << run.Raw.size() << " bytes, not " << c.Bytes.size();
    }
    RunResult missing = s.Qdx({"cat", package, "MAPS\\TIDE\\NONE.QDM"});
    EXPECT_EQ(missing.Status, 1);
    // Standard output stays empty on a failure, so that someone who redirects it does not get a
    // message in place of the file's bytes; the message goes to standard error.
    EXPECT_EQ(missing.Output, "");
    EXPECT_NE(missing.Error.find("MAPS\\TIDE\\NONE.QDM is not in " + package), std::string::npos)
        << missing.Error;
}

// cat takes the one file that a name selects as list selects it, also when
// a selected name fills its field without a terminating zero.
TEST(Inspect, CatSelectsWhatListSelects) {
    const std::string full = "AUDIO\\T\\" + std::string(71, 'L'); // 79 bytes, then a zero
    // The package is made with a name one byte short of its 80-byte field, and the byte at 79,
    // until then the terminating zero, is then overwritten with an L. The entry is looked up by
    // its old name, so this has to happen before the change.
    std::string package = MakePackage({{"AUDIO\\T\\A.WAV", "a", ""}, {full, "long", ""}});
    package[FileEntryAt(EntryIndexOf(package, full)) + 79] = 'L';
    Scratch s;
    s.Write("p.QDX", package);
    struct Case {
        const char* Name;
        size_t Listed;
        int CatStatus;
    };
    // A pattern that matches two files is fine for list, but cat has one output and ends with 1.
    // As soon as a pattern matches just one file, cat takes it like a full name.
    const Case cases[] = {
        {"AUDIO\\T\\*", 2, 1},
        {"AUDIO\\T\\L*", 1, 0},
        {"AUDIO\\T\\A.WAV", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const RunResult list = s.Qdx({"list", "p.QDX", c.Name});
        EXPECT_EQ(list.Status, 0) << list.Error;
        EXPECT_NE(
            list.Output.find(std::to_string(c.Listed) + (c.Listed == 1 ? " file," : " files,")),
            std::string::npos)
            << list.Output;
        const RunResult cat = s.Qdx({"cat", "p.QDX", c.Name});
        EXPECT_EQ(cat.Status, c.CatStatus) << cat.Error;
    }
    // The status alone would not tell which file was written out; the content shows that it is the
    // one with the unterminated name.
    EXPECT_EQ(s.Qdx({"cat", "p.QDX", "AUDIO\\T\\L*"}).Raw, "long");
}

TEST(Inspect, HelpVersionAndUsageErrors) {
    Scratch s;
    s.Write("game/Data/CampaignData/Tide.ini", "x");
    const std::string package = s.Pack("game", "Zq", "1.0", "Tide");
    ASSERT_FALSE(package.empty());

    RunResult help = s.Qdx({"--help"});
    EXPECT_EQ(help.Status, 0);
    for (const char* command : {"info", "list", "verify", "extract", "cat"}) {
        EXPECT_NE(help.Output.find(command), std::string::npos) << help.Output;
        RunResult own = s.Qdx({command, "--help"});
        EXPECT_EQ(own.Status, 0) << command;
        EXPECT_NE(own.Output.find("PACKAGE"), std::string::npos) << own.Output;
    }
    EXPECT_NE(s.Qdx({"verify", "--help"}).Output.find("GAME_FOLDER"), std::string::npos);
    EXPECT_NE(s.Qdx({"extract", "--help"}).Output.find("--force"), std::string::npos);
    RunResult version = s.Qdx({"--version"});
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Output.rfind("Olvex_qdx ", 0), 0u) << version.Output;

    struct Case {
        const char* What;
        std::vector<std::string> Args;
        std::vector<std::string> Environment;
        int Status;
        std::string Err; // a part of standard error
    };
    // The status tells the kind of failure: 2 for a command line or an environment setting that
    // cannot be used, 3 for a package that cannot be opened or is none, 4 for a missing game
    // folder. Scripts can rely on these numbers, so a changed one is a changed interface. The file
    // that is no package holds a single byte, far less than a header.
    const Case cases[] = {
        {"no command", {}, {}, 2, "Usage:"},
        {"an unknown command", {"unpack", package}, {}, 2, "Usage:"},
        {"a missing argument", {"extract", package}, {}, 2, "DIR"},
        {"an unknown option", {"list", "--wide", package}, {}, 2, "--wide"},
        {"a missing package", {"list", "none.QDX"}, {}, 3, "none.QDX cannot be opened"},
        {"a file that is no package",
         {"list", "game/Data/CampaignData/Tide.ini"},
         {},
         3,
         "is not a campaign package"},
        {"a missing game folder", {"verify", package, "nowhere"}, {}, 4, "nowhere"},
        {"a code page that is no number",
         {"list", package},
         {"OLVEX_CODEPAGE=latin"},
         2,
         "OLVEX_CODEPAGE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        RunResult run = s.Qdx(c.Args, c.Environment);
        EXPECT_EQ(run.Status, c.Status) << run.Output << run.Error;
        EXPECT_NE(run.Error.find(c.Err), std::string::npos) << run.Error;
    }
}

TEST(Inspect, NamesInACodePage) {
    if (UnderEmulator()) {
        GTEST_SKIP() << "Windows shows and creates the code-page bytes as they are";
    }
    Scratch s;
    // The names are stored as single bytes. By default 0xC9 and 0xC0 are read as accented
    // capitals, while 0x81 stands for no character and serves to show what happens to a byte that
    // cannot be converted.
    s.Write("names.QDX", MakePackage({{"DATA\\CAMPAIGNDATA\\\xC9T\xC9.INI", "e", ""},
                                      {"AUDIO\\\xC9T\xC9\\A\x81.WAV", "b", ""},
                                      {"AUDIO\\\xC9T\xC9\\\xC0.DAT", "a", ""}}));
    RunResult list = s.Qdx({"list", "names.QDX"});
    EXPECT_EQ(list.Status, 0);
    // The two spaces before and the line end after are part of the search, so that the name has to
    // fill its column exactly, with nothing added.
    EXPECT_NE(list.Output.find("  DATA\\CAMPAIGNDATA\\\xC3\x89T\xC3\x89.INI\n"), std::string::npos)
        << list.Output;
    // The byte without a character is shown as the four characters \x81, so the listing stays
    // valid UTF-8 and the byte can still be told.
    EXPECT_NE(list.Output.find("  AUDIO\\\xC3\x89T\xC3\x89\\A\\x81.WAV\n"), std::string::npos)
        << list.Output;
    RunResult cyrillic = s.Qdx({"list", "names.QDX"}, {"OLVEX_CODEPAGE=1251"});
    // The same bytes under code page 1251: 0xC9 becomes a Cyrillic letter, and 0x81, which has a
    // character there, is no longer escaped.
    EXPECT_NE(cyrillic.Output.find("  AUDIO\\\xD0\x99T\xD0\x99\\A\xD0\x83.WAV\n"),
              std::string::npos)
        << cyrillic.Output;

    // Code pages that the converter names otherwise than CP<number> are
    // read; one that changes ASCII is refused as the packer refuses it.
    RunResult latin1 = s.Qdx({"list", "names.QDX"}, {"OLVEX_CODEPAGE=28591"});
    EXPECT_EQ(latin1.Status, 0) << latin1.Error;
    EXPECT_NE(latin1.Output.find("  DATA\\CAMPAIGNDATA\\\xC3\x89T\xC3\x89.INI\n"),
              std::string::npos)
        << latin1.Output;
    // 037 is an EBCDIC code page, where the letters A to Z have other values than in ASCII, so
    // names, slashes and extensions could not be recognized.
    RunResult ebcdic = s.Qdx({"list", "names.QDX"}, {"OLVEX_CODEPAGE=037"});
    EXPECT_EQ(ebcdic.Status, 2) << ebcdic.Error;
    EXPECT_NE(ebcdic.Error.find("changes the ASCII letters"), std::string::npos) << ebcdic.Error;

    // The argument is UTF-8, but has to find an entry stored in single bytes, so the two are
    // brought to one form before they are compared. The case of the ASCII letters does not matter
    // here either.
    RunResult cat = s.Qdx({"cat", "names.QDX", "audio/\xC3\x89T\xC3\x89/\xC3\x80.dat"});
    EXPECT_EQ(cat.Status, 0) << cat.Error;
    EXPECT_EQ(cat.Output, "a");

    // A name with a byte that cannot be converted is shown by list but not created on disk. That
    // one refusal makes the status 1, while the other two files are written under UTF-8 names.
    RunResult extract = s.Qdx({"extract", "names.QDX", "out"});
    EXPECT_EQ(extract.Status, 1) << extract.Output;
    EXPECT_NE(extract.Output.find("refused: AUDIO\\\xC3\x89T\xC3\x89\\A\\x81.WAV: "),
              std::string::npos)
        << extract.Output;
    EXPECT_EQ(s.Tree("out"), (std::vector<std::string>{"AUDIO", "AUDIO/\xC3\x89T\xC3\x89",
                                                       "AUDIO/\xC3\x89T\xC3\x89/\xC3\x80.DAT",
                                                       "DATA", "DATA/CAMPAIGNDATA",
                                                       "DATA/CAMPAIGNDATA/\xC3\x89T\xC3\x89.INI"}));
}

// With OLVEX_CODEPAGE=65001 the packer packs names as UTF-8, and the
// companion reads them back the same way: listed, compared with their
// sources and extracted under their own names.
TEST(Inspect, Utf8NamesOfThePackerAreShownAndExtracted) {
    if (UnderEmulator()) {
        GTEST_SKIP() << "OLVEX_CODEPAGE belongs to the Linux build";
    }
    // Passed to every call below, the packer's and the companion's: the package is read rightly
    // only under the code page its names were packed in.
    const std::vector<std::string> utf8 = {"OLVEX_CODEPAGE=65001"};
    Scratch s;
    s.Write("game/Data/CampaignData/Tide.ini", "[campaign]\r\n");
    s.Write("game/Maps/Tide/\xD0\x96\xD1\x83\xD0\xBA caf\xC3\xA9.qdm", "map");
    const std::string package = s.Pack("game", "Zq", "1.0", "Tide", utf8);
    ASSERT_FALSE(package.empty());

    RunResult list = s.Qdx({"list", package}, utf8);
    EXPECT_EQ(list.Status, 0) << list.Error;
    // Only the ASCII letters were made upper case by the packer: caf becomes CAF, while the
    // accented letter and the Cyrillic ones keep their small forms.
    EXPECT_NE(list.Output.find("  MAPS\\TIDE\\\xD0\x96\xD1\x83\xD0\xBA CAF\xC3\xA9.QDM\n"),
              std::string::npos)
        << list.Output;
    // The source on disk is still spelled in small letters, so verify has to find it from the
    // packed name without regard to the case of ASCII letters.
    RunResult verify = s.Qdx({"verify", package, "game"}, utf8);
    EXPECT_EQ(verify.Status, 0) << verify.Output;
    RunResult extract = s.Qdx({"extract", package, "out"}, utf8);
    EXPECT_EQ(extract.Status, 0) << extract.Output;
    EXPECT_EQ(s.Read("out/MAPS/TIDE/\xD0\x96\xD1\x83\xD0\xBA CAF\xC3\xA9.QDM"), "map");
}

TEST(Inspect, ProgressOnlyOnATerminal) {
    Scratch s;
    WriteGame(s, "game", ChunkedCampaign());
    const std::string package = s.Pack("game", "Zq", "1.0", "Tide");
    ASSERT_FALSE(package.empty());
    for (const auto& [args, label] :
         {std::pair{std::vector<std::string>{"verify", package, "game"}, "Verifying"},
          std::pair{std::vector<std::string>{"extract", package, "out"}, "Extracting"},
          std::pair{std::vector<std::string>{"diff", package, package}, "Comparing"}}) {
        SCOPED_TRACE(args[0]);
        // With standard error going to a pipe, nothing at all may be written to it. The output of
        // this run is also the reference for the run on a terminal.
        RunResult piped = s.Qdx(args);
        EXPECT_EQ(piped.Status, 0) << piped.Output;
        EXPECT_EQ(piped.Error, "");
        if (UnderEmulator()) {
            continue; // the emulator's console is not a POSIX terminal
        }
        std::vector<std::string> argv = {QdxExe()};
        argv.insert(argv.end(), args.begin(), args.end());
        // The run above has filled out; extract would refuse those files now, and both its status
        // and its output would differ.
        fs::remove_all(s / "out");
        // A redraw at every reading of the clock, however fast the command.
        RunResult shown = RunWithTerminal(s.Path(), argv, {"OLVEX_PROGRESS_INTERVAL_MS=0"});
        EXPECT_EQ(shown.Status, 0) << shown.Output;
        EXPECT_EQ(shown.Output, piped.Output) << "the line stays off standard output";
        const std::string& raw = shown.ErrorRaw;
        // The packer's style: the label, the percent and the rate.
        const std::regex drawn(std::string("\r") + label + " +[0-9]+%  [0-9.]+ [kM]B/s");
        EXPECT_TRUE(std::regex_search(raw, drawn)) << raw;
        EXPECT_EQ(raw.find('\n'), std::string::npos) << "the line is never ended";
        // The last bytes are a clearing: the line is gone when the command ends.
        ASSERT_GE(raw.size(), 2u);
        // Looks for the return before the last one, by starting at the byte before the end.
        // Between the two there may be only spaces, so the first byte that is no space must be the
        // final return: a line ending in return, blanks, return has been wiped and the cursor is
        // back at its start.
        const size_t lastReturn = raw.find_last_of('\r', raw.size() - 2);
        ASSERT_NE(lastReturn, std::string::npos);
        EXPECT_EQ(raw.back(), '\r');
        EXPECT_EQ(raw.find_first_not_of(' ', lastReturn + 1), raw.size() - 1)
            << "the line is still on screen: " << raw.substr(lastReturn);
        fs::remove_all(s / "out");
    }
}

// Both builds print the same for the same package: the Windows build's
// output against the native one's, when the tests run the Windows build.
TEST(Inspect, BothBuildsGiveTheSameOutput) {
    if (!UnderEmulator()) {
        GTEST_SKIP() << "runs when OLVEX_QDX_EXE and OLVEX_RUNNER name the Windows build";
    }
    Scratch s;
    CopyExampleGame(s, "game");
    const std::string package = s.Pack("game", "HR", "1.2.0.4", "Harbor Revolt");
    ASSERT_FALSE(package.empty());
    std::string damaged = s.Read(package);
    // Changes a field behind the 80-byte name in the third file entry, and then one byte at 5000,
    // which lies in the data area that starts at 2048. The checksum is not redone, so the builds
    // must agree on how they tell of several kinds of damage at once.
    PutLE(damaged, FileEntryAt(2) + 80, 0x12345678);
    damaged[5000] = 'x';
    s.Write("damaged.QDX", damaged);
    s.Write("hostile.QDX", MakePackage({{"..\\UP.INI", "u", ""},
                                        {"CON.WAV", "c", ""},
                                        {"MAPS\\A:B.QDM", "m", ""},
                                        {"DATA\\OK.INI", "ok", ""}}));
    // Failures are compared as well as successes, because messages about damaged, refused or
    // missing files are where two platforms differ most easily.
    const std::vector<std::vector<std::string>> commands = {
        {"info", package},
        {"list", "--long", package},
        {"verify", package, "game"},
        {"cat", package, "Voice/Harbor Revolt/captain_intro.wav"},
        {"info", "damaged.QDX"},
        {"list", "damaged.QDX"},
        {"verify", "damaged.QDX", "game"},
        {"verify", "hostile.QDX"},
        {"extract", "hostile.QDX", "out"},
        {"list", "missing.QDX"},
        {"diff", package, "damaged.QDX"},
        {"diff", "--json", package, "hostile.QDX"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        fs::remove_all(s / "out");
        RunResult windows = s.Qdx(args);
        // The native build is started directly with RunIn in the same folder, with the same
        // relative paths, so that paths printed in the output can be equal.
        std::vector<std::string> native = {NativeQdxExe()};
        native.insert(native.end(), args.begin(), args.end());
        // Cleared again between the two builds: the second extract would otherwise find the file
        // written by the first and refuse it.
        fs::remove_all(s / "out");
        RunResult linux = RunIn(s.Path(), native);
        EXPECT_EQ(windows.Status, linux.Status);
        EXPECT_TRUE(windows.Output == linux.Output) << "Windows:\n"
                                                    << windows.Output << "native:\n"
                                                    << linux.Output;
        EXPECT_EQ(windows.Error, linux.Error);
    }
}

} // namespace
} // namespace qdxtest
