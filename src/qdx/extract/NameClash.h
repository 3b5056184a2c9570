// Packed files that would be written to one file: names that differ only in
// ASCII letter case or in '\' against '/', which name the same file on
// Windows and in the output folder of either build. None of them is written,
// so that no file's bytes are lost under another's and the extraction never
// counts a file as written that a later one replaced.
//
// The names are given in two rounds: every selected name's match key first,
// which keeps a hash of each (a few bytes per file), then again those that
// share a hash with another, which keeps the keys and names of those alone.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qdx {

class NameClash {
  public:
    // The first round: one call per selected file, then Settle.
    void Note(const std::string& key);
    void Settle();
    // Whether the key may be one of several; the second round calls Confirm
    // for those.
    bool Suspect(const std::string& key) const;
    void Confirm(const std::string& key, const std::string& shown);
    bool Any() const { return !Shared.empty(); }

    // The other files that a file would be written over, as shown; empty
    // when there are none.
    std::vector<std::string> Others(const std::string& key, const std::string& shown) const;

  private:
    static uint64_t HashOf(const std::string& key);

    std::vector<uint64_t> Hashes; // the first round's, sorted by Settle
    std::vector<uint64_t> Shared; // hashes seen more than once
    std::unordered_map<std::string, std::vector<std::string>> Names; // the second round's
};

} // namespace qdx
