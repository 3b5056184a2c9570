// verify on names that extract refuses or that Windows takes for one file,
// and on header copies that are not the ones the packer makes: each is a
// problem by name, and extract refuses every name that verify reports.
#include "qdx/MiniPackage.h"
#include "qdx/e2e/QdxRun.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qdxtest {
namespace {

// Each package in these tests starts with this entry. It has a plain name and no header copy, so
// it gives extract one file it can write, and any problem that is reported comes from the entries
// beside it.
const char* const kIni = "DATA\\CAMPAIGNDATA\\TIDE.INI";

// rfind with position 0 can match only at the start of a line, so a prefix that turns up later in
// a line is not counted. The cast makes the count unsigned, as the 1u it is compared with.
size_t LinesStartingWith(const RunResult& run, const std::string& prefix) {
    return static_cast<size_t>(
        std::count_if(run.Lines.begin(), run.Lines.end(),
                      [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

TEST(VerifyNames, EveryNameThatExtractRefusesIsAProblem) {
    struct Case {
        const char* What;
        std::string Name; // as stored, code page 1252
    };
    // The device names come with a folder, an extension or neither, as a device is refused in each
    // form. In code page 1252 the bytes B9 and B3 are the superscript digits one and three, while
    // 81 stands for no character.
    const Case cases[] = {
        {"a way out of the folder", "..\\..\\EVIL.TXT"},
        {"a drive-letter path", "C:\\WINDOWS\\X.DLL"},
        {"a device name", "AUDIO\\T\\CON.WAV"},
        {"the console's input", "AUDIO\\T\\CONIN$.WAV"},
        {"the console's output", "CONOUT$"},
        {"a folder whose name ends in a dot", "AUDIO\\T.\\X.WAV"},
        {"a wildcard", "AUDIO\\T\\A?.WAV"},
        {"a device with a superscript number", "AUDIO\\T\\COM\xB9.WAV"},
        {"a printer with a superscript number", "LPT\xB3.INI"},
        {"a byte that code page 1252 lacks", "AUDIO\\T\\\x81.WAV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (UnderEmulator() && c.Name.find('\x81') != std::string::npos) {
            continue; // the Windows build takes names as their bytes
        }
        Scratch s;
        s.Write("p.QDX", MakePackage({{kIni, "x", ""}, {c.Name, "bytes", ""}}));
        RunResult verify = s.Qdx({"verify", "p.QDX"});
        EXPECT_EQ(verify.Status, 1) << verify.Output;
        EXPECT_EQ(LinesStartingWith(verify, "name: "), 1u) << verify.Output;
        RunResult extract = s.Qdx({"extract", "p.QDX", "out"});
        EXPECT_EQ(extract.Status, 1) << extract.Output;
        EXPECT_EQ(LinesStartingWith(extract, "refused: "), 1u) << extract.Output;
        // The one file extracted is kIni: a refused name makes the status 1 but does not stop the
        // rest from being written.
        EXPECT_EQ(LinesStartingWith(extract, "extracted: "), 1u) << extract.Output;
    }
}

TEST(VerifyNames, NamesThatWindowsTakesForOneFileAreNamedTogether) {
    struct Case {
        const char* What;
        std::string A, B;
        std::vector<std::string> Environment;
        bool NativeOnly; // the Windows build takes names as their bytes
    };
    // In code page 932 the bytes ED 40 and FA 5C are two codes for one character, so the names are
    // equal only once decoded. The second byte 5C is also the backslash: a split by bytes would
    // see a folder there and a file called .WAV.
    const Case cases[] = {
        {"letter case", "AUDIO\\T\\A.WAV", "AUDIO\\T\\a.WAV", {}, false},
        {"the separators", "AUDIO\\T\\A.WAV", "AUDIO/T\\A.WAV", {}, false},
        {"two bytes of one character",
         "AUDIO\\\xED\x40.WAV",
         "AUDIO\\\xFA\x5C.WAV",
         {"OLVEX_CODEPAGE=932"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.NativeOnly && UnderEmulator()) {
            continue;
        }
        Scratch s;
        s.Write("p.QDX", MakePackage({{kIni, "x", ""}, {c.A, "a", ""}, {c.B, "b", ""}}));
        RunResult verify = s.Qdx({"verify", "p.QDX"}, c.Environment);
        EXPECT_EQ(verify.Status, 1) << verify.Output;
        // Both entries share one line. This has to be an ASSERT, as the iterator found next is
        // dereferenced and would be the end if no line matched.
        ASSERT_EQ(LinesStartingWith(verify, "duplicate: "), 1u) << verify.Output;
        const auto line =
            std::find_if(verify.Lines.begin(), verify.Lines.end(),
                         [](const std::string& l) { return l.rfind("duplicate: ", 0) == 0; });
        EXPECT_NE(line->find("entry"), std::string::npos) << *line;
        EXPECT_NE(line->find("one file"), std::string::npos) << *line;
    }
}

// A name that is a file and also the folder of others: verify reports it
// by extract's rule, and extract writes none of them, in any order.
TEST(VerifyNames, AFileThatIsAlsoAFolderIsAProblem) {
    // One file lies directly in AUDIO\T and the other a level deeper, spelled with slashes, so the
    // rule has to hold across both separators and at any depth.
    const std::vector<std::string> below = {"AUDIO\\T\\X.WAV", "AUDIO/T/SUB/Y.WAV"};
    for (bool inOrder : {true, false}) {
        SCOPED_TRACE(inOrder ? "in hash order" : "the file last");
        std::vector<MiniFile> files = {{kIni, "x", ""}};
        for (const std::string& name : below) {
            files.push_back({name, "below", ""});
        }
        files.push_back({"AUDIO\\T", "a file", ""});
        Scratch s;
        s.Write("p.QDX", MakePackage(files, inOrder));
        RunResult verify = s.Qdx({"verify", "p.QDX"});
        EXPECT_EQ(verify.Status, 1) << verify.Output;
        // One line is expected although two files lie below the name: the clash is told once for
        // the file, not once for each file under it.
        EXPECT_EQ(LinesStartingWith(verify, "duplicate: AUDIO\\T: it is also the folder of "), 1u)
            << verify.Output;
        RunResult extract = s.Qdx({"extract", "p.QDX", "out"});
        EXPECT_EQ(extract.Status, 1) << extract.Output;
        EXPECT_EQ(LinesStartingWith(extract, "refused: AUDIO\\T: it is also the folder of "), 1u)
            << extract.Output;
        for (const std::string& name : below) {
            // The refused name is printed as stored, slashes included, but its folder is given
            // with a backslash in both cases.
            EXPECT_EQ(LinesStartingWith(extract, "refused: " + name + ": its folder AUDIO\\T "), 1u)
                << extract.Output;
        }
        // The three refused are AUDIO\T and the two names below it; the one extracted is kIni.
        EXPECT_EQ(extract.Lines.back(), "1 file extracted to out, 3 refused");
    }
}

TEST(VerifyNames, HeaderCopiesAreThoseThePackerMakes) {
    std::string changedSound = TestSoundCopy();
    // Flipping a bit changes the byte whatever it held and leaves the length alone, so verify must
    // find the place, not a difference in size.
    changedSound[22] ^= 1; // the channel count in the format block
    std::string changedSprite = TestSpriteCopy();
    changedSprite[30] ^= 1;
    struct Case {
        const char* What;
        MiniFile File;
        // Where the full line goes on with a size, the prefix stops before it, so the tests do not
        // fix how long a copy is.
        std::string Line; // the start of the blob line
    };
    // The third case has a .WAV name but contents that are no sound: the bytes decide whether a
    // copy belongs there, not the extension. The last keeps bytes 0 to 29, which all match, so
    // only the length can give it away.
    const Case cases[] = {
        {"a byte of a sound's format block",
         {"AUDIO\\T\\S.WAV", TestSound(), changedSound},
         "blob: AUDIO\\T\\S.WAV: its header copy differs at byte 22"},
        {"a sound without its copy",
         {"AUDIO\\T\\S.WAV", TestSound(), ""},
         "blob: AUDIO\\T\\S.WAV: it has no header copy, but the packer makes one of"},
        {"a copy of a file that is no sound",
         {"AUDIO\\T\\S.WAV", "no sound", TestSoundCopy()},
         "blob: AUDIO\\T\\S.WAV: it has a header copy of"},
        {"a byte of a sprite's header",
         {"ART\\S.QDR", TestSprite(), changedSprite},
         "blob: ART\\S.QDR: its header copy differs at byte 30"},
        {"a sprite's copy cut short",
         {"ART\\S.QDR", TestSprite(), TestSpriteCopy().substr(0, 30)},
         "blob: ART\\S.QDR: its header copy is 30 bytes, but the packer makes one of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Scratch s;
        s.Write("p.QDX", MakePackage({{kIni, "x", ""}, c.File}));
        RunResult verify = s.Qdx({"verify", "p.QDX"});
        EXPECT_EQ(verify.Status, 1) << verify.Output;
        EXPECT_EQ(LinesStartingWith(verify, c.Line), 1u) << verify.Output;
    }
    // The copies the packer makes pass.
    Scratch s;
    // The same names and contents as above with unchanged copies, which shows that the problems in
    // the cases come from the copies alone.
    s.Write("p.QDX", MakePackage({{kIni, "x", ""},
                                  {"AUDIO\\T\\S.WAV", TestSound(), TestSoundCopy()},
                                  {"ART\\S.QDR", TestSprite(), TestSpriteCopy()}}));
    RunResult verify = s.Qdx({"verify", "p.QDX"});
    EXPECT_EQ(verify.Status, 0) << verify.Output;
}

} // namespace
} // namespace qdxtest
