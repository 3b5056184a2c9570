// The header blob: the files' header copies, back to back in catalog order.
// They pass through the header-copy file on their way into the package.
#include "builder/LayoutWriter.h"
#include "catalog/HeaderCopy.h"

#include "frontend/ConsolePrint.h"
#include "platform/Platform.h"

#include <memory>
#include <new>

void OpenHeaderCopies(LayoutState& layout) {
    BuildIO& io = layout.Io;
    io.HeaderCopyFile = plat::OpenStream(kHeaderCopyFileName, "wb");
    if (io.HeaderCopyFile == nullptr) {
        io.FailNullPointer("ERROR - creating header info file", OLVEX_HERE);
    }
}

void WriteHeaderCopies(LayoutState& layout) {
    BuildIO& io = layout.Io;
    for (const FileNode* node = layout.Catalog; node != nullptr; node = node->Next) {
        WriteHeaderCopy(io, *node, io.HeaderCopyFile, kHeaderCopyFileName);
    }
}

void WriteHeaderBlob(LayoutState& layout) {
    BuildIO& io = layout.Io;
    PackageHeader& header = layout.Header;
    const uint32_t blobSize = static_cast<uint32_t>(layout.Plan.BlobSize);
    if (blobSize > 0) {
        header.HeaderBlobOffset = static_cast<uint32_t>(layout.Plan.TablesEnd) - blobSize;
        header.HeaderBlobSize = blobSize;
        io.CloseWritten(io.HeaderCopyFile, kHeaderCopyFileName);
        io.HeaderCopyFile = plat::OpenStream(kHeaderCopyFileName, "rb");
        if (io.HeaderCopyFile == nullptr) {
            io.FailNullPointer("ERROR - reopening header info file", OLVEX_HERE);
        }
        std::unique_ptr<uint8_t[]> blob(new (std::nothrow) uint8_t[blobSize]);
        if (!blob) {
            io.FailNullPointer("ERROR - header info buffer.", OLVEX_HERE);
        }
        io.ReadExact(io.HeaderCopyFile, blob.get(), blobSize, kHeaderCopyFileName);
        io.WriteExact(io.PackageFile, blob.get(), blobSize, io.PackagePath);
        std::fclose(io.HeaderCopyFile);
        io.HeaderCopyFile = nullptr;
    } else {
        header.HeaderBlobOffset = 0;
        header.HeaderBlobSize = 0;
        io.CloseWritten(io.HeaderCopyFile, kHeaderCopyFileName);
    }
    plat::RemoveFile(kHeaderCopyFileName);
}
