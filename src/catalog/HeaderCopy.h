// Writing a file's header copy: the bytes that the record holds, then the
// zeros that stand for the rest of the copy (see FileNode::HeaderZeros), so
// that a copy whose tail the file does not have costs no memory.
#pragma once

#include "builder/BuildIO.h"
#include "catalog/CatalogRecords.h"

#include <cstdio>

// Writes node's header copy, HeaderLen bytes in all, to stream with the
// failure rules of BuildIO (name names the stream in messages). A record
// without a copy writes nothing.
void WriteHeaderCopy(BuildIO& io, const FileNode& node, FILE* stream, const char* name);
