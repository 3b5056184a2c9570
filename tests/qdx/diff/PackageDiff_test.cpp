// The comparison of two packages in memory: files are matched by name
// whatever their place in the table, added, removed and changed files and
// header changes are told, a change of bytes names the chunk and the byte
// where it starts, names select the files compared, and a file that cannot
// be read is not taken for one that stayed the same.
#include "qdx/MiniPackage.h"
#include "qdx/common/ExitStatus.h"
#include "qdx/common/NameCodec.h"
#include "qdx/diff/PackageDiff.h"
#include "support/NullDevice.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using qdx::DiffFile;
using qdx::DiffProblem;
using qdx::DiffResult;
using qdx::HeaderFact;
using qdxtest::FileEntryAt;
using qdxtest::FixChecksum;
using qdxtest::GetLE;
using qdxtest::MakePackage;
using qdxtest::MiniFile;
using qdxtest::PutLE;
using testsupport::NullDevice;

const std::string kIni = "DATA\\CAMPAIGNDATA\\TIDE.INI";
const std::string kMapA = "MAPS\\TIDE\\A.QDM";
const std::string kMapB = "MAPS\\TIDE\\B.QDM";
const std::string kMapC = "MAPS\\TIDE\\C.QDM";
const std::string kSound = "VOICE\\TIDE\\HELLO.WAV";

struct Compared {
    int Status; // of the comparison itself: kStatusOk when the result was built
    DiffResult Result;
};

Compared Compare(const std::string& oldPackage, const std::string& newPackage,
                 const std::vector<std::string>& names = {}) {
    qdx::NameCodec codec;
    std::string why;
    EXPECT_TRUE(codec.Init(qdx::kDefaultCodePage, &why)) << why;
    ProgressLine bar(false, nullptr);
    qdx::Console io{NullDevice(), NullDevice(), &bar, &codec};
    qdx::MemorySource a(reinterpret_cast<const uint8_t*>(oldPackage.data()), oldPackage.size());
    qdx::MemorySource b(reinterpret_cast<const uint8_t*>(newPackage.data()), newPackage.size());
    Compared compared{0, {}};
    compared.Status = qdx::ComparePackages(a, "old.QDX", b, "new.QDX", names, io, &compared.Result);
    return compared;
}

std::vector<std::string> NamesOf(const std::vector<DiffFile>& files) {
    std::vector<std::string> names;
    for (const DiffFile& file : files) {
        names.push_back(file.Shown);
    }
    return names;
}

std::vector<MiniFile> Release1() {
    return {{kIni, "x", ""},
            {kMapA, "map", ""},
            {kMapB, "bbb", ""},
            {kSound, qdxtest::TestSound(), qdxtest::TestSoundCopy()}};
}

TEST(PackageDiff, APackageIsTheSameAsItselfAndAsItsFilesInAnotherOrder) {
    const std::string package = MakePackage(Release1());
    // The same files, the table in the order given rather than by hash:
    // another place for each file in the table and in the data area.
    std::vector<MiniFile> reversed = Release1();
    std::reverse(reversed.begin(), reversed.end());
    for (const std::string& other : {package, MakePackage(reversed, false)}) {
        const Compared c = Compare(package, other);
        ASSERT_EQ(c.Status, qdx::kStatusOk);
        EXPECT_EQ(c.Result.Status(), qdx::kStatusOk);
        EXPECT_TRUE(c.Result.HeaderChanges.empty());
        EXPECT_TRUE(c.Result.Added.empty());
        EXPECT_TRUE(c.Result.Removed.empty());
        EXPECT_TRUE(c.Result.Changed.empty());
        EXPECT_TRUE(c.Result.Problems.empty());
        EXPECT_EQ(c.Result.Unchanged, 4u);
    }
}

TEST(PackageDiff, TellsAddedRemovedChangedAndTheHeader) {
    std::vector<MiniFile> files = Release1();
    files[1].Bytes = "map v2"; // A: another length
    files[2] = {kMapC, "c", ""};
    files.push_back({"MAPS\\TIDE\\D.QDM", std::string(3000, 'd'), ""});
    std::string next = MakePackage(files);
    PutLE(next, 12, 1030000); // 1.3.0.0
    next[37] = 'S';
    FixChecksum(next);

    const Compared c = Compare(MakePackage(Release1()), next);
    ASSERT_EQ(c.Status, qdx::kStatusOk);
    const DiffResult& r = c.Result;
    EXPECT_EQ(r.Status(), qdx::kStatusProblems);
    EXPECT_EQ(r.HeaderChanges,
              (std::vector<HeaderFact>{HeaderFact::Version, HeaderFact::CampaignCode,
                                       HeaderFact::FileCount, HeaderFact::ChunkCount,
                                       HeaderFact::PacketCount, HeaderFact::Length}));
    EXPECT_EQ(NamesOf(r.Added), (std::vector<std::string>{kMapC, "MAPS\\TIDE\\D.QDM"}));
    ASSERT_EQ(r.Added.size(), 2u);
    EXPECT_EQ(r.Added[1].NewLength, 3000u);
    EXPECT_EQ(NamesOf(r.Removed), std::vector<std::string>{kMapB});
    EXPECT_EQ(r.Removed[0].OldLength, 3u);
    ASSERT_EQ(NamesOf(r.Changed), std::vector<std::string>{kMapA});
    EXPECT_EQ(r.Changed[0].OldLength, 3u);
    EXPECT_EQ(r.Changed[0].NewLength, 6u);
    EXPECT_FALSE(r.Changed[0].BytesDiffer); // lengths that differ need no reading
    EXPECT_EQ(r.Unchanged, 2u);
    EXPECT_EQ(r.New.Length, next.size());
}

