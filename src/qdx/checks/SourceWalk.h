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
    // The packed name it becomes, compared as names in packages are (see
    // MatchKey): the path in the code page's bytes, converted as the packer
    // converts it, a name that is not UTF-8 byte for byte.
    std::string Key;
    bool Encodable; // the code page holds every character of the path
    bool Special;   // a named pipe, socket or device: never opened
};

// The game folder's path joined with a path below it.
std::string InGameFolder(const std::string& game, const std::string& relative);

// In the platform's folder order, root after root. *complete becomes false
// when a folder on the way could not be read (or its search not allocated),
// so that the list may lack files.
std::vector<SourceFile> WalkCampaignSources(const std::string& game, const std::string& campaign,
                                            bool* complete);

} // namespace qdx
