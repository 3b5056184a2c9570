// Placeholder until the header extractors land.
#include "builder/PackageBuilder.h"

uint8_t* PackageBuilder::GetSoundHeader(const char*, int32_t*) {
    return nullptr;
}
uint8_t* PackageBuilder::GetSpriteHeader(const char*, int32_t*) {
    return nullptr;
}
uint8_t* PackageBuilder::GetMovieHeader(const char*, int32_t* size) {
    *size = 0;
    return nullptr;
}
