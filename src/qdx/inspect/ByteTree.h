// A package's bytes by folder and file, as the report draws them: each
// file's own bytes (its data and its header copy) and the padding that
// rounds its packets up, summed up the folders, with the totals per kind and
// the files by size. Labels are UTF-8.
#pragma once

#include "qdx/inspect/FileKind.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qdx {

class NameCodec;

struct ByteNode {
    std::string Label; // the folder's or file's own name
    std::string Path;  // from the top, folders separated by '\'
    bool IsFile = false;
    uint64_t Data = 0;    // bytes of the files' own: data and header copies
    uint64_t Padding = 0; // fill up to the packets' alignment
    uint64_t Files = 0;
    uint64_t HeaderCopy = 0;                         // a file's: the part of Data in the blob
    std::array<uint64_t, kFileKindCount> ByKind{};   // Data + Padding per kind
    FileKind Kind = FileKind::Other;                 // a folder's: the kind of most of its bytes
    std::vector<std::unique_ptr<ByteNode>> Children; // a folder's, in the order added

    uint64_t Total() const { return Data + Padding; }
};

struct KindTotal {
    uint64_t Files = 0;
    uint64_t Data = 0;
    uint64_t Padding = 0;
};

class ByteTree {
  public:
    ByteTree();
    ByteTree(const ByteTree&) = delete;
    ByteTree& operator=(const ByteTree&) = delete;

    // A file below its folders: components holds the folders' names and
    // then the file's. headerCopy is the part of data that lies in the
    // header blob.
    void AddFile(const std::vector<std::string>& components, uint64_t data, uint64_t headerCopy,
                 uint64_t padding, FileKind kind);

    const ByteNode& Root() const { return *Top; }
    const std::array<KindTotal, kFileKindCount>& Totals() const { return ByKind; }
    // The count largest files, largest first (by their own bytes).
    std::vector<const ByteNode*> Largest(size_t count) const;

  private:
    std::unique_ptr<ByteNode> Top;
    std::unordered_map<std::string, ByteNode*> Folders; // by Path
    std::vector<const ByteNode*> FileNodes;
    std::array<KindTotal, kFileKindCount> ByKind{};
};

// The padding that the packets of a file of that length carry: each chunk of
// at most chunkSize bytes is rounded up to the alignment.
uint64_t PaddingOf(uint64_t length, uint64_t chunkSize, uint64_t alignment);

// A package name split into its folders and file name by the one rule
// (plat::NextSeparator, in the names' code page), each part as the text
// shows it, in UTF-8: the components that AddFile takes.
std::vector<std::string> ShownComponents(NameCodec& codec, const std::string& raw);

// The label under which the package's own records are drawn.
extern const char* const kRecordsLabel;

} // namespace qdx
