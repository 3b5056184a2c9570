// The reader and verify's checks on packages in memory: sound packages pass,
// every kind of damage is reported by its kind and the file's name, and no
// hostile package (cut anywhere, fields near 2^32, random bytes) breaks the
// commands.
#include "qdx/MiniPackage.h"
#include "qdx/common/ExitStatus.h"
#include "qdx/common/NameCodec.h"
#include "qdx/inspect/CatCommand.h"
#include "qdx/inspect/InfoCommand.h"
#include "qdx/inspect/ListCommand.h"
#include "qdx/verify/Verify.h"
#include "support/NullDevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

using qdxtest::FileEntryAt;
using qdxtest::FixChecksum;
using qdxtest::GetLE;
using qdxtest::MakePackage;
using qdxtest::MiniFile;
using qdxtest::PutLE;
using testsupport::NullDevice;

// Builds small packages in memory, overwrites chosen bytes and checks what the commands report
// about them. A test gets a package from MakePackage, finds the place of a field through the
// helpers, changes it, and in many cases repairs the checksum, which has to come after the last
// change. Run then gives the bytes to one command and returns its status and printed lines. The
// first tests look for exact report lines; the later ones damage packages in bulk and mainly check
// that the commands end with an expected status.
struct Outcome {
    int Status;
    std::vector<std::string> Lines; // standard output
};

// Runs a command on a package in memory, its output caught in a file unless
// it is not kept.
Outcome Run(const std::string& package,
            const std::function<int(qdx::ByteSource&, qdx::Console&)>& command, bool keep = true) {
    // Only the temporary file is closed below, which also deletes it; the null device streams are
    // left open.
    FILE* out = keep ? std::tmpfile() : NullDevice();
    FILE* err = NullDevice();
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot be
    // used in a function that returns an Outcome.
    EXPECT_NE(out, nullptr);
    EXPECT_NE(err, nullptr);
    qdx::NameCodec codec;
    std::string why;
    EXPECT_TRUE(codec.Init(qdx::kDefaultCodePage, &why)) << why;
    ProgressLine bar(false, nullptr);
    qdx::Console io{out, err, &bar, &codec};
    qdx::MemorySource source(reinterpret_cast<const uint8_t*>(package.data()), package.size());
    // The command runs here, inside the initializer; the lines start empty and are filled from the
    // file afterwards.
    Outcome outcome{command(source, io), {}};
    if (!keep) {
        return outcome;
    }
    // A stream that was just written must be repositioned before it is read; this also flushes
    // what the command printed.
    std::rewind(out);
    char line[4096];
    // A line of more than 4,095 characters would arrive as several entries, since fgets stops when
    // the buffer is full.
    while (std::fgets(line, sizeof line, out) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        outcome.Lines.push_back(text);
    }
    std::fclose(out);
    return outcome;
}

Outcome Verify(const std::string& package, bool keep = true) {
    return Run(
        package,
        [](qdx::ByteSource& s, qdx::Console& io) {
            // The name given here is what the tests expect in the closing line, as in "OK: P.QDX:
            // ".
            return qdx::VerifyOf(s, "P.QDX", qdx::VerifyOptions{}, io);
        },
        keep);
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) {
        all += line + "\n";
    }
    return all;
}

const std::string kIni = "DATA\\CAMPAIGNDATA\\TIDE.INI";
const std::string kBig = "MAPS\\TIDE\\BIG.QDM";
const std::string kSound = "VOICE\\TIDE\\HELLO.WAV";
const std::string kSprite = "CINEMATICS\\TIDE\\SHIP.QDR";
const std::string kData = "AUDIO\\TIDE\\A.DAT";

// Only the sound and the sprite carry a header copy, so damage to copies has to aim at one of
// these two. The size of the big file is left to the caller.
std::vector<MiniFile> BaseFiles(size_t bigSize) {
    return {{kIni, "x", ""},
            {kBig, std::string(bigSize, 'm'), ""},
            {kSound, qdxtest::TestSound(), qdxtest::TestSoundCopy()},
            {kSprite, qdxtest::TestSprite(), qdxtest::TestSpriteCopy()},
            {kData, "aaaa", ""}};
}

size_t IndexOf(const std::string& package, const std::string& name) {
    size_t index = qdxtest::EntryIndexOf(package, name);
    // Offset 64 of the header holds the number of files, so an index at or above it means that the
    // name was not found. The check does not stop the test; the index is returned either way.
    EXPECT_LT(index, GetLE(package, 64)) << name << " is not in the package";
    return index;
}

