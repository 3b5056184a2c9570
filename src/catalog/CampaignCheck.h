// A campaign checked before it is packed: the packer's own scan, rules,
// name conversion, header copies, sort, limits and layout plan run over the
// current folder as a build would run them, without writing anything, and
// every problem at which the build would end is collected, each with the
// status it would end with, in the order in which the build meets them.
#pragma once

#include "catalog/ScanSink.h"

#include <cstdint>
#include <string>
#include <vector>

struct CampaignProblem {
    ProblemKind Kind;
    int Status;       // the status the packer ends with at this problem
    std::string What; // the problem, as a line ending in ':' when a path follows
    std::string Path; // the file or folder as found on disk; empty when none
    // The second file packed under the same name, as found on disk; empty
    // for every other problem.
    std::string OtherPath;
    // What to do, where it depends on what the folder holds (the settings
    // files whose names are close to the one given); empty where the kind
    // alone tells it.
    std::string Advice;
};

// Files and folders that the build passes over without a word, or with a
// note only.
struct CampaignNotes {
    std::vector<std::string> Unrecognized; // "Unrecognized resource file extension"
    uint64_t Ignored = 0;                  // .QDW and .SCC files, passed over silently
    std::vector<std::string> NotEntered;   // entries below Maps\<name> that are no .qdm file
    std::vector<std::string> EmptyRoots;   // content folders that are there and add nothing
    // Sprites packed without a header copy: "Sprite ... invalid." (or
    // "... missing HEDR chunk.", NoHeader) on the packer's console.
    struct Sprite {
        std::string Path;
        bool NoHeader;
    };
    std::vector<Sprite> WithoutCopy;
};

// What the package would be.
struct CampaignPlan {
    uint64_t Files = 0;
    uint64_t Bytes = 0; // the files' bytes
    uint64_t Chunks = 0;
    uint64_t HeaderCopies = 0;
    uint64_t HeaderBytes = 0;
    uint64_t PackageLength = 0;
    uint64_t Padding = 0; // bytes of the package that are neither records, copies nor files
    // The header, the three tables and the header copies; the data area
    // starts at DataBase, the next multiple of the alignment.
    uint64_t RecordBytes = 0;
    uint64_t DataBase = 0;
    // The disk space that the build takes at its peak beyond the sources:
    // the staging file with the layout file, or the layout file with the
    // package and the header copies.
    uint64_t PeakDisk = 0;
    bool FreeKnown = false;
    uint64_t FreeBytes = 0; // on the current folder's disk, now
};

// One file that the package would hold, in the package's order.
struct PlannedFile {
    std::string FoundPath; // as found on disk
    std::string Name;      // as the package would store it: code-page bytes
    uint64_t Length = 0;
    uint64_t HeaderLen = 0; // its header copy; 0 when none
};

struct CampaignCheckResult {
    std::vector<CampaignProblem> Problems; // empty: the build would succeed
    CampaignNotes Notes;
    CampaignPlan Plan;              // of the files that could be taken
    std::string PackageName;        // "<name>.QDX"
    std::vector<PlannedFile> Files; // the files of the plan
    uint32_t ChunkSize = 0;         // the longest packet
    uint32_t Alignment = 0;         // every packet starts at a multiple of it
};

// Checks the campaign name in the current folder. code and version, when not
// null, are checked as the command line checks them. Memory that runs out
// throws std::bad_alloc.
CampaignCheckResult CheckCampaign(const std::string& name, const char* code, const char* version);
