#include "builder/HeaderCopy.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// What WriteHeaderCopy writes for a node, read back from a scratch stream.
std::string Written(const FileNode& node) {
    BuildIO io;
    FILE* stream = std::tmpfile();
    if (stream == nullptr) {
        ADD_FAILURE() << "no scratch stream";
        return {};
    }
    {
        BlockWriter out(io, stream, "scratch", nullptr, 0);
        WriteHeaderCopy(node, out);
        out.Flush();
    }
    std::string bytes;
    std::rewind(stream);
    for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) {
        bytes += static_cast<char>(c);
    }
    std::fclose(stream);
    return bytes;
}

// The held bytes go out first, then the zeros that stand for the rest; a
// tail longer than one fill run comes out whole.
TEST(WriteHeaderCopy, HeldBytesThenTheZeroTail) {
    uint8_t held[] = {'F', 'O', 'R', 'M', 1, 2};
    struct Case {
        const char* What;
        int32_t Len;
        int32_t Zeros;
        std::string Expected;
    };
    const Case cases[] = {
        {"no tail", 6, 0, std::string("FORM\x01\x02", 6)},
        {"short tail", 9, 3, std::string("FORM\x01\x02\0\0\0", 9)},
        {"tail past one fill run", 5006, 5000,
         std::string("FORM\x01\x02", 6) + std::string(5000, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        FileNode node;
        node.Header = held;
        node.HeaderLen = c.Len;
        node.HeaderZeros = c.Zeros;
        EXPECT_EQ(Written(node), c.Expected);
        node.Header = nullptr; // not the node's to free
    }
    FileNode none;
    EXPECT_EQ(Written(none), "") << "a node without a copy writes nothing";
}

} // namespace
