/*
 * Gathers the signature and the value from bits scattered over the three seal words; 37 shares no
 * factor with 96, so the 64 positions used never collide.
 */
#include "qdx/reader/SealCheck.h"

namespace qdx {

namespace {

uint32_t BitAt(const uint32_t seal[3], int position) {
    return (seal[position / 32] >> (position % 32)) & 1u;
}

} // namespace

uint32_t SealSignatureOf(const uint32_t seal[3]) {
    uint32_t value = 0;
    for (int i = 0; i < 32; ++i) {
        value |= BitAt(seal, SignaturePosition(i)) << i;
    }
    return value;
}

uint32_t SealValueOf(const uint32_t seal[3], uint32_t width) {
    uint32_t value = 0;
    for (uint32_t i = 0; i <= width && i < 32; ++i) {
        value |= BitAt(seal, ValuePosition(static_cast<int>(i))) << i;
    }
    return value;
}

bool SealWidthHolds(const uint32_t seal[3], uint32_t width) {
    // Checked first, since shifting a 32-bit number by 32 or more is undefined.
    if (width > 31) {
        return false;
    }
    return width == 0 || ((SealValueOf(seal, width) >> width) & 1u) != 0;
}

} // namespace qdx
