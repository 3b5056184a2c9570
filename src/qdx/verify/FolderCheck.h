// verify's comparison of a package with the game folder it was made from:
// every packed file byte for byte with its source, and the files that the
// packer would take from the folder today that the package lacks.
#pragma once

#include "console/ProgressLine.h"
#include "platform/FoundFiles.h"
#include "qdx/common/NameCodec.h"
#include "qdx/reader/Package.h"
#include "qdx/verify/ProblemLog.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qdx {

// The campaign's name as the package's settings file gives it
// (DATA\CAMPAIGNDATA\<name>.INI, on this host's text); false when the
// package holds no such file.
bool CampaignNameOf(Package& package, NameCodec& codec, std::string* name);

class FolderCheck {
  public:
    FolderCheck(Package& package, ProblemLog& log, NameCodec& codec, ProgressLine& bar)
        : Pkg(package), Log(log), Codec(codec), Bar(bar), Copies(package.Source()) {}
    ~FolderCheck();
    FolderCheck(const FolderCheck&) = delete;
    FolderCheck& operator=(const FolderCheck&) = delete;

    // campaign: the name whose folders are listed; empty to take it from
    // the package. The game folder becomes the current folder, as it is for
    // the packer, whose scan lists it. False when memory ran out.
    bool Run(const std::string& game, const std::string& campaign);
    // After Run: false when a folder of the campaign could not be read;
    // nothing was compared then.
    bool Complete() const { return Listed; }

  private:
    class KeyIndex;
    class Listing;
    struct SourceList;
    struct SourceFile;
    // One packed file against its source: the listed file source (an index
    // of list.Files), or, when source is KeyIndex::kNone, the file of its
    // own name; marks the source it matched in packed.
    void CompareEntry(const FileEntry& entry, uint32_t index, uint64_t firstChunk, bool walked,
                      const SourceList& list, size_t source, const std::vector<bool>& twins,
                      std::vector<bool>& packed, uint8_t* packedBytes, uint8_t* sourceBytes);
    // Opens the source of a packed file: the listed file when walked is
    // given, else the file at path. As plat::OpenRegularDescriptor.
    int OpenSource(const SourceList& list, const SourceFile* walked, const std::string& path,
                   bool* special, int64_t* length);
    // False when the bytes differ (each difference told).
    bool Compare(const FileEntry& entry, uint32_t index, uint64_t firstChunk,
                 const SourceList& list, const SourceFile* walked, const std::string& path,
                 uint8_t* packed, uint8_t* source);
    // The header copy against the one the packer makes from the source.
    void CompareCopyWithSource(const FileEntry& entry, uint32_t index, const std::string& path);

    Package& Pkg;
    ProblemLog& Log;
    NameCodec& Codec;
    ProgressLine& Bar;
    WindowedSource Copies; // the header blob, read in the order of the files
    bool Listed = true;
    // The listed folders held for the opens of their files (see OpenSource),
    // by their place in the walk's list; Tried tells which were tried.
    std::vector<plat::HeldFolder*> Held;
    std::vector<bool> Tried;
    size_t HeldCount = 0;
};

} // namespace qdx
