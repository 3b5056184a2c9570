/*
 * Runs one set of checks over two chunk navigators, IffFile and RiffFile, which differ in byte
 * order and container id; Maker builds the test bytes to suit whichever is under test. A typical
 * test writes a file, enters its outer form with OpenForm, moves with FindChunk, FindForm, Descend
 * and Ascend, and compares the current header, Position and the list of entered forms. Other cases
 * use sizes near the 32-bit limits and headers cut short. Failed reads have a plain test of their
 * own, because there the two navigators answer differently.
 */
#include "fileio/ChunkFile.h"

#include "platform/Files.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <type_traits>

namespace {

// Takes exactly four bytes, so ids that hold zero bytes compare in full and an id field needs no
// terminator. The argument must have four readable bytes.
std::string Tag(const char* bytes) {
    return std::string(bytes, 4);
}

// Builds chunk files in the byte order and with the container id of the
// navigator under test.
template <class Navigator> struct Maker {
    static constexpr bool Big = std::is_same_v<Navigator, IffFile>;
    static constexpr const char* Container = Big ? "FORM" : "RIFF";

    // Step i takes the value's byte i, counted from the lowest, and places it at 3 - i for
    // big-endian or at i for little-endian: 5 becomes 00 00 00 05 or 05 00 00 00.
    static std::string Size(uint32_t value) {
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i) {
            bytes[Big ? 3 - i : i] = static_cast<char>(value >> (8 * i));
        }
        return bytes;
    }
    // The size field counts the data without the pad byte: "abcde" is stored with size 5 but takes
    // 4 + 4 + 5 + 1 = 14 bytes.
    static std::string Chunk(const std::string& id, const std::string& data) {
        return id + Size(static_cast<uint32_t>(data.size())) + data +
               (data.size() % 2 ? std::string(1, '\0') : "");
    }
    // A form's size covers its type as well as its chunks. In Example that is 4 + 14 + 12 = 30,
    // and the 8 header bytes make 38.
    static std::string Form(const std::string& type, const std::string& chunks) {
        return Chunk(Container, type + chunks);
    }
    // 38 bytes: a form of 30 holding "HEDR" (5 bytes and a pad byte) at 12
    // and "XTRA" (4 bytes) at 26.
    static std::string Example() {
        return Form("QDAR", Chunk("HEDR", "abcde") + Chunk("XTRA", "wxyz"));
    }
};

template <class Navigator> class ChunkFileTest : public testing::Test {
  protected:
    using Make = Maker<Navigator>;
    // A failed ASSERT in here leaves only this helper; the calling test runs on.
    void Open(const std::string& bytes, const char* formType, int32_t expected) {
        Folder.Write("chunks.bin", bytes);
        ASSERT_EQ(File.OpenForm("chunks.bin", formType), expected);
    }
    // Position is expected just behind the header: start + 8 for a plain chunk, start + 12 for a
    // container, whose type is read with it.
    void ExpectChunk(const char* id, int32_t size, int32_t start, int32_t position) {
        EXPECT_EQ(Tag(File.ChunkId), Tag(id));
        EXPECT_EQ(File.ChunkSize, size);
        EXPECT_EQ(File.ChunkStart, start);
        EXPECT_EQ(File.Position, position);
    }
    int Depth() const {
        int depth = 0;
        for (const FormRecord* form = File.Forms; form != nullptr; form = form->Next) {
            ++depth;
        }
        return depth;
    }
    testsupport::TempFolder Folder;
    Navigator File;
};

using Navigators = testing::Types<IffFile, RiffFile>;
// The tests below run once for each navigator. They reach fixture members through this-> because
// the base class depends on the type parameter, so plain names would not be found.
TYPED_TEST_SUITE(ChunkFileTest, Navigators);