// Places of a file's fields.
size_t Field(const std::string& package, const std::string& name, size_t offset) {
    // Offsets used with this inside a 104-byte file entry: 0 the name (80 bytes), 80 its hash, 88
    // the chunk count, 92 the index of the first chunk, 96 the place of the header copy within the
    // blob.
    return FileEntryAt(IndexOf(package, name)) + offset;
}
size_t FirstChunkOf(const std::string& package, const std::string& name) {
    // The tests use this index for the chunk table and for the packet table alike.
    return GetLE(package, Field(package, name, 92));
}

TEST(Verifier, SoundPackagesVerifyClean) {
    // The sizes include edges: an empty file, a single byte, and exactly 2,048 bytes, which end on
    // a packet boundary.
    const std::vector<std::vector<MiniFile>> cases = {
        {{kIni, "x", ""}},
        {{kIni, "", ""}},
        BaseFiles(12000001),
        {{kIni, std::string(2048, 's'), ""}, {kData, std::string(5000000, 'd'), ""}},
    };
    for (const auto& files : cases) {
        std::string package = MakePackage(files);
        Outcome outcome = Verify(package);
        EXPECT_EQ(outcome.Status, qdx::kStatusOk) << Joined(outcome.Lines);
        // A package without problems prints nothing but its closing line. This is an ASSERT
        // because the next line reads the first entry.
        ASSERT_EQ(outcome.Lines.size(), 1u) << Joined(outcome.Lines);
        // With a start position of 0, rfind tries the beginning of the line only, so a result of 0
        // means "starts with".
        EXPECT_EQ(outcome.Lines[0].rfind("OK: P.QDX: ", 0), 0u) << outcome.Lines[0];
    }
}