TEST(PackageDiff, BytesThatDifferAtOneLengthNameTheFirstChunkAndByte) {
    // A file of three chunks, the last two bytes long; a difference at the
    // start, at a block's edge, on both sides of a chunk's edge and at the
    // last byte.
    std::string big(10000002, '\0');
    uint32_t x = 7;
    for (char& c : big) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    struct Case {
        uint64_t At;
        uint32_t Chunk;
    };
    const Case cases[] = {
        {0, 0}, {262144, 0}, {4999999, 0}, {5000000, 1}, {10000000, 2}, {10000001, 2},
    };
    const std::string before = MakePackage({{kIni, "x", ""}, {kMapA, big, ""}});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.At);
        std::string changed = big;
        changed[k.At] = static_cast<char>(changed[k.At] ^ 0x20);
        // A second difference later on must not be the one told.
        changed[changed.size() - 1] = static_cast<char>(changed.back() ^ 0x01);
        const Compared c = Compare(before, MakePackage({{kIni, "x", ""}, {kMapA, changed, ""}}));
        ASSERT_EQ(c.Status, qdx::kStatusOk);
        EXPECT_EQ(c.Result.Status(), qdx::kStatusProblems);
        EXPECT_TRUE(c.Result.HeaderChanges.empty());
        ASSERT_EQ(c.Result.Changed.size(), 1u);
        const DiffFile& file = c.Result.Changed[0];
        EXPECT_TRUE(file.BytesDiffer);
        EXPECT_EQ(file.FirstDifference, k.At);
        EXPECT_EQ(file.FirstDifference / 5000000, k.Chunk);
        EXPECT_EQ(file.OldLength, big.size());
        EXPECT_EQ(file.NewLength, big.size());
        EXPECT_EQ(c.Result.Unchanged, 1u);
    }
}

TEST(PackageDiff, NamesSelectTheFilesComparedAndLeaveTheHeaderOut) {
    std::vector<MiniFile> files = Release1();
    files[0].Bytes = "y"; // the settings file changes, the maps do not
    std::string next = MakePackage(files);
    PutLE(next, 12, 1030000);
    FixChecksum(next);
    const std::string before = MakePackage(Release1());
    struct Case {
        std::vector<std::string> Names;
        int Status;
        uint64_t Unchanged;
        size_t Changed;
        std::vector<std::string> NotFound;
    };
    const Case cases[] = {
        {{"maps"}, qdx::kStatusOk, 2, 0, {}},
        {{"maps/tide/a.qdm"}, qdx::kStatusOk, 1, 0, {}},
        {{"MAPS\\*\\?.QDM"}, qdx::kStatusOk, 2, 0, {}},
        {{"data", "maps\\tide\\b.qdm"}, qdx::kStatusProblems, 1, 1, {}},
        {{"maps", "MAPS\\NONE"}, qdx::kStatusProblems, 2, 0, {"MAPS\\NONE"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Names[0]);
        const Compared c = Compare(before, next, k.Names);
        ASSERT_EQ(c.Status, qdx::kStatusOk);
        const DiffResult& r = c.Result;
        EXPECT_FALSE(r.HeaderCompared);
        EXPECT_TRUE(r.HeaderChanges.empty());
        EXPECT_EQ(r.Status(), k.Status);
        EXPECT_EQ(r.Unchanged, k.Unchanged);
        EXPECT_EQ(r.Changed.size(), k.Changed);
        std::vector<std::string> notFound;
        for (const DiffProblem& problem : r.Problems) {
            EXPECT_EQ(problem.What, DiffProblem::Kind::NotInEither);
            notFound.push_back(problem.Path);
        }
        EXPECT_EQ(notFound, k.NotFound);
    }
    // A name in one package only selects the file there.
    const Compared added = Compare(before, MakePackage({{kIni, "x", ""}}), {"maps/tide/b.qdm"});
    ASSERT_EQ(added.Status, qdx::kStatusOk);
    EXPECT_EQ(NamesOf(added.Result.Removed), std::vector<std::string>{kMapB});
    EXPECT_TRUE(added.Result.Problems.empty());
}

TEST(PackageDiff, AFileThatCannotBeReadIsNeitherSameNorChanged) {
    const std::string before = MakePackage(Release1());
    std::string broken = before;
    // Map A's chunk claims two packets: its bytes are not to be read.
    const size_t index = qdxtest::EntryIndexOf(broken, kMapA);
    const uint32_t chunk = GetLE(broken, FileEntryAt(index) + 92);
    PutLE(broken, qdxtest::ChunkEntryAt(broken, chunk) + 12, 2);
    FixChecksum(broken);
    for (const bool brokenIsNew : {true, false}) {
        SCOPED_TRACE(brokenIsNew);
        const Compared c = brokenIsNew ? Compare(before, broken) : Compare(broken, before);
        ASSERT_EQ(c.Status, qdx::kStatusOk);
        const DiffResult& r = c.Result;
        EXPECT_EQ(r.Status(), qdx::kStatusUnreadable);
        EXPECT_EQ(r.Unchanged, 3u);
        EXPECT_TRUE(r.Changed.empty());
        ASSERT_EQ(r.Problems.size(), 1u);
        EXPECT_EQ(r.Problems[0].What, DiffProblem::Kind::Unreadable);
        EXPECT_EQ(r.Problems[0].Path, kMapA);
        EXPECT_NE(r.Problems[0].Text.find(brokenIsNew ? "new.QDX" : "old.QDX"), std::string::npos)
            << r.Problems[0].Text;
        EXPECT_NE(r.Problems[0].Text.find("2 packets"), std::string::npos) << r.Problems[0].Text;
    }
    // What is no package ends the comparison before any result.
    EXPECT_EQ(Compare(before, std::string(4096, '\0')).Status, qdx::kStatusUnreadable);
}

} // namespace
