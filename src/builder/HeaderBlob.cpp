// The header blob: the files' header copies, back to back in catalog order.
// They pass through the header-copy file on their way into the package, a
// block at a time.
#include "builder/LayoutWriter.h"

#include "builder/HeaderCopy.h"
#include "builder/StreamCopy.h"
#include "console/ConsolePrint.h"
#include "platform/Files.h"

#include <memory>
#include <new>

// The file is created even when no record has a copy, so WriteHeaderBlob has a stream to close and
// a file to remove on either of its branches.
void OpenHeaderCopies(LayoutState& layout) {
    BuildIO& io = layout.Io;
    io.HeaderCopyFile = plat::OpenStream(kHeaderCopyFileName, "wb");
    if (io.HeaderCopyFile == nullptr) {
        io.FailNullPointer("ERROR - creating header info file", OLVEX_HERE);
    }
    io.NoteMade(BuildIO::kHeaderCopy);
}

// WalkTables derives each HeaderOffset by adding up HeaderLen along the same list, so the copies
// must go out in catalog order with nothing between them: lengths 40 and 60 put the third copy at
// 100.
void WriteHeaderCopies(LayoutState& layout) {
    BuildIO& io = layout.Io;
    // The copies are gathered in a block, or without the memory for one go to
    // the stream's own buffer one by one.
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kCopyBlockSize]);
    if (block) {
        Unbuffer(io.HeaderCopyFile);
    }
    BlockWriter copies(io, io.HeaderCopyFile, kHeaderCopyFileName, block.get(),
                       block ? kCopyBlockSize : 0);
    RecordAhead ahead(layout.Catalog, 8);
    for (const FileNode* node = layout.Catalog; node != nullptr; node = node->Next) {
        if (const FileNode* next = ahead.Next()) {
            PrefetchHeader(*next);
        }
        WriteHeaderCopy(*node, copies);
    }
    // Bytes may still sit in the block, which is freed on return, so they have to reach the stream
    // now.
    copies.Flush();
}

void WriteHeaderBlob(LayoutState& layout) {
    BuildIO& io = layout.Io;
    PackageHeader& header = layout.Header;
    const uint32_t blobSize = static_cast<uint32_t>(layout.Plan.BlobSize);
    if (blobSize > 0) {
        // TablesEnd counts the blob as well, so the blob starts its own size before it: TablesEnd
        // 1000 and blobSize 300 give offset 700, right behind the packet table.
        header.HeaderBlobOffset = static_cast<uint32_t>(layout.Plan.TablesEnd) - blobSize;
        header.HeaderBlobSize = blobSize;
        // The write stream is closed first so that its buffered bytes are in the file before it is
        // opened for reading.
        io.CloseWritten(io.HeaderCopyFile, kHeaderCopyFileName);
        io.HeaderCopyFile = plat::OpenStream(kHeaderCopyFileName, "rb");
        if (io.HeaderCopyFile == nullptr) {
            io.FailNullPointer("ERROR - reopening header info file", OLVEX_HERE);
        }
        const size_t blockSize = blobSize < kCopyBlockSize ? blobSize : kCopyBlockSize;
        std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[blockSize]);
        if (!block) {
            io.FailNullPointer("ERROR - header info buffer.", OLVEX_HERE);
        }
        for (uint32_t done = 0; done < blobSize;) {
            const uint32_t rest = blobSize - done;
            const size_t count = rest < blockSize ? rest : blockSize;
            io.ReadExact(io.HeaderCopyFile, block.get(), count, kHeaderCopyFileName);
            io.WriteExact(io.PackageFile, block.get(), count, io.PackagePath);
            done += static_cast<uint32_t>(count);
        }
        plat::CloseStream(io.HeaderCopyFile);
        io.HeaderCopyFile = nullptr;
    } else {
        header.HeaderBlobOffset = 0;
        header.HeaderBlobSize = 0;
        io.CloseWritten(io.HeaderCopyFile, kHeaderCopyFileName);
    }
    // Both branches have closed the stream by this point.
    io.RemoveMade(BuildIO::kHeaderCopy);
}
