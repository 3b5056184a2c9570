/*
 * Splits a header copy into stored bytes and fill for the caller's BlockWriter, which it leaves
 * unflushed.
 */
#include "builder/HeaderCopy.h"

void WriteHeaderCopy(const FileNode& node, BlockWriter& out) {
    if (node.Header == nullptr || node.HeaderLen <= 0) {
        return;
    }
    // Clamped to 0..HeaderLen so that held cannot wrap: HeaderLen 100 with HeaderZeros 130 gives
    // 100 zeros and held 0.
    const int32_t zeros = node.HeaderZeros < 0                ? 0
                          : node.HeaderZeros > node.HeaderLen ? node.HeaderLen
                                                              : node.HeaderZeros;
    const size_t held = static_cast<size_t>(node.HeaderLen - zeros);
    if (held > 0) {
        out.Put(node.Header, held);
    }
    if (zeros > 0) {
        out.PutFill(static_cast<size_t>(zeros));
    }
}
