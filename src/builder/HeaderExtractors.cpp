// The builder's header extractors: the catalog's copies by a tool path, with
// a read error ending the build as it would in staging.
#include "builder/PackageBuilder.h"

#include "catalog/HeaderExtract.h"
#include "console/ConsolePrint.h"
#include "platform/CodePage.h"

namespace {

uint8_t* EndAtReadError(uint8_t* copy, bool readFailed, BuildIO& io, const char* path) {
    if (readFailed) {
        ConsolePrint(1, OLVEX_HERE, "Error reading %s.", plat::ShownName(path).Text());
        io.Fail(kStatusReadError);
    }
    return copy;
}

} // namespace

uint8_t* PackageBuilder::GetSoundHeader(const char* path, int32_t* size) {
    bool readFailed;
    uint8_t* copy = PathSoundHeader(path, size, &readFailed);
    return EndAtReadError(copy, readFailed, Io, path);
}

uint8_t* PackageBuilder::GetSpriteHeader(const char* path, int32_t* size) {
    bool readFailed;
    uint8_t* copy = PathSpriteHeader(path, size, &readFailed);
    return EndAtReadError(copy, readFailed, Io, path);
}

uint8_t* PackageBuilder::GetMovieHeader(const char* path, int32_t* size) {
    return MovieHeader(path, size);
}
