// Game folders made from a seed, for the property test that packs, checks
// and verifies them: a campaign's settings file (now and then missing), its
// maps, sounds, voices and cinematics in folders a few levels deep, with
// files the packer takes, passes over or does not know, beside the odd
// shapes that folders take on disk: case twins, paths at the length limit,
// empty folders and links of every kind. The same seed gives the same tree
// on every machine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qdxtest {

struct TreeEntry {
    enum class Kind { Folder, File, Link };
    Kind What = Kind::File;
    std::string Path;   // below the tree's root, '/' between folders
    std::string Bytes;  // a file's content
    std::string Target; // a link's target, as the link holds it
};

// What a tree may hold beyond files, folders and links to them.
struct TreeKinds {
    bool LoopLinks = true;   // links to "." or "..", which lead back up
    bool RootLinks = true;   // links to "/"
    bool BrokenLinks = true; // links that lead nowhere
    bool CaseTwins = true;   // names in one folder that differ only in letter case
    bool HostNames = true;   // names with letters beyond ASCII, or bytes that are not UTF-8
};

struct CampaignTree {
    uint64_t Seed = 0;
    std::string Name;               // the campaign's name, words joined by single spaces
    std::string Game = "game";      // the game folder, below the root
    std::vector<TreeEntry> Entries; // in the order in which they are made
    // What the tree was given on purpose ("case twin", "loop link", ...).
    std::vector<std::string> Traits;

    // Makes the tree below root: the game folder, and beside it the folder
    // "outside" that links may lead to.
    void Write(const std::filesystem::path& root) const;
    // One line per entry, sorted by path: "d PATH", "f PATH (N bytes ...)",
    // "l PATH -> TARGET"; bytes outside printable ASCII as \xNN.
    std::string Listing() const;
};

CampaignTree MakeCampaignTree(uint64_t seed, const TreeKinds& kinds);

} // namespace qdxtest