TYPED_TEST(ChunkFileTest, WorkedExample) {
    using Make = typename TestFixture::Make;
    const std::string bytes = Make::Example();
    ASSERT_EQ(bytes.size(), 38u);
    this->Open(bytes, "QDAR", 1);
    ASSERT_EQ(this->Depth(), 1);
    const FormRecord& form = *this->File.Forms;
    EXPECT_EQ(form.Start, 0);
    EXPECT_EQ(form.Size, 30);
    EXPECT_EQ(Tag(form.FormType), "QDAR");
    EXPECT_EQ(form.End, 38);
    // Once entered, the container counts as a chunk of size 4, its type alone. The ordinary step 0
    // + 8 + 4 = 12 then lands on the first sub-chunk instead of jumping over the whole form.
    this->ExpectChunk(Make::Container, 4, 0, 12);

    // Entering the form that is entered already adds nothing.
    this->File.Descend();
    EXPECT_EQ(this->Depth(), 1);

    // The step from "HEDR" counts its pad byte: 12 + 8 + 6.
    EXPECT_EQ(this->File.FindChunk("XTRA", false), 1);
    this->ExpectChunk("XTRA", 4, 26, 34);
    // With true the search goes on after the current chunk, with false it starts at the form's
    // first. Here the next header would begin at 34 + 4 = 38, the form's End, so the search stops
    // and XTRA stays current.
    EXPECT_EQ(this->File.FindChunk("HEDR", true), 0) << "XTRA ends the form";
    this->ExpectChunk("XTRA", 4, 26, 34);
    EXPECT_EQ(this->File.FindChunk("HEDR", false), 1);
    this->ExpectChunk("HEDR", 5, 12, 20);
    EXPECT_EQ(this->File.FindChunk(Make::Container, false), 0) << "containers never match";

    this->File.Ascend();
    // Leaving the form brings back the container's real size, 30, and puts Position at its end, so
    // a resumed search steps over the whole form. With no form left, the second Ascend changes
    // nothing.
    this->ExpectChunk(Make::Container, 30, 0, 38);
    EXPECT_EQ(Tag(this->File.FormType), "QDAR");
    EXPECT_EQ(this->Depth(), 0);
    this->File.Ascend();
    this->ExpectChunk(Make::Container, 30, 0, 38);
}

TYPED_TEST(ChunkFileTest, FailedOpenFormKeepsTheNewState) {
    this->Open(TestFixture::Make::Example(), "ZZZZ", 0);
    // A result of 0 for the wrong type does not mean a closed file: it stays open, with no form
    // entered and Position back at 0.
    EXPECT_TRUE(this->File.IsOpen);
    EXPECT_EQ(this->Depth(), 0);
    this->ExpectChunk("\0\0\0\0", 0, 0, 0);
    EXPECT_EQ(Tag(this->File.FormType), "QDAR") << "the type of the header read stays";
}

TYPED_TEST(ChunkFileTest, EmptyFileReadsNothing) {
    this->Open("", "QDAR", 0);
    EXPECT_EQ(Tag(this->File.FormType), Tag("\0\0\0\0"));
    EXPECT_EQ(this->File.Position, 0);
}

TYPED_TEST(ChunkFileTest, NestedFormsOneLevelAtATime) {
    using Make = typename TestFixture::Make;
    const std::string inner = Make::Form("INNR", Make::Chunk("DATA", "123"));
    this->Open(Make::Form("QDAR", inner + Make::Chunk("TAIL", "")), "QDAR", 1);

    EXPECT_EQ(this->File.FindChunk("DATA", false), 0) << "a search does not look into forms";
    EXPECT_EQ(this->File.FindForm("INNR", false), 1);
    EXPECT_EQ(this->Depth(), 2);
    EXPECT_EQ(this->File.FindChunk("DATA", false), 1);
    EXPECT_EQ(this->File.FindChunk("TAIL", false), 0) << "TAIL lies outside the inner form";

    this->File.Ascend();
    // Ascend made INNR the current chunk, so the resumed search steps from 12 over its 24 bytes to
    // TAIL at 36.
    EXPECT_EQ(this->File.FindChunk("TAIL", true), 1) << "the search goes on after INNR";
    // TAIL's header fills 36 to 44, and 44 is also the form's End. A loop that stopped on reaching
    // the end before comparing the id would miss it.
    EXPECT_EQ(this->File.Position, this->File.Forms->End) << "a last chunk of size 0 is tested";
}

TYPED_TEST(ChunkFileTest, TopLevelResumeStartsAgain) {
    using Make = typename TestFixture::Make;
    this->Folder.Write("flat.bin", Make::Chunk("AAAA", "1") + Make::Chunk("BBBB", "22"));
    ASSERT_EQ(this->File.Open("flat.bin", kFileModeRead, true), 1);
    EXPECT_EQ(this->File.FindChunk("BBBB", false), 1);
    // AAAA lies before BBBB, so it can be found only because true has no effect while no form is
    // entered: the search starts again at 0.
    EXPECT_EQ(this->File.FindChunk("AAAA", true), 1);
    EXPECT_EQ(this->File.ChunkStart, 0);
}

