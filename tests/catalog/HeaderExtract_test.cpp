/*
 * Checks the copying of header bytes out of sound and sprite files: the bytes, the size, the
 * messages, and the exit when a file cannot be opened. The sound and sprite tests by path write a
 * file into a TempFolder and pass an extractor to Extract, which gathers the outcome in an
 * Extracted. Sound refusals are looked for in the diagnostic record, sprite refusals on standard
 * output. Sizes mostly start at -5, so that an extractor which left the size alone can be told
 * from one that wrote it. The found-file tests call their extractors directly, since those take a
 * packed name as well.
 */
#include "catalog/HeaderExtract.h"

#include "console/DiagChannel.h"
#include "platform/Files.h"
#include "support/ChunkBytes.h"
#include "support/ExitStatus.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

std::string CurrentLine() {
    return DiagRecorded().CurrentLine;
}

using testsupport::Big;
using testsupport::IffChunk;
using testsupport::Little;
using testsupport::RiffChunk;
using testsupport::Sprite;
using testsupport::Wave;

// The copy that a sound with this format block gets.
std::string SoundCopy(const std::string& format) {
    // The copy is 20 bytes of RIFF, WAVE and fmt headers and then the block. Its RIFF length field
    // holds the size of the whole copy, so a 16-byte block gives 36 there and 16 in the fmt field.
    uint32_t length = static_cast<uint32_t>(format.size());
    return "RIFF" + Little(length + 20) + "WAVEfmt " + Little(length) + format;
}
// Gives the bytes 1, 8, 15 and so on, wrapping at 256. The first zero would come at index 73,
// beyond the lengths used here, so zero filling cannot be mistaken for file content, and a shifted
// copy does not compare equal.
std::string Pattern(size_t count) {
    std::string bytes;
    for (size_t i = 0; i < count; ++i) {
        bytes += static_cast<char>(i * 7 + 1);
    }
    return bytes;
}

struct Extracted {
    std::string Copy; // empty when there is none
    // Kept apart from Copy, since a copy whose size is zero or less also leaves Copy empty.
    bool Made = false;
    int32_t Size = -5; // stays -5 unless a copy is made
    std::string Printed;
};

// The copies by a tool path, a read error told apart (none happens here).
uint8_t* SoundByPath(const char* path, int32_t* size) {
    bool readFailed = false;
    uint8_t* copy = PathSoundHeader(path, size, &readFailed);
    EXPECT_FALSE(readFailed);
    return copy;
}
uint8_t* SpriteByPath(const char* path, int32_t* size) {
    bool readFailed = false;
    uint8_t* copy = PathSpriteHeader(path, size, &readFailed);
    EXPECT_FALSE(readFailed);
    return copy;
}

// Runs one extractor with standard output captured and takes over the block it returns. The tests
// pass a bare file name, so their TempFolder has to be alive, as the current folder, during the
// call.
Extracted Extract(uint8_t* (*extractor)(const char*, int32_t*), const char* path) {
    Extracted result;
    testing::internal::CaptureStdout();
    uint8_t* copy = extractor(path, &result.Size);
    result.Printed = testing::internal::GetCapturedStdout();
    if (copy != nullptr) {
        result.Made = true;
        // A negative size must not reach the cast, where -1 would become a huge length and assign
        // would read far past the block.
        result.Copy.assign(reinterpret_cast<const char*>(copy),
                           result.Size > 0 ? static_cast<size_t>(result.Size) : 0);
        delete[] copy;
    }
    return result;
}

