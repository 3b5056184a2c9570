// Placeholder until the random source lands.
#include "seal/SealRandom.h"

SealRandomState::SealRandomState() : Words{}, NextIndex{}, Cur(0), Tap(103) {}
void SealRandomSeed(int32_t) {}
uint32_t SealRandomNext() {
    return 0;
}