TEST(Verifier, EachDamageIsReportedByKindAndName) {
    // Built once and copied for each row, so that no damage carries over to the next.
    const std::string base = MakePackage(BaseFiles(5000100));
    struct Damage {
        const char* What;
        std::function<void(std::string&)> Apply;
        bool FixSum; // repair the checksum, so that only the damage itself shows
        const char* Tag;
        std::string Name; // the file the line names; empty for the package
    };
    // One damage may produce several lines, and a row looks for just one of them. That is why
    // cutting off the last 2,048 bytes appears twice, once for "file-length" and once for "range".
    const Damage damages[] = {
        {"a flipped data byte",
         [](std::string& p) {
             // Follows the tables to the data: the file entry gives the first chunk, and the
             // packet entry at that index begins with an offset in the file. Flipping 0x20 there
             // turns an 'm' (0x6D) into 'M' (0x4D), which only the checksum can show, so it is not
             // repaired.
             size_t at = GetLE(p, qdxtest::PacketEntryAt(p, FirstChunkOf(p, kBig))) + 1000;
             p[at] = static_cast<char>(p[at] ^ 0x20);
         },
         false, "checksum", ""},
        {"a wrong checksum", [](std::string& p) { PutLE(p, 16, GetLE(p, 16) + 1); }, false,
         "checksum", ""},
        {"a file cut at a multiple of 2048", [](std::string& p) { p.resize(p.size() - 2048); },
         true, "file-length", ""},
        {"a file cut anywhere", [](std::string& p) { p.resize(p.size() - 1000); }, false, "size",
         ""},
        {"a cut that loses the last packet's end",
         [](std::string& p) { p.resize(p.size() - 2048); }, true, "range", ""},
        {"a count past the file", [](std::string& p) { PutLE(p, 64, 0xFFFFFFFFu); }, true, "range",
         ""},
        {"a chunk count past the chunk table",
         [](std::string& p) { PutLE(p, Field(p, kData, 88), 0xFFFFFFF0u); }, true, "range", kData},
        {"a packet past the end of the file",
         [](std::string& p) {
             // The second word of a packet entry is the packet's length, 4 for this file.
             PutLE(p, qdxtest::PacketEntryAt(p, FirstChunkOf(p, kData)) + 4, 0xFFFFF000u);
         },
         true, "range", kData},
        {"a header copy past the blob",
         [](std::string& p) { PutLE(p, Field(p, kSprite, 96), 0x7FFFFFF0u); }, true, "range",
         kSprite},
        {"a table offset out of its place", [](std::string& p) { PutLE(p, 68, 0x10); }, true,
         "header", ""},
        {"a name without terminator",
         [](std::string& p) { p.replace(Field(p, kData, 0), 80, std::string(80, 'X')); }, true,
         "name", std::string(80, 'X')},
        {"a name in lower case", [](std::string& p) { p.replace(Field(p, kData, 0), 5, "audio"); },
         true, "name", "audio\\TIDE\\A.DAT"},
        {"a wrong hash", [](std::string& p) { PutLE(p, Field(p, kSound, 80), 0x12345678); }, true,
         "hash", kSound},
        {"a table out of order",
         [](std::string& p) {
             // Swaps two whole entries, so that each stays intact in itself and only their order
             // is wrong.
             std::string first = p.substr(FileEntryAt(0), 104);
             p.replace(FileEntryAt(0), 104, p.substr(FileEntryAt(1), 104));
             p.replace(FileEntryAt(1), 104, first);
         },
         true, "order", ""},
        {"a chunk index that skips",
         [](std::string& p) { PutLE(p, Field(p, kData, 92), GetLE(p, Field(p, kData, 92)) + 1); },
         true, "chunks", kData},
        {"a compressed chunk",
         [](std::string& p) { PutLE(p, qdxtest::ChunkEntryAt(p, FirstChunkOf(p, kBig)), 1); }, true,
         "chunks", kBig},
        {"a chunk that covers the wrong bytes",
         [](std::string& p) {
             PutLE(p, qdxtest::ChunkEntryAt(p, FirstChunkOf(p, kBig)) + 8, 4999999);
         },
         true, "chunks", kBig},
        {"a packet off its alignment",
         [](std::string& p) {
             size_t at = qdxtest::PacketEntryAt(p, FirstChunkOf(p, kSound));
             // Moves the start by 4 bytes and leaves the length as it was.
             PutLE(p, at, GetLE(p, at) + 4);
         },
         true, "packets", kSound},
        {"a packet longer than its chunk",
         [](std::string& p) {
             size_t at = qdxtest::PacketEntryAt(p, FirstChunkOf(p, kIni)) + 4;
             // The file holds one byte, so the packet now claims 2 while its chunk still says 1.
             PutLE(p, at, GetLE(p, at) + 1);
         },
         true, "packets", kIni},
        {"a fill byte after a packet",
         [](std::string& p) {
             size_t end = GetLE(p, qdxtest::PacketEntryAt(p, FirstChunkOf(p, kIni)) + 4);
             p[end + 10] = 'f';
         },
         true, "fill", kIni},
        {"a fill byte before the data area",
         [](std::string& p) { p[qdxtest::DataBaseOf(p) - 1] = 'f'; }, true, "fill", ""},
        {"a field that must be zero", [](std::string& p) { PutLE(p, 88, 5); }, true, "header", ""},
        {"a FileLength that is not the file's", [](std::string& p) { PutLE(p, 20, 2048); }, true,
         "file-length", ""},
        {"a signature bit flipped", [](std::string& p) { p[24] = static_cast<char>(p[24] ^ 0x20); },
         true, "seal", ""},
        {"a seal width above 31", [](std::string& p) { PutLE(p, 4, 40); }, true, "seal", ""},
        {"a sprite copy that is not the file's start",
         [](std::string& p) {
             // Header offset 96 gives the start of the blob, and the entry's field at 96 is
             // counted from there. Changing byte 30 of the copy leaves the file's own data as it
             // was, so the two no longer agree.
             size_t at = GetLE(p, 96) + GetLE(p, Field(p, kSprite, 96)) + 30;
             p[at] = static_cast<char>(p[at] ^ 1);
         },
         true, "blob", kSprite},
        {"a sound copy with a wrong length",
         [](std::string& p) { PutLE(p, GetLE(p, 96) + GetLE(p, Field(p, kSound, 96)) + 4, 99); },
         true, "blob", kSound},
        {"a copy out of its place",
         [](std::string& p) { PutLE(p, Field(p, kSound, 96), GetLE(p, Field(p, kSound, 96)) + 2); },
         true, "blob", kSound},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.What);
        std::string package = base;
        d.Apply(package);
        // Has to follow the damage, as the sum covers the changed bytes. Rows that test the
        // checksum itself leave it stale.
        if (d.FixSum) {
            FixChecksum(package);
        }
        Outcome outcome = Verify(package);
        EXPECT_EQ(outcome.Status, qdx::kStatusProblems);
        // For example "chunks: MAPS\TIDE\BIG.QDM: " for a file, but only "header: " when the
        // package as a whole is at fault.
        const std::string prefix =
            std::string(d.Tag) + ": " + (d.Name.empty() ? "" : d.Name + ": ");
        bool found = false;
        for (const std::string& line : outcome.Lines) {
            found = found || line.rfind(prefix, 0) == 0;
        }
        EXPECT_TRUE(found) << "no line starts with '" << prefix << "' in\n"
                           << Joined(outcome.Lines);
        // Calling back() on an empty list is undefined, so the test must stop here if nothing was
        // printed.
        ASSERT_FALSE(outcome.Lines.empty());
        EXPECT_EQ(outcome.Lines.back().rfind("FAILED: P.QDX: ", 0), 0u) << outcome.Lines.back();
    }
}