TEST(SoundHeader, RecordedSounds) {
    struct Case {
        const char* File;
        int32_t FormatLength; // -1: no copy
    };
    const Case cases[] = {
        {"pcm16.wav", 16},
        {"ulaw.wav", 18},
        {"ima_adpcm.wav", -1},
        {"pcm24_6ch.wav", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        testsupport::TempFolder folder;
        std::string bytes = testsupport::ReadTestData(std::string("sounds/") + c.File);
        folder.Write(c.File, bytes);
        Extracted got = Extract(&SoundByPath, c.File);
        EXPECT_EQ(got.Printed, "");
        if (c.FormatLength < 0) {
            EXPECT_FALSE(got.Made);
            EXPECT_EQ(got.Size, -5);
            EXPECT_EQ(CurrentLine(), "Invalid size of audio fmt chunk.\n");
        } else {
            ASSERT_TRUE(got.Made);
            // The 20 header bytes come on top of the format block: 36 for pcm16.wav, 38 for
            // ulaw.wav.
            EXPECT_EQ(got.Size, c.FormatLength + 20);
            // Offset 20 is past the 12-byte RIFF header and the 8-byte chunk header, so a recorded
            // sound listed here with a copy needs fmt as its first chunk.
            EXPECT_EQ(got.Copy, SoundCopy(bytes.substr(20, c.FormatLength)));
        }
    }
}

TEST(SoundHeader, HandMadeSounds) {
    const std::string format = Pattern(16);
    struct Case {
        const char* What;
        std::string Bytes;
        std::string Copy; // empty: none
        // Null means that nothing may be recorded, so the marker reported before the call must
        // still be the current line.
        const char* Recorded;
    };
    // An empty format block still yields a 20-byte copy, so its Copy is not empty and counts as
    // made. The cut file claims 16 format bytes but holds 6; the other 10 are expected as zeros
    // and the claimed length stays 16. The 19-byte block is one byte longer than the 18 that
    // ulaw.wav shows to be accepted.
    const Case cases[] = {
        {"empty format block", Wave(RiffChunk("fmt ", "")), SoundCopy(""), nullptr},
        {"chunks before fmt", Wave(RiffChunk("LIST", "odd") + RiffChunk("fmt ", format)),
         SoundCopy(format), nullptr},
        {"format block cut by the end of the file", Wave("fmt " + Little(16) + format.substr(0, 6)),
         SoundCopy(format.substr(0, 6) + std::string(10, '\0')), nullptr},
        {"not a RIFF file", Sprite(RiffChunk("fmt ", format)), "", "Sound S.WAV invalid.\n"},
        {"another form type", RiffChunk("RIFF", "AVI " + RiffChunk("fmt ", format)), "",
         "Sound S.WAV invalid.\n"},
        {"no format chunk", Wave(RiffChunk("data", "1234")), "",
         "Sound file S.WAV missing fmt chunk.\n"},
        {"format chunk inside a nested form",
         Wave(RiffChunk("RIFF", "INNR" + RiffChunk("fmt ", format))), "",
         "Sound file S.WAV missing fmt chunk.\n"},
        {"format block of 19 bytes", Wave(RiffChunk("fmt ", Pattern(19))), "",
         "Invalid size of audio fmt chunk.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        testsupport::TempFolder folder;
        folder.Write("S.WAV", c.Bytes);
        // Puts a known line in the record, so that a success which records something is noticed
        // and a line left by an earlier case cannot pass for this one's.
        DiagReport(4, OLVEX_HERE, "marker");
        Extracted got = Extract(&SoundByPath, "S.WAV");
        EXPECT_EQ(got.Printed, "");
        EXPECT_EQ(got.Copy, c.Copy);
        EXPECT_EQ(got.Made, !c.Copy.empty());
        if (c.Recorded != nullptr) {
            EXPECT_EQ(got.Size, -5);
            EXPECT_EQ(CurrentLine(), c.Recorded);
        } else {
            EXPECT_EQ(got.Size, static_cast<int32_t>(c.Copy.size()));
            EXPECT_EQ(CurrentLine(), "marker\n");
        }
    }
}

TEST(SpriteHeader, CopiesTheFirstBytes) {
    const std::string header = Pattern(40);
    struct Case {
        const char* What;
        std::string Bytes;
        size_t Length; // 0: no copy
        const char* Printed;
    };
    const std::string first = Sprite(IffChunk("HEDR", header) + IffChunk("BODY", Pattern(30)));
    // The copy runs from the start of the file, not from HEDR, and its length is the HEDR size
    // plus 20 wherever the chunk lies. Here PREF takes the file up to byte 28 and the HEDR chunk
    // header up to 36, so the 60 bytes end after 24 of the 40 HEDR bytes.
    const std::string later = Sprite(IffChunk("PREF", Pattern(8)) + IffChunk("HEDR", header));
    const std::string odd = Sprite(IffChunk("HEDR", Pattern(5)) + IffChunk("BODY", "xy"));
    // The file has 12 + 8 + 4 = 24 bytes while HEDR claims 100, so the copy is 120 bytes long and
    // the last 96 are zeros. The FORM size of 200 overstates the file too and is no reason to
    // refuse it.
    const std::string shortFile = ("FORM" + Big(200) + "QDAR") + ("HEDR" + Big(100)) + "abcd";
    const Case cases[] = {
        {"HEDR first", first, 60, ""},
        {"HEDR after another chunk", later, 60, ""},
        {"odd HEDR size, no pad byte", odd, 25, ""},
        {"file shorter than the copy", shortFile, 120, ""},
        {"no HEDR chunk", Sprite(IffChunk("BODY", header)), 0,
         "Sprite S.QDR missing HEDR chunk.\n"},
        {"not a QDAR form", IffChunk("FORM", "QDAX" + IffChunk("HEDR", header)), 0,
         "Sprite S.QDR invalid.\n"},
        {"RIFF sound instead", Wave(RiffChunk("fmt ", header)), 0, "Sprite S.QDR invalid.\n"},
        {"HEDR size past 2^31 - 21", Sprite("HEDR" + Big(0x7FFFFFF0u) + header), 0,
         "Sprite S.QDR invalid.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        testsupport::TempFolder folder;
        folder.Write("S.QDR", c.Bytes);
        Extracted got = Extract(&SpriteByPath, "S.QDR");
        EXPECT_EQ(got.Printed, c.Printed);
        if (c.Length == 0) {
            EXPECT_FALSE(got.Made);
            EXPECT_EQ(got.Size, -5);
            continue;
        }
        ASSERT_TRUE(got.Made);
        ASSERT_EQ(got.Size, static_cast<int32_t>(c.Length));
        std::string expected = c.Bytes.substr(0, c.Length);
        // Lengthens the expected bytes with zeros where the file ended early; for the other cases
        // the length is already right.
        expected.resize(c.Length, '\0');
        EXPECT_EQ(got.Copy, expected);
    }
}

TEST(MovieHeader, MakesNoCopy) {
    // No INTRO.BIK is written first, so the result cannot depend on opening one. The size becomes
    // 0 here, whereas a refused sound or sprite leaves it at -5.
    Extracted got = Extract(&MovieHeader, "INTRO.BIK");
    EXPECT_FALSE(got.Made);
    EXPECT_EQ(got.Size, 0);
    EXPECT_EQ(got.Printed, "");
}

#ifndef _WIN32
// The scan's extractors read the file at its found path, and name it by its
// packed name as the console shows names. Here the folder holds the name in
// two letter cases, which a Windows folder cannot.
TEST(FoundHeaders, ReadTheFoundFileAndShowThePackedName) {
    testsupport::TempFolder folder;
    // The two spellings hold different content, so opening the wrong one shows: the sound would
    // come out with 18 format bytes instead of 16, and the sprite would have a HEDR chunk and give
    // a copy.
    const std::string format = Pattern(16);
    folder.Write("Audio/n/s.wav", Wave(RiffChunk("fmt ", format)));
    folder.Write("AUDIO/N/S.WAV", Wave(RiffChunk("fmt ", Pattern(18))));
    folder.Write("Audio/n/caf\xC3\xA9.qdr", Sprite(IffChunk("BODY", "x")));
    folder.Write("AUDIO/N/CAF\xC3\xA9.QDR", Sprite(IffChunk("HEDR", Pattern(4))));

    int32_t size = -5;
    uint8_t* copy = FoundSoundHeader("Audio/n/s.wav", "AUDIO\\N\\S.WAV", &size);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy), static_cast<size_t>(size)),
              SoundCopy(format));
    delete[] copy;

    size = -5;
    int32_t zeros = -5;
    testing::internal::CaptureStdout();
    // The packed name carries the accented letter as the single byte E9, and the message must show
    // it as the UTF-8 pair C3 A9.
    copy = FoundSpriteHeader("Audio/n/caf\xC3\xA9.qdr", "AUDIO\\N\\CAF\xE9.QDR", &size, &zeros);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Sprite AUDIO\\N\\CAF\xC3\xA9.QDR missing HEDR chunk.\n");
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(size, -5);
    EXPECT_EQ(zeros, -5);
}
#endif

