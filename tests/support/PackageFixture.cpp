/*
 * StageFixture opens the builder's streams, sets its code and version, and turns each fixture into
 * a file on disk plus a record before the builder stages them. LayOutFixture carries the same
 * builder on through the layout and reads the result back from disk. The other helpers keep no
 * state between calls.
 */
#include "support/PackageFixture.h"

#include "platform/Files.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

void StageFixture(PackageBuilder& builder, const std::vector<FixtureFile>& files, const char* code,
                  uint32_t version) {
    builder.Io.StagingFile = plat::OpenStream(kStagingFileName, "wb+");
    std::strcpy(builder.Io.PackagePath, "T.QDX");
    builder.Io.PackageFile = plat::OpenStream(kPackageTempFileName, "wb");
    if (builder.Io.StagingFile == nullptr || builder.Io.PackageFile == nullptr) {
        throw std::runtime_error("cannot open the build's files");
    }
    builder.Io.NoteMade(BuildIO::kStaging);
    builder.Io.NoteMade(BuildIO::kPackage);
    // Just two characters are copied, so code must hold at least two; later ones are ignored.
    builder.Code[0] = code[0];
    builder.Code[1] = code[1];
    builder.Code[2] = '\0';
    builder.VersionNumber = version;
    for (const FixtureFile& file : files) {
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before StageFiles runs.
        std::ofstream(file.Path, std::ios::binary) << file.Bytes;
        FileNode* node = builder.Records.New<FileNode>();
        if (node == nullptr || !node->SetPaths(builder.Records, file.Path.c_str(),
                                               (file.Name.empty() ? file.Path : file.Name).c_str(),
                                               file.Path.c_str())) {
            throw std::runtime_error("cannot store the paths");
        }
        node->Len = static_cast<int32_t>(file.Bytes.size());
        node->SourceLen = static_cast<int64_t>(file.Bytes.size());
        node->HashId = file.HashId;
        if (!file.Header.empty()) {
            node->Header = static_cast<uint8_t*>(builder.Records.Allocate(file.Header.size()));
            std::memcpy(node->Header, file.Header.data(), file.Header.size());
            node->HeaderLen = static_cast<int32_t>(file.Header.size());
        }
        builder.AppendFileNode(node);
    }
    builder.StageFiles();
}

std::string LayOutFixture(PackageBuilder& builder, const std::vector<FixtureFile>& files,
                          const char* code, uint32_t version) {
    StageFixture(builder, files, code, version);
    builder.WriteLayout();
    return ReadWhole(kPackageTempFileName);
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t WordAt(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    // Goes from the highest byte down: 78 56 34 12 gives 0x12345678. The cast keeps bytes above
    // 0x7F from sign-extending, and at() throws when the word runs past the end.
    for (int n = 3; n >= 0; --n) {
        value = value << 8 | static_cast<uint8_t>(bytes.at(offset + n));
    }
    return value;
}

std::string Pattern(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    // The added 1 gives seed 0 a nonzero start, as the shifts below would keep a zero at zero.
    // Seed 0 starts at x = 1, which becomes 0x42021, so the first byte is 0x21.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t n = 0; n < size; ++n) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[n] = static_cast<char>(x);
    }
    return bytes;
}

} // namespace testsupport