TEST(Verifier, TheSameNameTwiceIsADuplicate) {
    // The two entries differ in content, so it is the name alone that makes them duplicates.
    std::string package = MakePackage({{kIni, "x", ""}, {kData, "a", ""}, {kData, "b", ""}});
    Outcome outcome = Verify(package);
    EXPECT_EQ(outcome.Status, qdx::kStatusProblems);
    EXPECT_NE(Joined(outcome.Lines).find("duplicate: " + kData + ": "), std::string::npos)
        << Joined(outcome.Lines);
}

TEST(Verifier, ManyProblemsOfOneKindAreCountedNotAllShown) {
    std::vector<MiniFile> files;
    for (int k = 0; k < 150; ++k) {
        files.push_back({"MAPS\\M" + std::to_string(k) + ".QDM", "m", ""});
    }
    std::string package = MakePackage(files);
    for (size_t i = 0; i < files.size(); ++i) {
        // XOR with 1 changes the stored hash whatever its value was, so each of the 150 files has
        // exactly one wrong hash.
        PutLE(package, FileEntryAt(i) + 80, GetLE(package, FileEntryAt(i) + 80) ^ 1);
    }
    FixChecksum(package);
    Outcome outcome = Verify(package);
    EXPECT_EQ(outcome.Status, qdx::kStatusProblems);
    size_t hashLines = 0;
    for (const std::string& line : outcome.Lines) {
        hashLines += line.rfind("hash: MAPS\\M", 0) == 0 ? 1 : 0;
    }
    // Of 150 problems 100 are printed, and the line before the closing one accounts for the other
    // 50.
    EXPECT_EQ(hashLines, 100u);
    // With fewer than two lines, the unsigned size() - 2 below would wrap around to a huge index.
    ASSERT_GE(outcome.Lines.size(), 2u);
    EXPECT_EQ(outcome.Lines[outcome.Lines.size() - 2],
              "hash: 50 more problems of this kind not shown");
    EXPECT_EQ(outcome.Lines.back().rfind("FAILED: P.QDX: ", 0), 0u);
}

// Every command on a damaged package, with the statuses it may end with.
void EveryCommand(const std::string& package, const std::vector<std::string>& names) {
    auto status = [&](const std::function<int(qdx::ByteSource&, qdx::Console&)>& command) {
        // Output is not kept, since only the status counts: a damaged package may pass, show
        // problems or be unreadable, but any other status is a failure.
        int result = Run(package, command, false).Status;
        return result == qdx::kStatusOk || result == qdx::kStatusProblems ||
               result == qdx::kStatusUnreadable;
    };
    EXPECT_TRUE(
        status([](qdx::ByteSource& s, qdx::Console& io) { return qdx::InfoOf(s, "P", io); }));
    EXPECT_TRUE(status(
        [](qdx::ByteSource& s, qdx::Console& io) { return qdx::ListOf(s, "P", true, {}, io); }));
    EXPECT_TRUE(status([](qdx::ByteSource& s, qdx::Console& io) {
        return qdx::VerifyOf(s, "P", qdx::VerifyOptions{}, io);
    }));
    // The damage may have changed or removed the name itself, and cat must still end with one of
    // these statuses.
    for (const std::string& name : names) {
        EXPECT_TRUE(status(
            [&](qdx::ByteSource& s, qdx::Console& io) { return qdx::CatOf(s, "P", name, io); }));
    }
}