// The scan's sprite copy holds only the bytes that the file has; the rest of
// the claimed length is counted as zeros, however large the claim.
TEST(FoundHeaders, SpriteCopyHoldsOnlyTheFilesBytes) {
    struct Case {
        const char* What;
        uint32_t Claim; // the HEDR size
        std::string Tail;
        // The claim plus 20, less the bytes in the file. With 24 bytes there, a claim of 100
        // leaves 96; the largest claim makes the size exactly 2^31 - 1, the most that an int32_t
        // holds.
        int32_t Zeros;
    };
    const Case cases[] = {
        {"the whole copy in the file", 6, "abcdef" + Pattern(30), 0},
        {"file shorter than the copy", 100, "abcd", 96},
        {"a claim of nearly 2 GB", 0x7FFFFFFFu - 20, "abcd", 0x7FFFFFFF - 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        testsupport::TempFolder folder;
        const std::string bytes = ("FORM" + Big(200) + "QDAR") + ("HEDR" + Big(c.Claim)) + c.Tail;
        folder.Write("s.qdr", bytes);
        int32_t size = -5;
        int32_t zeros = -5;
        uint8_t* copy = FoundSpriteHeader("s.qdr", "S.QDR", &size, &zeros);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(size, static_cast<int32_t>(c.Claim + 20));
        EXPECT_EQ(zeros, c.Zeros);
        // The block ends where the file's bytes end, so comparing size bytes instead would read
        // beyond it, by almost 2 GB in the last case.
        const size_t held = static_cast<size_t>(size - zeros);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy), held), bytes.substr(0, held));
        delete[] copy;
    }
}

