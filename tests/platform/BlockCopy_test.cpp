#include "platform/BlockCopy.h"

#include "platform/Files.h"
#include "support/PackageFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#ifndef _WIN32
#include "support/RootTests.h"
#include "support/ScratchMount.h"

#include <unistd.h>
#endif

namespace {

using testsupport::Pattern;

std::string ReadAtAll(int fd, size_t count, uint64_t offset, int64_t* got) {
    std::string bytes(count, '\0');
    *got = plat::ReadAt(fd, bytes.data(), count, offset);
    bytes.resize(*got > 0 ? static_cast<size_t>(*got) : 0);
    return bytes;
}

// Reads by position, in any order, and fewer bytes only at the end.
TEST(ReadAt, ByPositionShortOnlyAtTheEnd) {
    testsupport::TempFolder folder;
    const std::string bytes = Pattern(300000, 7);
    folder.Write("F.BIN", bytes);
    const int fd = plat::OpenDescriptor("F.BIN", plat::Access::Read, false);
    ASSERT_GE(fd, 0);
    struct Case {
        uint64_t Offset;
        size_t Count;
        size_t Expected;
    };
    const Case cases[] = {
        {0, 300000, 300000}, {299000, 4000, 1000}, {1234, 1, 1}, {131072, 131072, 131072},
        {300000, 10, 0},     {400000, 10, 0},      {5, 0, 0}};
    for (const Case& c : cases) {
        int64_t got = 0;
        const std::string read = ReadAtAll(fd, c.Count, c.Offset, &got);
        EXPECT_EQ(got, static_cast<int64_t>(c.Expected)) << c.Offset;
        EXPECT_TRUE(read == bytes.substr(static_cast<size_t>(std::min<uint64_t>(c.Offset, 300000)),
                                         c.Expected))
            << c.Offset;
    }
    plat::CloseDescriptor(fd);

    // A descriptor that cannot read is an error, not an end.
    const int writeOnly = plat::OpenDescriptor("F.BIN", plat::Access::Write, false);
    ASSERT_GE(writeOnly, 0);
    char byte;
    EXPECT_EQ(plat::ReadAt(writeOnly, &byte, 1, 0), -1);
    plat::CloseDescriptor(writeOnly);
}

TEST(TruncateDescriptor, CutsTheFileShort) {
    testsupport::TempFolder folder;
    folder.Write("F.BIN", Pattern(5000, 1));
    const int fd = plat::OpenDescriptor("F.BIN", plat::Access::ReadWrite, false);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(plat::TruncateDescriptor(fd, 100));
    EXPECT_EQ(plat::DescriptorLength(fd), 100);
    EXPECT_TRUE(plat::TruncateDescriptor(fd, 0));
    EXPECT_EQ(plat::DescriptorLength(fd), 0);
    plat::CloseDescriptor(fd);
    EXPECT_EQ(folder.Read("F.BIN"), "");
}

#ifndef _WIN32

// One range to share, with what a file system that shares 4096-byte blocks
// places of it.
struct ShareCase {
    const char* What;
    size_t SourceSize;
    uint64_t InOffset;
    uint64_t OutOffset; // the destination's length before the share
    uint64_t Count;
    uint64_t Placed; // from the start of the range
    uint64_t Shared; // of those, shared rather than copied
};

const ShareCase kShareCases[] = {
    {"whole file to its end", 300001, 0, 0, 300001, 300001, 300001},
    {"a head to copy, whole blocks, a tail left over", 300000, 1000, 5096, 200000, 3096 + 196608,
     196608},
    {"offsets placed differently in their blocks", 300000, 1, 0, 200000, 0, 0},
    {"no whole block after the head", 300000, 100, 100, 4000, 0, 0},
    {"less than a block, not to the end", 300000, 0, 0, 4000, 0, 0},
    {"a range past the source's end", 100000, 0, 0, 200000, 0, 0},
};

// Runs a share and completes the copy as a caller does; the destination must
// then hold the destination's own first bytes and the range.
void ShareAndComplete(const ShareCase& c, plat::ShareState& state, uint64_t* placed) {
    const std::string source = Pattern(c.SourceSize, 3);
    const std::string prefix = Pattern(static_cast<size_t>(c.OutOffset), 4);
    testsupport::TempFolder folder;
    folder.Write("IN.BIN", source);
    folder.Write("OUT.BIN", prefix);
    const int in = plat::OpenDescriptor("IN.BIN", plat::Access::Read, false);
    const int out = plat::OpenDescriptor("OUT.BIN", plat::Access::ReadWrite, false);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    *placed = plat::ShareRange(state, in, c.InOffset, out, c.OutOffset, c.Count);
    ASSERT_LE(*placed, c.Count);
    const size_t available = c.InOffset < source.size()
                                 ? std::min<size_t>(static_cast<size_t>(c.Count),
                                                    source.size() - static_cast<size_t>(c.InOffset))
                                 : 0;
    const std::string rest = source.substr(static_cast<size_t>(c.InOffset + *placed),
                                           available - static_cast<size_t>(*placed));
    ASSERT_EQ(::pwrite(out, rest.data(), rest.size(), static_cast<off_t>(c.OutOffset + *placed)),
              static_cast<ssize_t>(rest.size()));
    plat::CloseDescriptor(in);
    plat::CloseDescriptor(out);
    EXPECT_TRUE(folder.Read("OUT.BIN") ==
                prefix + source.substr(static_cast<size_t>(c.InOffset), available))
        << c.What;
}

// Wherever the temporary folder is, and however much a share places (a file
// system without shared blocks may still take the copied head), it places
// only the range's own bytes.
TEST(ShareRange, PlacesOnlyTheRangesBytes) {
    for (const ShareCase& c : kShareCases) {
        SCOPED_TRACE(c.What);
        plat::ShareState state;
        uint64_t placed = 0;
        ShareAndComplete(c, state, &placed);
        EXPECT_LE(placed, c.Placed);
    }
}

TEST(ShareRange, NothingWithTheFastPathsOff) {
    testsupport::ScratchMount mount;
    if (!mount.Ready()) {
        OLVEX_SKIP_OR_FAIL(mount.WhyNot());
    }
    testsupport::TempRootAt root(mount.Path());
    plat::SetFastPaths(false);
    plat::ShareState state;
    uint64_t placed = 1;
    ShareAndComplete(kShareCases[0], state, &placed);
    plat::SetFastPaths(true);
    EXPECT_EQ(placed, 0u);
    EXPECT_EQ(state.SharedBytes, 0u);
}

// On a file system that shares blocks: exactly the whole blocks are shared,
// the head is copied, and the file system reports the blocks as shared.
TEST(ShareRange, SharesWholeBlocksOnXfs) {
    testsupport::ScratchMount mount;
    if (!mount.Ready()) {
        OLVEX_SKIP_OR_FAIL(mount.WhyNot());
    }
    testsupport::TempRootAt root(mount.Path());
    for (const ShareCase& c : kShareCases) {
        SCOPED_TRACE(c.What);
        plat::ShareState state;
        uint64_t placed = 0;
        ShareAndComplete(c, state, &placed);
        EXPECT_EQ(placed, c.Placed);
        EXPECT_FALSE(state.Refused);
        EXPECT_EQ(state.SharedBytes, c.Shared);
    }
    // The file system's own account of a shared file.
    testsupport::TempFolder folder;
    folder.Write("IN.BIN", Pattern(1 << 20, 5));
    const int in = plat::OpenDescriptor("IN.BIN", plat::Access::Read, false);
    const int out = plat::OpenDescriptor("OUT.BIN", plat::Access::ReadWrite, true);
    plat::ShareState state;
    EXPECT_EQ(plat::ShareRange(state, in, 0, out, 0, 1 << 20), uint64_t{1} << 20);
    plat::CloseDescriptor(in);
    plat::CloseDescriptor(out);
    EXPECT_EQ(testsupport::SharedBytesOf(folder.Path() / "OUT.BIN"), uint64_t{1} << 20);
    EXPECT_TRUE(folder.Read("OUT.BIN") == folder.Read("IN.BIN"));
}

#endif

} // namespace
