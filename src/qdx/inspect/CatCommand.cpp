/*
 * Writes one packed file's bytes to the output stream. RunCat makes the standard output binary and
 * opens the package, then CatOf goes through the whole file table before it writes anything, so a
 * name that selects several files or none leaves the output empty. The one file selected is then
 * copied block by block, and each kind of failure returns its own status.
 */
#include "qdx/inspect/CatCommand.h"

#include "platform/Files.h"
#include "platform/StandardStreams.h"
#include "qdx/common/ByteBlock.h"
#include "qdx/common/ExitStatus.h"
#include "qdx/common/NameCodec.h"
#include "qdx/common/TextFormat.h"
#include "qdx/reader/Package.h"
#include "qdx/reader/PackageName.h"
#include "qdx/reader/PackedFile.h"

namespace qdx {

namespace {

constexpr uint32_t kCopyBlock = 256u << 10;
// A name that selects more than one file is answered with this many of them.
constexpr uint32_t kNamedMatches = 10;

} // namespace

int CatOf(ByteSource& source, const std::string& shown, const std::string& name, Console& io) {
    Package package(source);
    int status = OpenPackage(package, shown, Reading::HeaderAndFileTable, io);
    if (status != kStatusOk) {
        return status;
    }
    // The one file that the name selects, and the names of all it selects.
    FileEntry e{};
    // An entry's first chunk is the sum of the chunk counts before it: after files of 3 and 2
    // chunks, the third starts at chunk 5.
    uint64_t firstChunk = 0;
    uint64_t chunks = 0;
    uint32_t matches = 0;
    std::string matched;
    // The loop goes on after a match, since only the full table shows whether the name selects one
    // file.
    for (uint32_t i = 0; i < package.Head().FileInfoCount; ++i) {
        FileEntry entry;
        if (!ReadEntry(package, i, shown, &entry, io)) {
            return kStatusUnreadable;
        }
        const std::string packed = SelectedName(*io.Codec, entry);
        if (Selects(name, packed)) {
            if (matches == 0) {
                e = entry;
                firstChunk = chunks;
            }
            if (matches < kNamedMatches) {
                matched += (matches == 0 ? "" : ", ") + packed;
            }
            ++matches;
        }
        // Added for every entry, selected or not, and only after firstChunk was taken from the
        // sum.
        chunks += entry.ChkCnt;
    }
    if (matches > 1) {
        if (matches > kNamedMatches) {
            // With 12 matches, ten names are listed and then "and 2 more".
            matched += Format(" and %u more", matches - kNamedMatches);
        }
        io.Error(Format("%s selects %u files in %s, not one: %s", name.c_str(), matches,
                        shown.c_str(), matched.c_str()));
        return kStatusProblems;
    }
    if (matches == 1) {
        PackedFile file(package);
        std::string why;
        if (!file.Open(e, firstChunk, &why)) {
            io.Error(
                Format("%s cannot be read from %s: %s", name.c_str(), shown.c_str(), why.c_str()));
            return kStatusUnreadable;
        }
        ByteBlock block = AllocateBlock(kCopyBlock);
        if (block == nullptr) {
            io.Error("memory ran out");
            return kStatusNoMemory;
        }
        for (;;) {
            int64_t n = file.Read(block.get(), kCopyBlock);
            // A failure here can come after earlier blocks have gone out, so the status alone
            // tells that the output is incomplete.
            if (n < 0) {
                io.Error(shown + " cannot be read");
                return kStatusUnreadable;
            }
            if (n == 0) {
                break;
            }
            // A short write counts as a failure and is not retried.
            if (plat::WriteStream(io.Out, block.get(), static_cast<size_t>(n)) !=
                static_cast<size_t>(n)) {
                return io.OutputNotWritten();
            }
        }
        // Buffered bytes may fail to be written only now, so success is returned after the flush
        // and not before.
        if (plat::FlushStream(io.Out) != 0) {
            return io.OutputNotWritten();
        }
        return kStatusOk;
    }
    io.Error(name + " is not in " + shown);
    return kStatusProblems;
}

int RunCat(const std::string& path, const std::string& name, Console& io) {
    // The bytes go out as they are, with no line-end translation.
    if (!plat::SetStdoutBinary()) {
        io.Error("the standard output cannot be made binary");
        return kStatusCannotWrite;
    }
    return WithPackageFile(path, io, [&](ByteSource& s) { return CatOf(s, path, name, io); });
}

} // namespace qdx