#ifndef _WIN32

TEST(HeaderExtractDeathTest, FoundFileThatIsGoneEnds999) {
    testsupport::TempFolder folder;
    folder.Write("Audio/n/S.wav", Wave(RiffChunk("fmt ", Pattern(16))));
    int32_t size = 0;
    // A case variant of the found path is not taken in its place.
    EXPECT_EXIT(FoundSoundHeader("Audio/n/s.wav", "AUDIO\\N\\S.WAV", &size),
                testing::ExitedWithCode(testsupport::ExitCode(999)), "^$");
}
#endif

TEST(HeaderExtractDeathTest, FileThatCannotBeOpenedEnds999) {
    testsupport::TempFolder folder;
    int32_t size = 0;
    // EXPECT_EXIT runs the call in a child process, and the pattern asks for an empty standard
    // error. POSIX passes on just the low eight bits of a status, 231 for 999, hence ExitCode.
    EXPECT_EXIT(SoundByPath("MISSING.WAV", &size),
                testing::ExitedWithCode(testsupport::ExitCode(999)), "^$");
    EXPECT_EXIT(SpriteByPath("MISSING.QDR", &size),
                testing::ExitedWithCode(testsupport::ExitCode(999)), "^$");
}

// A read that fails (here on a descriptor open for writing only) is an I/O
// error: no copy, and the caller is told, unlike a file cut short.
TEST(HeaderExtract, ReadErrorIsToldApartFromAShortFile) {
    testsupport::TempFolder folder;
    folder.Write("s.wav", Wave(RiffChunk("fmt ", Pattern(16))));
    folder.Write("s.qdr", Sprite(IffChunk("HEDR", Pattern(40))));
    // The file's descriptor is swapped for one open for writing only.
    const auto breakFile = [](Basefile& file) {
        int writeOnly = plat::OpenDescriptor("w.bin", plat::Access::Write, true);
        ASSERT_GE(writeOnly, 0);
        // dup2 keeps the handle's number but makes it refer to w.bin, so the file object notices
        // nothing until it reads. A failed ASSERT here leaves the lambda, not the test.
        ASSERT_NE(dup2(writeOnly, file.Handle), -1);
        ASSERT_EQ(plat::CloseDescriptor(writeOnly), 0);
    };
    int32_t size = -5;
    bool readFailed = false;
    {
        RiffFile sound;
        // Opened before the swap, so that the failure falls on the read and not on the open.
        ASSERT_EQ(sound.Open("s.wav", kFileModeRead, false), 1);
        breakFile(sound);
        EXPECT_EQ(SoundCopyFrom(sound, "S.WAV", &size, &readFailed), nullptr);
        EXPECT_TRUE(readFailed);
    }
    {
        IffFile sprite;
        ASSERT_EQ(sprite.Open("s.qdr", kFileModeRead, false), 1);
        breakFile(sprite);
        // The sound part left this true; without the reset the check below would pass even if the
        // sprite read reported nothing.
        readFailed = false;
        int32_t zeros = -5;
        testing::internal::CaptureStdout();
        EXPECT_EQ(SpriteCopyFrom(sprite, "S.QDR", &size, &zeros, &readFailed), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "not reported as invalid";
        EXPECT_TRUE(readFailed);
    }
    EXPECT_EQ(size, -5);
    // A file shorter than its copy is no error.
    folder.Write("short.wav", Wave(RiffChunk("fmt ", Pattern(16))).substr(0, 30));
    RiffFile sound;
    ASSERT_EQ(sound.Open("short.wav", kFileModeRead, false), 1);
    // The flag is still true from the sprite part, so the call has to clear it itself. The file's
    // 30 bytes are the 20 header bytes and 10 of the 16 format bytes.
    uint8_t* copy = SoundCopyFrom(sound, "SHORT.WAV", &size, &readFailed);
    EXPECT_FALSE(readFailed);
    delete[] copy;
}

} // namespace
