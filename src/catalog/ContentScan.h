// The content scan: walks a folder search pattern and catalogues every file
// of a packed type (PackageBuilder::GetPatchedFileInfo); which files and names
// are packed is decided by catalog/ContentRules.h.
#pragma once
