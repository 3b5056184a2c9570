// The content scan: walks a folder search pattern and catalogues every file
// of a packed type, with its length and header copy; which files and names
// are packed is decided by catalog/ContentRules.h.
#pragma once

#include "catalog/ScanSink.h"

#include <string>
#include <vector>

// Catalogues the entries that searchPattern finds, depth first through its
// sub-folders, into sink. 1 when this call itself appended a record. A name,
// a file or a folder that cannot be packed ends the run through sink.
int ScanContent(const char* searchPattern, ScanSink& sink);

// The places of the campaign in the current folder (its settings file, its
// folder in each content root) that the game folder holds in more than one
// spelling of letter case: every spelling's path as found, a place after
// another. Which of them a build takes depends on the name as it was typed.
std::vector<std::string> CampaignCaseVariants(const std::string& name);
