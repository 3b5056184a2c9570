// The seal field's hidden values: the fixed signature and the random value
// whose highest set bit SealWidth gives.
#pragma once

#include <cstdint>

namespace qdx {

constexpr uint32_t kSealSignature = 0x9E3D51A7;

// Positions 0..95 of the 96-bit field: bit (p mod 32) of word (p div 32).
constexpr int SignaturePosition(int bit) {
    return (37 * bit + 5) % 96;
}
constexpr int ValuePosition(int bit) {
    return (37 * (bit + 32) + 5) % 96;
}

uint32_t SealSignatureOf(const uint32_t seal[3]);
// The value's bits 0..width (width at most 31).
uint32_t SealValueOf(const uint32_t seal[3], uint32_t width);
// Whether width names the value's highest set bit (0 for a value of 0 or 1).
bool SealWidthHolds(const uint32_t seal[3], uint32_t width);

} // namespace qdx
