// The content scan: walks a folder search pattern and catalogues every file
// of a packed type, with its length and header copy; which files and names
// are packed is decided by catalog/ContentRules.h.
#pragma once

#include "catalog/ScanSink.h"

// Catalogues the entries that searchPattern finds, depth first through its
// sub-folders, into sink. 1 when this call itself appended a record. A name,
// a file or a folder that cannot be packed ends the run through sink.
int ScanContent(const char* searchPattern, ScanSink& sink);
