// The package reader's data reads: small reads in order are served from one
// read of the file, and every read gives the file's own bytes.
#include "qdx/reader/Package.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace qdx {
namespace {

class CountingSource : public ByteSource {
  public:
    explicit CountingSource(std::vector<uint8_t> bytes) : Bytes(std::move(bytes)) {}
    uint64_t Size() const override { return Bytes.size(); }
    bool ReadAt(uint64_t offset, void* out, uint32_t count) override {
        ++Reads;
        MemorySource inner(Bytes.data(), Bytes.size());
        return inner.ReadAt(offset, out, count);
    }
    std::vector<uint8_t> Bytes;
    int Reads = 0;
};

std::vector<uint8_t> Numbered(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t k = 0; k < size; ++k) {
        bytes[k] = static_cast<uint8_t>(k * 131 + k / 251);
    }
    return bytes;
}

TEST(PackageData, SmallReadsInOrderShareOneReadAndGiveTheFilesBytes) {
    CountingSource source(Numbered(1 << 20));
    Package package(source);
    // Files of 250-650 bytes, each at the start of its own 2,048-byte packet,
    // across more than one window.
    int files = 0;
    for (uint64_t at = 4096; at + 650 < 600000; at += 2048, ++files) {
        const uint32_t length = 250 + static_cast<uint32_t>(at % 401);
        std::vector<uint8_t> got(length);
        ASSERT_TRUE(package.ReadData(at, got.data(), length)) << at;
        ASSERT_EQ(got, std::vector<uint8_t>(source.Bytes.begin() + at,
                                            source.Bytes.begin() + at + length))
            << at;
    }
    EXPECT_LT(source.Reads * 30, files) << source.Reads << " reads for " << files << " files";
}

TEST(PackageData, ReadsAtTheEndLargeReadsAndReadsPastTheEnd) {
    const size_t size = 300000;
    CountingSource source(Numbered(size));
    Package package(source);
    struct Case {
        uint64_t Offset;
        uint32_t Count;
        bool Ok;
    } cases[] = {
        {size - 100, 100, true},                     // the window holds less than a whole block
        {size - 100, 101, false},                    // one byte past the end
        {size + 1, 0, false},     {0, 200000, true}, // larger than a window: read as it is
        {1000, 70000, true},                         // partly inside the window of the read before
        {size - 99, 99, true},    {5, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Offset);
        std::vector<uint8_t> got(c.Count);
        EXPECT_EQ(package.ReadData(c.Offset, got.data(), c.Count), c.Ok);
        if (c.Ok) {
            EXPECT_EQ(got, std::vector<uint8_t>(source.Bytes.begin() + c.Offset,
                                                source.Bytes.begin() + c.Offset + c.Count));
        }
    }
}

} // namespace
} // namespace qdx
