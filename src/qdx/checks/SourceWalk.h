// The files that the packer takes from a game folder for a campaign, found
// as it finds them: the settings file Data\CampaignData\<name>.ini, the maps
// directly in Maps\<name> (*.qdm), and every file below Audio\<name>,
// Voice\<name> and Cinematics\<name>, each of a packed type. Letter case is
// ignored and either separator works, as the platform's folder search does.
#pragma once

#include <string>
#include <vector>

namespace qdx {

struct SourceFile {
    std::string Relative; // the path below the game folder, '\' between folders
    std::string Key;      // MatchKey(Relative): the packed name it becomes
};

// The game folder's path joined with a path below it.
std::string InGameFolder(const std::string& game, const std::string& relative);

// In the platform's folder order, root after root. *complete becomes false
// when a folder on the way could not be read (or its search not allocated),
// so that the list may lack files.
std::vector<SourceFile> WalkCampaignSources(const std::string& game, const std::string& campaign,
                                            bool* complete);

} // namespace qdx
