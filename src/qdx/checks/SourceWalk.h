// The files that the packer takes from a game folder for a campaign, found
// as it finds them: the settings file Data\CampaignData\<name>.ini, the maps
// directly in Maps\<name> (*.qdm), and every file below Audio\<name>,
// Voice\<name> and Cinematics\<name>, each of a packed type. Letter case is
// ignored and either separator works, as the platform's folder search does.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace qdx {

struct SourceFile {
    std::string Name; // the file's name in its folder (see SourceList::RelativeOf)
    // The part of its key below its folder (see SourceList::KeyOf). Keys are
    // converted and compared piece by piece: the code page's conversion and
    // MatchKey both work a character at a time, so that a path's key is its
    // folder's key followed by its name's.
    std::string Key;
    uint32_t Folder; // its folder in SourceList::Folders
    bool Encodable;  // the code page holds every character of the path
    bool Special;    // a named pipe, socket or device: never opened
};

// A folder that the walk listed, as the folder search found it.
struct SourceFolder {
    std::string Found; // its path as the search names it, to open its files by
    std::string Part;  // its path below the game folder, '\' between folders and after
    std::string Key;   // Part's key
    bool Encodable;    // the code page holds every character of Part
};

// In blocks rather than one array: a list of many files grows without
// holding its old and new copies at once.
using SourceFiles = std::deque<SourceFile>;

struct SourceList {
    SourceFiles Files;
    std::vector<SourceFolder> Folders;
    // The path that opens a file: its folder as found, then its name, so
    // that no spelling of the path has to be looked up again.
    std::string PathOf(const SourceFile& file) const {
        return Folders[file.Folder].Found + file.Name;
    }
    // The path below the game folder, '\' between folders. The folder part
    // is held once per folder rather than with each file.
    std::string RelativeOf(const SourceFile& file) const {
        return Folders[file.Folder].Part + file.Name;
    }
    // The packed name that the file becomes, compared as names in packages
    // are (see MatchKey): the path in the code page's bytes, converted as
    // the packer converts it, a name that is not UTF-8 byte for byte.
    std::string KeyOf(const SourceFile& file) const { return Folders[file.Folder].Key + file.Key; }
    size_t KeyLength(const SourceFile& file) const {
        return Folders[file.Folder].Key.size() + file.Key.size();
    }
    // Keys compared as whole strings are, without joining their pieces:
    // below 0, 0 or above 0 as a's comes before, equals or follows b's.
    int CompareKeys(const SourceFile& a, const SourceFile& b) const;
    int CompareKey(const SourceFile& a, const std::string& key) const;
};

// The game folder's path joined with a path below it.
std::string InGameFolder(const std::string& game, const std::string& relative);

// In the platform's folder order, root after root. *complete becomes false
// when a folder on the way could not be read (or its search not allocated),
// so that the list may lack files.
SourceList WalkCampaignSources(const std::string& game, const std::string& campaign,
                               bool* complete);

} // namespace qdx
