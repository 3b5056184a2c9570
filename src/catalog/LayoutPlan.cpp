#include "catalog/LayoutPlan.h"

#include "catalog/PackageFormat.h"

// The division truncates: 10 aligned to 4 gives 13 / 4 * 4 = 12. alignment must not be 0.
uint64_t AlignUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Len can be SourceLen cut to 32 bits, even negative, so the larger counts; -1 for both gives 0.
int64_t PackedLength(const FileNode& node) {
    int64_t len = node.SourceLen > node.Len ? node.SourceLen : node.Len;
    return len > 0 ? len : 0;
}

const FileNode* FirstOversizedFile(const FileNode* catalog) {
    for (const FileNode* node = catalog; node != nullptr; node = node->Next) {
        if (PackedLength(*node) >= kMaxFileLength) {
            return node;
        }
    }
    return nullptr;
}

LayoutPlan PlanLayout(const FileNode* catalog, uint32_t chunkSize, uint32_t alignment) {
    LayoutPlan plan{};
    for (const FileNode* node = catalog; node != nullptr; node = node->Next) {
        const uint64_t len = static_cast<uint64_t>(PackedLength(*node));
        const uint64_t full = len / chunkSize;
        const uint64_t rest = len % chunkSize;
        ++plan.Files;
        plan.FileBytes += len;
        plan.Chunks += full + (rest > 0 ? 1 : 0);
        plan.DataLength += full * AlignUp(chunkSize, alignment) + AlignUp(rest, alignment);
        if (node->Header != nullptr && node->HeaderLen > 0) {
            plan.BlobSize += static_cast<uint64_t>(node->HeaderLen);
        }
    }
    plan.Packets = plan.Chunks;
    plan.TablesEnd = kHeaderSize + kFileInfoSize * plan.Files + kChunkInfoSize * plan.Chunks +
                     kPacketInfoSize * plan.Packets + plan.BlobSize;
    plan.DataBase = AlignUp(plan.TablesEnd, alignment);
    plan.PackageLength = plan.DataBase + plan.DataLength;
    const uint64_t staged = plan.FileBytes + plan.DataLength;
    const uint64_t packed = plan.DataLength + plan.BlobSize + plan.PackageLength;
    plan.PeakDisk = staged > packed ? staged : packed;
    return plan;
}
