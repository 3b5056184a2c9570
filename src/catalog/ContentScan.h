// The content scan: walks a folder search pattern and catalogues every file
// of a packed type (PackageBuilder::GetPatchedFileInfo).
#pragma once

#include <string>

// Extensions, with their leading dots, of the files that are packed and of
// those skipped without a note. Both lists end with a null entry.
extern const char* const PackedExtensions[];
extern const char* const IgnoredExtensions[];

// Points at the last '.' of path when the text from there to the end equals
// ext ignoring ASCII letter case; else null (also for a null argument or a
// path without a dot). The last dot may lie in a folder name.
const char* MatchExtension(const char* path, const char* ext);

// The pattern that a scan call searches: a trailing backslash is dropped,
// and "\*.*" is appended unless the pattern already names an extension of
// three characters or holds "*.*".
std::string NormalizeSearchPattern(const char* pattern);