// Inputs whose searches must end, and whether the chunk looked for is found.
TYPED_TEST(ChunkFileTest, EverySearchEnds) {
    using Make = typename TestFixture::Make;
    struct Case {
        const char* What;
        std::string Body; // the chunks inside a "QDAR" form
        int32_t Found;    // FindChunk "LAST" from the start
    };
    // The size is odd, so counting its pad byte gives 2^31, one more than a signed 32-bit number
    // holds.
    const std::string huge = "HUGE" + Make::Size(0x7FFFFFFFu) + "x";
    // Read as signed, this size is -16. The step 12 + 8 - 16 = 4 would lead backwards and could
    // repeat without end.
    const std::string larger = "HUGE" + Make::Size(0xFFFFFFF0u) + "x";
    const std::string beyond = "LONG" + Make::Size(0x7FFFFF00u) + "x";
    const Case cases[] = {
        {"header cut short", Make::Chunk("AAAA", "12") + "LA", 0},
        {"size field of 2^31 - 1", huge + Make::Chunk("LAST", ""), 0},
        {"size field near 2^32", larger + Make::Chunk("LAST", ""), 0},
        {"next position past 2^31 - 1", beyond + Make::Chunk("LAST", ""), 0},
        {"zero-size chunk at the end", Make::Chunk("AAAA", "12") + Make::Chunk("LAST", ""), 1},
        {"chunk past the end of the form", Make::Chunk("AAAA", std::string(4, 'q')), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // A new navigator for each case, so that no open file, entered form or position carries
        // over from the one before.
        TypeParam file;
        this->Folder.Write("case.bin", Make::Form("QDAR", c.Body));
        ASSERT_EQ(file.OpenForm("case.bin", "QDAR"), 1);
        EXPECT_EQ(file.FindChunk("LAST", false), c.Found);
        EXPECT_EQ(file.FindChunk("NONE", true), 0);
        EXPECT_EQ(file.FindForm("NONE", false), 0);
    }

    // A form whose size reaches past the last signed 32-bit position (as in
    // sound files written as a stream) covers the rest of the file.
    this->Folder.Write("claims.bin", Make::Container + Make::Size(0xFFFFFFFFu) + "QDAR" +
                                         Make::Chunk("AAAA", ""));
    TypeParam claims;
    ASSERT_EQ(claims.OpenForm("claims.bin", "QDAR"), 1);
    // 8 + (2^32 - 1) does not fit, so End is held at INT32_MAX. The file itself has 20 bytes, so
    // the search below must end at the file's length, long before End.
    EXPECT_EQ(claims.Forms->End, INT32_MAX);
    EXPECT_EQ(claims.FindChunk("AAAA", false), 1);
    EXPECT_EQ(claims.FindChunk("NONE", true), 0);

    // In such a form a chunk's size may put the next header two bytes before
    // the last position, where its end cannot be counted in 32 bits.
    this->Folder.Write("edge.bin", Make::Container + Make::Size(0xFFFFFFFFu) + "QDAR" + "AAAA" +
                                       Make::Size(0x7FFFFFEAu) + "x");
    TypeParam edge;
    ASSERT_EQ(edge.OpenForm("edge.bin", "QDAR"), 1);
    // The next header would begin at 12 + 8 + 0x7FFFFFEA = 0x7FFFFFFE, still a valid position and
    // below End, but adding its 8 bytes passes 0x7FFFFFFF.
    EXPECT_EQ(edge.FindChunk("LAST", false), 0);
    EXPECT_EQ(edge.FindChunk("AAAA", false), 1);
    EXPECT_EQ(edge.FindChunk("LAST", true), 0);
    // Still the data start of AAAA, 12 + 8: the failed resume moved nothing.
    EXPECT_EQ(edge.Position, 20);
}

// A file of 2^31 - 1 bytes (sparse) that ends in a container header cut
// after its id: a form entered there has its first sub-chunk past the last
// position, and every search from it ends.
TYPED_TEST(ChunkFileTest, FormAtTheLastPositionsHoldsNothing) {
    using Make = typename TestFixture::Make;
    // The six bytes appended below, an id and half a size field, bring the file to exactly
    // INT32_MAX bytes, the largest length that Size can hold.
    const int32_t at = INT32_MAX - 6;
    this->Folder.WriteSized("edge.bin", static_cast<uintmax_t>(at));
    {
        std::FILE* out = std::fopen((this->Folder.Path() / "edge.bin").string().c_str(), "ab");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(Make::Container, 1, 4, out), 4u);
        ASSERT_EQ(std::fwrite("\0\0", 1, 2, out), 2u);
        ASSERT_EQ(std::fclose(out), 0);
    }
    ASSERT_EQ(this->File.Open("edge.bin", kFileModeRead, true), 1);
    ASSERT_EQ(this->File.Size, INT32_MAX);
    this->File.Position = at;
    this->File.ReadChunkHeader();
    EXPECT_FALSE(this->File.HeaderComplete);
    EXPECT_EQ(this->File.Position, INT32_MAX);
    // The header read above moved Position to the end, so it is set back for Descend to meet the
    // same cut header.
    this->File.Position = at;
    // Descend enters the form although its header is incomplete. Its first sub-chunk would lie at
    // INT32_MAX - 6 + 12, which overflows, so Rewind has to stop at INT32_MAX.
    EXPECT_EQ(this->File.Descend(), 1);
    EXPECT_EQ(this->File.Rewind(), 1);
    EXPECT_EQ(this->File.Position, INT32_MAX);
    EXPECT_EQ(this->File.FindChunk("AAAA", false), 0);
    EXPECT_EQ(this->File.FindForm("AAAA", true), 0);
}