TEST(Verifier, EveryCutIsAProblemAndNoCrash) {
    const std::string package =
        MakePackage({{kIni, "x", ""},
                     {kSound, qdxtest::TestSound(), qdxtest::TestSoundCopy()},
                     {kData, "aa", ""}});
    // Every length through the header and the tables, then a sample of the
    // data area.
    const size_t tables = qdxtest::DataBaseOf(package) + 64;
    // Starts with an empty package and leaves out the full length, which would verify. The step of
    // 97 shares no factor with 2,048, so the cuts in the data area fall at varying places within
    // the packets.
    for (size_t length = 0; length < package.size(); length += length < tables ? 1 : 97) {
        SCOPED_TRACE(length);
        std::string cut = package.substr(0, length);
        EXPECT_NE(Verify(cut, false).Status, qdx::kStatusOk);
        EveryCommand(cut, {kSound});
        // Stops at the first length that fails, which the trace names, instead of repeating the
        // failure for the lengths after it.
        if (testing::Test::HasFailure()) {
            break;
        }
    }
}

TEST(Verifier, EveryFieldNearTwoToThe32IsAProblem) {
    const std::string base = MakePackage(BaseFiles(3000));
    std::vector<size_t> fields;
    for (size_t at = 0; at < 116; at += 4) {
        if (at != 12 && at != 16) { // any version is fine; the checksum is repaired below
            fields.push_back(at);
        }
    }
    // Covers the six words after the 80-byte name, for a file with a header copy and for one
    // without.
    for (size_t at = 80; at < 104; at += 4) {
        fields.push_back(Field(base, kSound, at));
        fields.push_back(Field(base, kBig, at));
    }
    for (size_t at = 0; at < 20; at += 4) {
        fields.push_back(qdxtest::ChunkEntryAt(base, FirstChunkOf(base, kBig)) + at);
    }
    fields.push_back(qdxtest::PacketEntryAt(base, 0));
    fields.push_back(qdxtest::PacketEntryAt(base, 0) + 4);
    // 27 header words, 12 entry words, 5 chunk words and 2 packet words make 46 fields; with four
    // values each, 184 packages are tried.
    for (size_t at : fields) {
        // Values at which 32-bit arithmetic goes wrong: 0xFFFFFFF0 + 16 wraps to 0, and 0x7FFFFFFF
        // and 0x80000000 lie on either side of the signed limit.
        for (uint32_t value : {0xFFFFFFFFu, 0xFFFFFFF0u, 0x80000000u, 0x7FFFFFFFu}) {
            SCOPED_TRACE(testing::Message() << "offset " << at << " = " << value);
            std::string package = base;
            PutLE(package, at, value);
            FixChecksum(package);
            Outcome outcome = Verify(package);
            // A file without the format identifier and the magic is no package.
            EXPECT_EQ(outcome.Status,
                      at == 0 || at == 8 ? qdx::kStatusUnreadable : qdx::kStatusProblems)
                << Joined(outcome.Lines);
            EveryCommand(package, {kSound});
        }
    }
}

TEST(Verifier, RandomDamageNeverBreaksTheCommands) {
    const std::string base = MakePackage(BaseFiles(3000));
    const size_t tables = qdxtest::DataBaseOf(base);
    // The fixed seed gives the same 1,500 packages on each run, so the round number in the trace
    // is enough to repeat a failure.
    uint32_t x = 12345;
    auto next = [&x]() {
        x = x * 1664525u + 1013904223u;
        // Drops the low bits, which repeat after very short periods in a generator of this kind;
        // the remainders by 2, 4 and 6 below would otherwise follow a pattern.
        return x >> 8;
    };
    for (int round = 0; round < 1500; ++round) {
        std::string package = base;
        const int changes = 1 + static_cast<int>(next() % 6);
        // One to six bytes are overwritten. About a quarter of the places are drawn from the whole
        // package, the others from the part before the data area.
        for (int k = 0; k < changes; ++k) {
            // Mostly the header and the tables, where the offsets are.
            size_t at = next() % 4 == 0 ? next() % package.size() : next() % tables;
            package[at] = static_cast<char>(next());
        }
        // About half of the packages get a matching checksum, so both cases are tried: the sum
        // disagrees, or only the damaged fields can give the package away.
        if (next() % 2 == 0) {
            FixChecksum(package);
        }
        SCOPED_TRACE(round);
        // No particular status is expected, because a random byte may equal the one it replaces
        // and leave the package intact.
        EveryCommand(package, {kBig, kSound, kSprite});
        if (testing::Test::HasFailure()) {
            break;
        }
    }
}

} // namespace
