// The case-insensitive 32-bit hash of a packed file's relative name. The
// catalog is ordered by it and the package's file table carries it.
#pragma once

#include <cstdint>

// Hashes a zero-terminated name; a null or empty name gives 0. ASCII letters
// hash as their upper-case forms and ':' as '/'; every other byte as it is.
uint32_t NameHash(const char* name);
