// The structural checks of verify: everything a reader of the package may
// rely on, each broken rule reported as one problem line. The tables are
// walked entry by entry and the file is read once, in blocks, for the
// checksum and the fill (and for the comparison with a game folder, which
// the pass hands its blocks to); every index and offset is checked against
// the file's size before it is followed.
#pragma once

#include "console/ProgressLine.h"
#include "qdx/common/NameCodec.h"
#include "qdx/reader/NameClash.h"
#include "qdx/reader/Package.h"
#include "qdx/reader/PackageName.h"
#include "qdx/verify/ProblemLog.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qdx {

// What the data pass hands on besides its own checks: each block of the
// package, in the order of the file, as it is read.
class PassReader {
  public:
    virtual ~PassReader() = default;
    virtual void Block(uint64_t offset, const uint8_t* bytes, uint32_t count) = 0;
};

class Verifier {
  public:
    Verifier(Package& package, ProblemLog& log, NameCodec& codec, ProgressLine& bar)
        : Pkg(package), Log(log), Codec(codec), Bar(bar), Copies(package.Source()) {}

    // The checks of the header and the tables; the package must be open.
    void CheckTables();
    // The data pass: the whole file read once in blocks, for the checksum
    // and the fill, each block also handed to reader when there is one.
    // False when memory for the read buffer ran out.
    bool CheckData(PassReader* reader);

  private:
    // A name's key as Windows compares names (letter case and separators
    // ignored, on this host's text), reduced to a fingerprint.
    struct NameMark {
        uint64_t Key;
        uint32_t Index;
    };
    std::string WindowsKey(const FileEntry& entry);
    // A name that extract would refuse, or that does not convert.
    void CheckWritable(const FileEntry& entry, const LazyShownName& name);
    // Names that Windows takes for one file, each reported with the first.
    void CheckCollisions(std::vector<NameMark>& marks);
    // Names that are files and also the folders of others, as extract
    // finds them (NameClash), once the first round has been noted.
    void CheckFolderClashes(NameClash& clash);

    void CheckHeader();
    void CheckSeal();
    void CheckFileTable();
    void CheckChunks(const FileEntry& entry, const LazyShownName& name);
    void CheckCopy(const FileEntry& entry, const std::string& raw, const LazyShownName& name,
                   bool chunksInOrder, uint64_t* blobAt);
    void CheckPackets();

    Package& Pkg;
    ProblemLog& Log;
    NameCodec& Codec;
    ProgressLine& Bar;
    WindowedSource Copies; // the header blob, read in the order of the files
};

} // namespace qdx
