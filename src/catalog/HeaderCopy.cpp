/*
 * Writes a record's header copy to a stream in two runs, held bytes before zeros, through BuildIO.
 */
#include "catalog/HeaderCopy.h"

void WriteHeaderCopy(BuildIO& io, const FileNode& node, FILE* stream, const char* name) {
    if (node.Header == nullptr || node.HeaderLen <= 0) {
        return;
    }
    // Kept within 0 to HeaderLen, so that held cannot go negative and wrap to a huge size_t.
    const int32_t zeros = node.HeaderZeros < 0                ? 0
                          : node.HeaderZeros > node.HeaderLen ? node.HeaderLen
                                                              : node.HeaderZeros;
    const size_t held = static_cast<size_t>(node.HeaderLen - zeros);
    if (held > 0) {
        io.WriteExact(stream, node.Header, held, name);
    }
    if (zeros > 0) {
        io.WriteFill(stream, static_cast<size_t>(zeros), name);
    }
}
