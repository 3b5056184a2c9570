/*
 * Checks a file object's opens, reads, seeks and closes against a ten-byte file: the result codes,
 * the public fields and the text of the latest report. Position is where the next read starts,
 * while HandlePosition is where the object believes its descriptor stands; several tests move or
 * close the descriptor through plat:: to show which of the two a read relies on. Files are opened
 * by bare name, so the tests count on the temporary folder being the working directory.
 */
#include "fileio/Basefile.h"

#include "console/DiagChannel.h"
#include "platform/Files.h"
#include "support/ExitStatus.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

// After the layer's headers, as ffile_test.cpp has them before.
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

std::string CurrentLine() {
    return DiagRecorded().CurrentLine;
}
// Puts a known line in the channel. If CurrentLine still gives "marker\n" after a call, that call
// reported nothing.
void MarkChannel() {
    DiagReport(4, OLVEX_HERE, "marker");
}

class BasefileTest : public testing::Test {
  protected:
    void SetUp() override { Folder.Write("ten.bin", "0123456789"); }
    testsupport::TempFolder Folder;
    Basefile File;
    char Buffer[16] = {};
};

TEST_F(BasefileTest, ReadsInARowIssueNoSeek) {
    ASSERT_EQ(File.Open("ten.bin", kFileModeRead, false), 1);
    EXPECT_EQ(File.Size, 10);
    EXPECT_EQ(File.Read(Buffer, 4), 4);
    EXPECT_EQ(std::string(Buffer, 4), "0123");

    // Move the descriptor behind the object's back: a read that starts where
    // the last one ended must not seek, so it reads from where the handle now
    // really stands.
    ASSERT_EQ(plat::SeekDescriptor(File.Handle, 0), 0);
    EXPECT_EQ(File.Read(Buffer, 4), 4);
    EXPECT_EQ(std::string(Buffer, 4), "0123") << "the second read issued a seek";
    // Both count 4 + 4 = 8 although the descriptor, moved back to 0 before the read, really stands
    // at 4: HandlePosition is the object's own record, not a question put to the system.
    EXPECT_EQ(File.Position, 8);
    EXPECT_EQ(File.HandlePosition, 8);

    // A read somewhere else does seek.
    ASSERT_EQ(plat::SeekDescriptor(File.Handle, 0), 0);
    // Position 4 now differs from the recorded 8, which forces the seek. Without it the read would
    // start at 0 and give "0123".
    File.Position = 4;
    EXPECT_EQ(File.Read(Buffer, 4), 4);
    EXPECT_EQ(std::string(Buffer, 4), "4567");
    EXPECT_EQ(File.Read(Buffer, 4), 2);
    EXPECT_EQ(std::string(Buffer, 2), "89");
    EXPECT_EQ(File.Read(Buffer, 4), 0);
    EXPECT_EQ(File.Position, 10);
}

TEST_F(BasefileTest, ReadsStopAtTheEnd) {
    ASSERT_EQ(File.Open("ten.bin", kFileModeRead, false), 1);
    File.Position = 8;
    EXPECT_EQ(File.Read(Buffer, 4), 2);
    EXPECT_EQ(File.Position, 10);
    // A position past the end is left at 12, not pulled back to 10.
    File.Position = 12;
    EXPECT_EQ(File.Read(Buffer, 4), 0);
    EXPECT_EQ(File.Position, 12);
    File.Position = -3;
    EXPECT_EQ(File.Read(Buffer, 4), 0) << "nothing lies before the start";
}

TEST_F(BasefileTest, RefusedReadsAndTheirReports) {
    MarkChannel();
    // The check for an open file comes before the one for a count of 0, so even an empty read is
    // reported here. No name has been set yet, hence the blank before the line end.
    EXPECT_EQ(File.Read(Buffer, 0), 0);
    EXPECT_EQ(CurrentLine(), "Read from unopened file \n");

    ASSERT_EQ(File.Open("ten.bin", kFileModeRead, false), 1);
    MarkChannel();
    EXPECT_EQ(File.Read(Buffer, 0), 0);
    EXPECT_EQ(CurrentLine(), "marker\n") << "a read of 0 bytes reports nothing";
    EXPECT_EQ(File.Read(nullptr, 4), 0);
    EXPECT_EQ(CurrentLine(), "Read from NULL: ten.bin\n\n");
    EXPECT_EQ(File.Read(Buffer, -4), 0);
    EXPECT_EQ(File.Position, 0);
    File.Close();

    ASSERT_EQ(File.Open("ten.bin", kFileModeWrite, false), 1);
    EXPECT_EQ(File.Read(Buffer, 4), 0);
    EXPECT_EQ(CurrentLine(), "Read from WRITEONLY file ten.bin\n");
    File.Close();

    // Close keeps the name, so later reports can still say which file was meant.
    EXPECT_EQ(File.Read(Buffer, 4), 0);
    EXPECT_EQ(CurrentLine(), "Read from unopened file ten.bin\n");
    File.Seek(3);
    EXPECT_EQ(CurrentLine(), "Seek on closed file ten.bin\n");
    EXPECT_EQ(File.Position, 0) << "a refused seek changes nothing";
}

