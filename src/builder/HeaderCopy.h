// Writing a file's header copy: the bytes that the record holds, then the
// zeros that stand for the rest of the copy (see FileNode::HeaderZeros), so
// that a copy whose tail the file does not have costs no memory.
#pragma once

#include "builder/StreamCopy.h"
#include "catalog/CatalogRecords.h"

// Writes node's header copy, HeaderLen bytes in all, through out. A record
// without a copy writes nothing.
void WriteHeaderCopy(const FileNode& node, BlockWriter& out);
