// Storing the seal and the checksum in a written package.
#pragma once

#include "builder/BuildIO.h"
#include "catalog/PackageFormat.h"
#include "seal/PackageSeal.h"

#include <cstdint>

// The XOR of the package's words from offset From to its end, when the
// writer computed it from the bytes it wrote; From is a multiple of 4 and
// lies past the fields that the seal changes. By default nothing is known
// and the whole package is read back.
struct KnownTail {
    uint64_t From = UINT64_MAX;
    uint32_t Xor = 0;
};

// Stores the seal, the package's length and then the checksum that makes the
// XOR of all its words 0, in the closed new package (kPackageTempFileName)
// and in header; failures name the package by io.PackagePath.
// The words before tail.From are read back from the file. Only offsets 4..7
// and 16..35 of the file change. Every failure ends the process through io.
void StoreSeal(BuildIO& io, PackageHeader& header, const SealWords& seal, uint32_t packageLength,
               const KnownTail& tail = {});