TEST_F(BasefileTest, OpenTwiceKeepsTheFirstFile) {
    Folder.Write("other.bin", "abcdefghij");
    ASSERT_EQ(File.Open("ten.bin", kFileModeRead, false), 1);
    EXPECT_EQ(File.Open("other.bin", kFileModeRead, false), 0);
    EXPECT_EQ(CurrentLine(), "Open called twice on other.bin\n");
    EXPECT_STREQ(File.Name, "ten.bin");
    EXPECT_EQ(File.Read(Buffer, 2), 2);
    EXPECT_EQ(std::string(Buffer, 2), "01");

    // Closed, the object opens again.
    File.Close();
    // A second Close must do no harm: the object still opens again afterwards.
    File.Close();
    EXPECT_FALSE(File.IsOpen);
    ASSERT_EQ(File.Open("other.bin", kFileModeRead, false), 1);
    EXPECT_EQ(File.Read(Buffer, 2), 2);
    EXPECT_EQ(std::string(Buffer, 2), "ab");
}

TEST_F(BasefileTest, MissingFileWithoutReportStaysClosed) {
    // With false as the last argument a failed open comes back as 0. With true it ends the
    // program, as the death test below shows.
    EXPECT_EQ(File.Open("missing.bin", kFileModeRead, false), 0);
    EXPECT_FALSE(File.IsOpen);
}

TEST_F(BasefileTest, LongNamesAreCutTo259Characters) {
    std::string name(300, 'n');
    EXPECT_EQ(File.Open(name.c_str(), kFileModeRead, false), 0);
    EXPECT_EQ(std::string(File.Name), name.substr(0, 259));
#if !defined(_WIN32)
    // The cut name is the one opened: folders keep each part short.
    std::string cut;
    for (int part = 0; part < 4; ++part) {
        cut += std::string(60, static_cast<char>('a' + part)) + "/";
    }
    // Four folders of 60 letters and a slash make 244 characters, which leaves 15 for the file
    // name. The 41 added below bring the requested name to 300, so the open succeeds only if the
    // cut falls right after the last 'z'.
    cut += std::string(259 - cut.size(), 'z');
    Folder.Write(cut, "long");
    std::string longName = cut + std::string(41, 'y');
    ASSERT_EQ(File.Open(longName.c_str(), kFileModeRead, false), 1);
    EXPECT_EQ(File.Size, 4);
#endif
}

TEST_F(BasefileTest, SizeIsTheLengthAtOpen) {
    ASSERT_EQ(File.Open("ten.bin", kFileModeRead, false), 1);
    {
        // The inner block closes the stream, so the added bytes are in the file before the read.
        std::ofstream grow(Folder.Path() / "ten.bin", std::ios::binary | std::ios::app);
        grow << "more bytes";
    }
    // The file now holds 20 bytes, but reads are limited by the Size taken at Open: 10 of the 16
    // requested arrive, then none.
    EXPECT_EQ(File.Read(Buffer, 16), 10);
    EXPECT_EQ(File.Read(Buffer, 16), 0);
}

// A descriptor closed behind the object's back makes the next read fail.
TEST_F(BasefileTest, ReadErrorKeepsBothPositions) {
    ASSERT_EQ(File.Open("ten.bin", kFileModeRead, false), 1);
    ASSERT_EQ(File.Read(Buffer, 3), 3);
    ASSERT_EQ(plat::CloseDescriptor(File.Handle), 0);
    // An error gives -1, which callers can tell from the 0 of a read at the end.
    EXPECT_EQ(File.Read(Buffer, 4), -1);
    EXPECT_EQ(File.Position, 3);
    EXPECT_EQ(File.HandlePosition, 3);
    File.Close();
    EXPECT_EQ(CurrentLine(), "Close failed ten.bin\n");
}

// A read that has to seek first fails like a read error when the seek fails,
// and the next read seeks again.
TEST_F(BasefileTest, FailedSeekFailsTheRead) {
    ASSERT_EQ(File.Open("ten.bin", kFileModeRead, false), 1);
    ASSERT_EQ(plat::CloseDescriptor(File.Handle), 0);
    File.Position = 5;
    EXPECT_EQ(File.Read(Buffer, 4), -1);
    EXPECT_EQ(CurrentLine(), "Seek fail ten.bin.\n");
    EXPECT_EQ(File.Position, 5);
    // No valid Position equals -1, so the comparison that lets a read skip its seek cannot succeed
    // by accident.
    EXPECT_EQ(File.HandlePosition, -1);
    File.IsOpen = false; // the descriptor is gone already
}

TEST(BasefileDeathTest, ReportedOpenOfAMissingFileEnds999) {
    testsupport::TempFolder folder;
    Basefile file;
    // The open ends the process, so the macro runs it in a child. The pattern "^$" also demands
    // that nothing is written to standard error.
    EXPECT_EXIT(file.Open("missing.bin", kFileModeRead, true),
                testing::ExitedWithCode(testsupport::ExitCode(999)), "^$");
}

} // namespace
