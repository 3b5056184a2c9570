// What a campaign package takes from a game folder, and which names it can
// hold: the campaign's folders, the packed and the ignored extensions, and
// the limits on names. The packer's scan and the companion's checks both
// decide by these, so that the two never disagree.
#pragma once

#include "platform/Files.h"

#include <string>
#include <vector>

// The campaign's settings file, which must exist, as a search pattern with
// "%s" for the campaign's name.
constexpr const char* kSettingsPattern = "Data\\CampaignData\\%s.ini";
// The four content roots in the order in which they are scanned, as search
// patterns with "%s" for the campaign's name. Maps are taken only directly
// in their folder; the other roots are walked down to every level.
constexpr int kContentRootCount = 4;
extern const char* const ContentRootPatterns[kContentRootCount];
// One of the patterns above with the campaign's name in place of "%s".
std::string CampaignPattern(const char* pattern, const std::string& name);

// Whether a build would pack a file at this path, its components from the
// top ("." and ".." resolved): for some campaign, in a game folder that
// holds the path, the file is the settings file or lies in a content root
// where that root's pattern takes it, and has a packed extension. Names
// match as the folder search matches them, ignoring ASCII letter case.
bool PackedForSomeCampaign(const std::vector<std::string>& path);

// Relative names of this length (in code-page bytes) or longer cannot be
// packed.
constexpr int kMaxNameChars = 80;

// Extensions, with their leading dots, of the files that are packed and of
// those skipped without a note. Both lists end with a null entry.
extern const char* const PackedExtensions[];
extern const char* const IgnoredExtensions[];

// Points at the last '.' of path when the text from there to the end equals
// ext ignoring ASCII letter case; else null (also for a null argument or a
// path without a dot). The last dot may lie in a folder name.
const char* MatchExtension(const char* path, const char* ext);
// Whether path ends in one of the extensions of a null-ended table.
bool MatchesAnyExtension(const char* path, const char* const* table);

// A name that Windows cannot hold (a character it does not allow, a device
// name, a dot or space at its end) cannot be packed: the game could never
// open it.
using plat::FaultOfName;

// Whether a campaign name names one settings file and one folder in each
// content root, as a name of the game folder: not "." or "..", no '\\' or
// '/', and no device name of Windows (plat::IsDeviceName).
bool CampaignNameUsable(const char* name);

// The pattern that a scan call searches: a trailing backslash is dropped,
// and "\*.*" is appended unless the pattern already names an extension of
// three characters or holds "*.*".
std::string NormalizeSearchPattern(const char* pattern);
