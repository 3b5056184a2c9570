// Packed files that cannot all be written under one folder: names that
// differ only in ASCII letter case or in '\' against '/', which name the
// same file on Windows and in the output folder of either build; and a name
// that is a file and also the folder of another (AUDIO\T and AUDIO\T\X.WAV),
// which no folder can hold both of. extract writes none of them, so that no
// file's bytes are lost under another's and the extraction never counts a
// file as written that a later one replaced or kept out; verify reports
// them by the same rule.
//
// The names are given in two rounds: every name's key (ClashKey) first,
// which keeps a hash of it and of each folder on its way (a few bytes per
// file), then again those that Suspect picks, which keeps the keys and
// names of those alone.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qdx {

class NameCodec;
struct FileEntry;

// The key by which names clash: the name by which it is selected
// (SelectedName), compared as the match key compares it (MatchKey).
std::string ClashKey(NameCodec& codec, const FileEntry& entry);

class NameClash {
  public:
    // The first round: one call per file, then Settle.
    void Note(const std::string& key);
    void Settle();
    // Whether the key may clash with another; the second round calls
    // Confirm for those.
    bool Suspect(const std::string& key) const;
    void Confirm(const std::string& key, const std::string& shown);
    bool Any() const { return !Shared.empty() || !Crossed.empty(); }

    // The other files that a file would be written over, as shown; empty
    // when there are none.
    std::vector<std::string> Others(const std::string& key, const std::string& shown) const;
    // The files below a file's name, which would make it a folder, as
    // shown; empty when there are none.
    std::vector<std::string> Below(const std::string& key) const;
    // The files whose names are folders on a file's way, as shown; empty
    // when there are none.
    std::vector<std::string> Above(const std::string& key) const;

  private:
    static uint64_t HashOf(const std::string& key);
    static bool In(const std::vector<uint64_t>& sorted, uint64_t hash);
    // Visits the folders on a key's way, shortest first, each with its
    // length in the key and its hash, without making a text of it.
    template <typename Visit> static void ForEachFolder(const std::string& key, Visit visit);

    std::vector<uint64_t> Files;   // the first round's, sorted by Settle
    std::vector<uint64_t> Folders; // the first round's folders, sorted by Settle
    std::vector<uint64_t> Shared;  // file hashes seen more than once
    std::vector<uint64_t> Crossed; // hashes of a file's key that a folder has too
    // The second round's: the files by key, and the files below each
    // folder whose key is also a file's.
    std::unordered_map<std::string, std::vector<std::string>> Names;
    std::unordered_map<std::string, std::vector<std::string>> Inside;
};

} // namespace qdx
