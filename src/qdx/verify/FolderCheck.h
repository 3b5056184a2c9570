// verify's comparison of a package with the game folder it was made from:
// every packed file byte for byte with its source, and the files that the
// packer would take from the folder today that the package lacks.
//
// The packed bytes are those that the data pass reads (Verifier::CheckData),
// so that the package is read once for its checksum and the comparison. The
// sources are opened and read ahead of the pass by workers, in the package's
// order; each file is compared, and its lines told, in that order.
#pragma once

#include "platform/FoundFiles.h"
#include "qdx/common/NameCodec.h"
#include "qdx/reader/Package.h"
#include "qdx/verify/ProblemLog.h"
#include "qdx/verify/Verifier.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qdx {

// The campaign's name as the package's settings file gives it
// (DATA\CAMPAIGNDATA\<name>.INI, on this host's text); false when the
// package holds no such file.
bool CampaignNameOf(Package& package, NameCodec& codec, std::string* name);

class FolderCheck final : public PassReader {
  public:
    // workers: how many read the sources at once (WorkersFor).
    FolderCheck(Package& package, ProblemLog& log, NameCodec& codec, unsigned workers);
    ~FolderCheck() override;
    FolderCheck(const FolderCheck&) = delete;
    FolderCheck& operator=(const FolderCheck&) = delete;

    // The name whose folders are listed: campaign, or when that is empty the
    // name that the package gives.
    void Name(const std::string& campaign);
    // Lists the game folder, which becomes the current folder as it is for
    // the packer, whose scan lists it. It touches neither the package nor
    // the log nor the code page, so that it may run on a thread of its own
    // while the package's tables are checked.
    void List(const std::string& game);
    // After List, on the thread of the other calls: tells the folder's own
    // problems; false when memory ran out.
    bool Tell();
    // After List: false when the game folder or a folder of the campaign
    // could not be read; nothing is compared then.
    bool Complete() const { return Listed; }
    // After List, when not Complete: why, as the system or the scan tells it.
    const std::string& Failure() const { return Why; }
    // The pass's bytes, compared with the sources of the files they hold.
    void Block(uint64_t offset, const uint8_t* bytes, uint32_t count) override;
    // After the pass: the files it did not reach compared (their packed bytes
    // read on their own), then the files that the package lacks.
    void Finish();

  private:
    class KeyIndex;
    class Listing;
    struct SourceList;
    struct SourceFile;
    struct Compared;
    struct Run;
    // A problem of the folder, told once the tables' problems are told.
    struct Told {
        std::string Name; // a file as shown, or a packed name's key (NameIsKey)
        bool NameIsKey;
        std::string Text;
    };

    void ListFolder(const std::string& game);

    // The next entries looked up and handed to the workers, as far as the
    // ring and its budget allow.
    void Plan();
    void PlanEntry(Compared& c, const FileEntry& entry, uint32_t index, size_t source);
    // Waits for the worker of the oldest file handed out.
    Compared& Oldest();
    // Tells the lines that come before the oldest file's bytes are compared;
    // false when there is nothing to compare (the file is closed).
    bool StartOldest(Compared& c);
    // Tells what the oldest file's comparison found, and frees its place.
    void Close(Compared& c);
    // Compares the oldest file's bytes that lie in the block; false when the
    // file needs bytes further on.
    bool Consume(Compared& c, uint64_t offset, const uint8_t* bytes, uint32_t count);
    // Compares the oldest file with its packed bytes read on their own.
    void CompareAlone(Compared& c);
    // Checks count packed bytes at the file's next offset against its
    // source; false when they differ or the source ends (told).
    bool Against(Compared& c, const uint8_t* packed, uint32_t count);
    // The header copy against the one the packer makes from the source.
    void CompareCopyWithSource(const FileEntry& entry, uint32_t index, const std::string& path);
    static void Open(void* context, uint64_t n, unsigned worker);

    Package& Pkg;
    ProblemLog& Log;
    NameCodec& Codec;
    const unsigned Workers;
    WindowedSource Copies; // the header blob, read in the order of the files
    std::string Campaign;
    bool Typed = false; // the name was given, not taken from the package
    bool Listed = true;
    bool NoMemory = false;
    // Why the listing is not complete: the system's reason when the game
    // folder itself could not be entered, else the folder of the campaign
    // that could not be read and the scan's words for it.
    std::string Why;
    // The folder holds none of the campaign's files: told once, in place of
    // a line for each packed file.
    bool NoneThere = false;
    std::vector<Told> Later;
    std::unique_ptr<Run> Going; // the comparison, once List has prepared it
};

} // namespace qdx