TYPED_TEST(ChunkFileTest, CutHeaderLeavesNothingOver) {
    using Make = typename TestFixture::Make;
    this->Folder.Write("cut.bin", Make::Chunk("AAAA", "wxyz") + "BB");
    ASSERT_EQ(this->File.Open("cut.bin", kFileModeRead, true), 1);
    this->File.ReadChunkHeader();
    EXPECT_TRUE(this->File.HeaderComplete);
    this->File.Position = 12;
    this->File.ReadChunkHeader();
    EXPECT_FALSE(this->File.HeaderComplete);
    // Bytes that could not be read count as zero. Without that, the end of the earlier id would
    // show through as "BBAA".
    EXPECT_EQ(Tag(this->File.ChunkId), Tag("BB\0\0"));
    EXPECT_EQ(this->File.ChunkSize, 0);

    // A container header cut after its size.
    this->Folder.Write("form.bin", Make::Container + Make::Size(20) + "QD");
    TypeParam form;
    // The type asked for equals the cut type filled up with zeros, so the bytes alone would match:
    // the open must fail because the header is incomplete.
    EXPECT_EQ(form.OpenForm("form.bin", "QD\0\0"), 0);
}

// A descriptor closed behind the navigator's back makes every header read
// fail: only the RIFF navigator passes the failure on.
TEST(ChunkFileReadError, RiffPassesItOn) {
    testsupport::TempFolder folder;
    folder.Write("a.bin", Maker<RiffFile>::Example());
    folder.Write("b.bin", Maker<IffFile>::Example());
    RiffFile riff;
    IffFile iff;
    ASSERT_EQ(riff.Open("a.bin", kFileModeRead, true), 1);
    ASSERT_EQ(iff.Open("b.bin", kFileModeRead, true), 1);
    ASSERT_EQ(plat::CloseDescriptor(riff.Handle), 0);
    ASSERT_EQ(plat::CloseDescriptor(iff.Handle), 0);
    EXPECT_EQ(riff.Descend(), -1);
    EXPECT_EQ(riff.FindChunk("HEDR", false), -1);
    // FindForm answers "not found" even in the RIFF navigator, so of these calls only Descend and
    // FindChunk let a caller see the failure.
    EXPECT_EQ(riff.FindForm("QDAR", false), 0);
    // The IFF navigator enters a form although nothing could be read, so a 1 from its Descend does
    // not prove that a header was there.
    EXPECT_EQ(iff.Descend(), 1);
    EXPECT_EQ(iff.FindChunk("HEDR", false), 0);
    EXPECT_EQ(iff.FindForm("QDAR", false), 0);
    EXPECT_EQ(riff.Position, 0);
}

} // namespace
