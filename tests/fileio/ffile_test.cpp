// The Windows headers come first here and last in Basefile_test.cpp: the
// layer's seek origins must compile beside them in either order.
#ifdef _WIN32
#include <windows.h>
#endif

#include "fileio/ffile.h"

#include "console/DiagChannel.h"
#include "support/ExitStatus.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Returns a copy, so a later record does not change what a test holds.
std::string CurrentLine() {
    return DiagRecorded().CurrentLine;
}

// A record that no call of the layer makes, to see whether a call recorded
// anything.
void MarkChannel() {
    DiagReport(4, OLVEX_HERE, "marker");
}

// A byte tells its own offset modulo ten: offset 63 holds '3'.
std::string Digits(size_t count) {
    std::string bytes;
    for (size_t i = 0; i < count; ++i) {
        bytes += static_cast<char>('0' + i % 10);
    }
    return bytes;
}

TEST(FfileChecks, EachBrokenArgumentRecordsItsText) {
    testsupport::TempFolder folder;
    folder.Write("f.bin", "abc");
    int32_t handle = 0;
    char buffer[4];
    int32_t got = 0;
    struct Case {
        std::function<int32_t()> Call;
        // A refused seek gives 0, where the other calls give -1.
        int32_t Result;
        const char* Text;
    };
    // Each call breaks one argument. The seek's last pointer may be null, and handle 5 is not
    // opened here: the buffer check answers before the handle is used.
    const Case cases[] = {
        {[&] { return ffile_open(nullptr, 0, &handle); }, -1,
         "ERROR: Null filename (sFilename!=NULL)"},
        {[&] { return ffile_open("f.bin", 4, &handle); }, -1,
         "ERROR: Invalid FileMode ((mode == 0) || (mode == 1) || (mode == 2) || (mode == 3))"},
        {[&] { return ffile_open("f.bin", 0, nullptr); }, -1,
         "ERROR: Null handle pointer (lpHandle!=NULL)"},
        {[&] { return ffile_seek(0, 0, FILE_BEGIN, 0, nullptr); }, 0,
         "ERROR: Null file handle (hFile!=NULL)"},
        {[&] { return ffile_read(0, buffer, 1, &got); }, -1,
         "ERROR: Null file handle (hFile != NULL)"},
        {[&] { return ffile_read(5, nullptr, 1, &got); }, -1,
         "ERROR: Null buffer pointer (lpBuffer != NULL)"},
        {[&] { return ffile_close(0); }, -1, "ERROR: Null file handle (_file_handle != NULL)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Call(), c.Result) << c.Text;
        // The channel is read right after its call, since the next case replaces the line.
        EXPECT_EQ(CurrentLine(), std::string(c.Text) + "\n");
    }
    EXPECT_EQ(handle, 0) << "a refused open stores no handle";
}

TEST(FfileOpen, ModesKeepEmptyOrCreate) {
    testsupport::TempFolder folder;
    folder.Write("kept.bin", "12345");
    // These three modes need an existing file and keep its bytes, even when it is opened for
    // writing.
    for (FileMode mode : {kFileModeRead, kFileModeWrite, kFileModeReadWrite}) {
        int32_t handle = 0;
        EXPECT_GT(ffile_open("kept.bin", mode, &handle), 0) << mode;
        EXPECT_EQ(ffile_close(handle), 0);
        EXPECT_EQ(folder.Read("kept.bin"), "12345") << mode;

        handle = 77;
        EXPECT_EQ(ffile_open("missing.bin", mode, &handle), -1) << mode;
        EXPECT_EQ(handle, 77) << "a failed open leaves the handle alone";
        EXPECT_FALSE(folder.Exists("missing.bin")) << mode;
    }

    int32_t handle = 0;
    // A successful open gives the handle twice, as its result and through the pointer.
    int32_t opened = ffile_open("kept.bin", kFileModeCreate, &handle);
    EXPECT_EQ(opened, handle);
    ffile_close(handle);
    EXPECT_EQ(folder.Read("kept.bin"), "") << "mode 3 empties an existing file";

    ASSERT_GT(ffile_open("made.bin", kFileModeCreate, &handle), 0);
    ffile_close(handle);
    EXPECT_TRUE(folder.Exists("made.bin"));
    ASSERT_GT(ffile_open("made.bin", kFileModeReadWrite, &handle), 0)
        << "a created file is writable";
    ffile_close(handle);
}

TEST(FfileRead, CountsAndShortReads) {
    testsupport::TempFolder folder;
    folder.Write("digits.bin", Digits(100));
    int32_t handle = 0;
    ASSERT_GT(ffile_open("digits.bin", kFileModeRead, &handle), 0);
    char buffer[100] = {};
    // Not 0, so that the check below proves the call stored a count.
    int32_t got = 99;

    MarkChannel();
    EXPECT_EQ(ffile_read(handle, buffer, 0, &got), 0);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(CurrentLine(), "marker\n") << "reading 0 bytes reports nothing";

    ASSERT_EQ(ffile_seek(handle, 60, FILE_BEGIN, 0, nullptr), 1);
    // Only 100 - 60 = 40 bytes are left. A short read returns -1 yet still fills the buffer and
    // stores the count, so callers must look at both.
    EXPECT_EQ(ffile_read(handle, buffer, 100, &got), -1);
    EXPECT_EQ(got, 40);
    EXPECT_EQ(std::string(buffer, 40), Digits(100).substr(60));
    EXPECT_EQ(CurrentLine(), "ffile_read:Attempted to read 100 bytes from handle " +
                                 std::to_string(handle) + ". Actually read 40 bytes.\n");

    // The short read left the handle at the end, so nothing is read now, and that also counts as a
    // failure.
    EXPECT_EQ(ffile_read(handle, buffer, 5, &got), -1);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(CurrentLine(), "ffile_read:Attempted to read 5 bytes from handle " +
                                 std::to_string(handle) + ". Actually read 0 bytes.\n");
    ffile_close(handle);
}

TEST(FfileSeek, PositionsRelativeToTheBase) {
    testsupport::TempFolder folder;
    folder.Write("digits.bin", Digits(200));
    int32_t handle = 0;
    ASSERT_GT(ffile_open("digits.bin", kFileModeRead, &handle), 0);

    int32_t position = 0;
    // The base is added for the seek and taken off the result: the handle goes to 100 + 20 = 120,
    // the stored position is 20.
    EXPECT_EQ(ffile_seek(handle, 20, FILE_BEGIN, 100, &position), 1);
    EXPECT_EQ(position, 20);
    char byte = 0;
    int32_t got = 0;
    ASSERT_EQ(ffile_read(handle, &byte, 1, &got), 1);
    EXPECT_EQ(byte, Digits(200)[120]) << "the handle stands at base + offset";

    // 10 - 50 lies before the file, so the seek fails with -1 and the base still comes off: -11 is
    // stored. The return value is what tells failure.
    EXPECT_EQ(ffile_seek(handle, -50, FILE_BEGIN, 10, &position), 0);
    EXPECT_EQ(position, -1 - 10);
    EXPECT_EQ(ffile_seek(handle, -1, FILE_BEGIN, 0, nullptr), 0);
    ffile_close(handle);
}

TEST(FfileClose, SecondCloseFails) {
    testsupport::TempFolder folder;
    folder.Write("f.bin", "x");
    int32_t handle = 0;
    ASSERT_GT(ffile_open("f.bin", kFileModeRead, &handle), 0);
    MarkChannel();
    EXPECT_EQ(ffile_close(handle), 0);
    EXPECT_EQ(CurrentLine(), "marker\n");
    // Nothing may be opened between the two closes: the system could give the same number to a new
    // file, which this call would then close.
    EXPECT_EQ(ffile_close(handle), -1);
    EXPECT_EQ(CurrentLine(), "Bad ffile_close. Handle= " + std::to_string(handle) + " \n");
}

// A suite name that ends in DeathTest makes GoogleTest run it before the others.
TEST(FfileSeekDeathTest, RelativeOriginsEndTheProcess) {
    testsupport::TempFolder folder;
    folder.Write("f.bin", "abc");
    int32_t handle = 0;
    ASSERT_GT(ffile_open("f.bin", kFileModeRead, &handle), 0);
    // The call runs in a child process, so the handle stays open here and is closed below. The
    // pattern "^$" wants nothing on the error stream. On Linux a parent sees only the low eight
    // bits of 999, that is 231, hence ExitCode.
    EXPECT_EXIT(ffile_seek(handle, 1, FILE_CURRENT, 0, nullptr),
                testing::ExitedWithCode(testsupport::ExitCode(999)), "^$");
    EXPECT_EXIT(ffile_seek(handle, 0, FILE_END, 0, nullptr),
                testing::ExitedWithCode(testsupport::ExitCode(999)), "^$");
    ffile_close(handle);
}

} // namespace
