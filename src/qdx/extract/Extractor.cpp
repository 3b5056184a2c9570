#include "qdx/extract/Extractor.h"

#include "platform/Interrupt.h"
#include "platform/OutputFolder.h"
#include "qdx/common/ByteBlock.h"
#include "qdx/common/ExitStatus.h"
#include "qdx/common/NameCodec.h"
#include "qdx/common/TextFormat.h"
#include "qdx/reader/NameClash.h"
#include "qdx/reader/Package.h"
#include "qdx/reader/PackageName.h"
#include "qdx/reader/PackedFile.h"
#include "qdx/reader/SafeName.h"

#include <cstdio>
#include <new>
#include <string>

namespace qdx {

namespace {

using plat::OutputFolder;
using ull = unsigned long long;

constexpr uint32_t kCopyBlock = 256u << 10;

struct Wanted {
    std::string Key;
    const std::string* Given;
    bool Found;
};

// Whether an entry is selected; marks the names it matches.
bool Selected(std::vector<Wanted>& wanted, const std::string& key) {
    if (wanted.empty()) {
        return true;
    }
    bool any = false;
    for (Wanted& w : wanted) {
        if (Selects(w.Key, key)) {
            w.Found = true;
            any = true;
        }
    }
    return any;
}

struct Counts {
    uint32_t Written = 0;
    uint32_t Refused = 0;
    uint32_t Failed = 0;
};

// The first of some names, and how many more there are.
std::string OneOf(const std::vector<std::string>& names) {
    std::string one = names.front();
    if (names.size() > 1) {
        one += Format(" and %zu more", names.size() - 1);
    }
    return one;
}

// The closing line: what was written, refused and not found.
std::string Summary(const Counts& counts, const std::string& folder, uint32_t missing) {
    std::string summary = Format("%u file%s extracted to %s", counts.Written,
                                 counts.Written == 1 ? "" : "s", EscapeControls(folder).c_str());
    if (counts.Refused > 0) {
        summary += Format(", %u refused", counts.Refused);
    }
    if (counts.Failed > 0) {
        summary += Format(", %u failed", counts.Failed);
    }
    if (missing > 0) {
        summary += Format(", %u not in the package", missing);
    }
    return summary;
}

class Extraction {
  public:
    Extraction(Package& package, OutputFolder& folder, const NameClash& clash,
               const std::string& folderName, Console& io, uint8_t* block)
        : Pkg(package), Out(folder), Clash(clash), FolderName(folderName), Io(io), Block(block) {}

    Counts Done;

    // Ends the process as an interrupt request would, once the file being
    // written is removed and what was written so far has been told. Called
    // between blocks, where no file is half-moved.
    void CheckInterrupt() {
        const int request = plat::PendingInterrupt();
        if (request == 0) {
            return;
        }
        Out.Abort();
        Io.Bar->End();
        std::fprintf(Io.Out, "%s, interrupted\n", Summary(Done, FolderName, 0).c_str());
        plat::EndByInterrupt(request);
    }

    void One(const FileEntry& e, uint32_t index, const std::string& key, uint64_t firstChunk,
             bool replace) {
        const NameField field = ParseNameField(e.Name, kNameFieldSize);
        const std::string shown = ShownName(*Io.Codec, e, index);
        if (!field.Terminated) {
            Refuse(shown, "the name has no terminating zero");
            return;
        }
        std::string host;
        if (!Io.Codec->ToHost(e.Name, field.Length, &host)) {
            Refuse(shown, "the name cannot be converted to this system's text");
            return;
        }
        std::vector<std::string> parts;
        std::string refusal = RefusalOf(host, &parts);
        if (!refusal.empty()) {
            Refuse(shown, refusal);
            return;
        }
        const std::vector<std::string> others = Clash.Others(key, shown);
        if (!others.empty()) {
            const std::string with = OneOf(others);
            Refuse(shown, "it would be written to the same file as " + with +
                              " (the names differ only in letter case or in '\\' and '/')");
            return;
        }
        const std::vector<std::string> below = Clash.Below(key);
        if (!below.empty()) {
            Refuse(shown, "it is also the folder of " + OneOf(below) +
                              ", and a folder cannot hold a file and a folder of one name");
            return;
        }
        const std::vector<std::string> above = Clash.Above(key);
        if (!above.empty()) {
            Refuse(shown, "its folder " + OneOf(above) +
                              " is also a file, and a folder cannot hold a file and a folder of "
                              "one name");
            return;
        }
        PackedFile file(Pkg);
        std::string why;
        if (!file.Open(e, firstChunk, &why)) {
            Fail(shown, "it cannot be read from the package: " + why);
            return;
        }
        switch (Out.Begin(parts, replace, &why)) {
        case OutputFolder::Result::Ok:
            break;
        case OutputFolder::Result::Exists:
        case OutputFolder::Result::Link:
        case OutputFolder::Result::NotFolder:
            Refuse(shown, why);
            return;
        case OutputFolder::Result::Failed:
            Fail(shown, why);
            return;
        }
        for (;;) {
            CheckInterrupt();
            int64_t n = file.Read(Block, kCopyBlock);
            if (n < 0) {
                Out.Abort();
                Fail(shown, "the package cannot be read");
                return;
            }
            if (n == 0) {
                break;
            }
            if (!Out.Write(Block, static_cast<uint32_t>(n), &why)) {
                Out.Abort();
                Fail(shown, why);
                return;
            }
            Io.Bar->Advance(static_cast<uint64_t>(n));
        }
        switch (Out.Commit(&why)) {
        case OutputFolder::Result::Ok:
            break;
        case OutputFolder::Result::Exists:
            Refuse(shown, why);
            return;
        default:
            Fail(shown, why);
            return;
        }
        ++Done.Written;
        Line("extracted: " + shown + " (" + Io.Size(e.Len) + ")");
    }

  private:
    void Line(const std::string& text) {
        Io.Bar->Clear();
        std::fwrite(text.data(), 1, text.size(), Io.Out);
        std::fputc('\n', Io.Out);
    }
    void Refuse(const std::string& name, const std::string& why) {
        ++Done.Refused;
        Line("refused: " + name + ": " + why);
    }
    void Fail(const std::string& name, const std::string& why) {
        // Memory that ran out ends the run, as it does everywhere else; the
        // file being written is removed on the way out.
        if (OutputFolder::OutOfMemory(why)) {
            throw std::bad_alloc();
        }
        ++Done.Failed;
        Line("failed: " + name + ": " + why);
    }

    Package& Pkg;
    OutputFolder& Out;
    const NameClash& Clash;
    const std::string& FolderName;
    Console& Io;
    uint8_t* Block;
};

} // namespace

int ExtractOf(ByteSource& source, const std::string& shown, const ExtractOptions& options,
              Console& io) {
    Package package(source);
    int status = OpenPackage(package, shown, Reading::HeaderAndFileTable, io);
    if (status != kStatusOk) {
        return status;
    }
    std::vector<Wanted> wanted;
    for (const std::string& name : options.Names) {
        wanted.push_back(Wanted{MatchKey(name), &name, false});
    }
    const uint32_t count = package.Head().FileInfoCount;
    // First the selection's size, for the progress line, and the names that
    // would be written to one file.
    uint64_t total = 0;
    NameClash clash;
    for (uint32_t i = 0; i < count; ++i) {
        FileEntry e;
        if (!ReadEntry(package, i, shown, &e, io)) {
            return kStatusUnreadable;
        }
        const std::string key = ClashKey(*io.Codec, e);
        if (Selected(wanted, key)) {
            total += e.Len;
            clash.Note(key);
        }
    }
    clash.Settle();
    for (uint32_t i = 0; clash.Any() && i < count; ++i) {
        FileEntry e;
        if (!ReadEntry(package, i, shown, &e, io)) {
            return kStatusUnreadable;
        }
        const std::string key = ClashKey(*io.Codec, e);
        if (clash.Suspect(key) && Selected(wanted, key)) {
            clash.Confirm(key, ShownName(*io.Codec, e, i));
        }
    }
    OutputFolder folder;
    std::string why;
    if (!folder.Open(options.Folder, &why)) {
        io.Error(why);
        return OutputFolder::OutOfMemory(why) ? kStatusNoMemory : kStatusCannotWrite;
    }
    ByteBlock block = AllocateBlock(kCopyBlock);
    if (block == nullptr) {
        io.Error("memory ran out");
        return kStatusNoMemory;
    }
    Extraction run(package, folder, clash, options.Folder, io, block.get());
    // From here on an interrupt request removes the file being written and
    // tells what was written before the process ends.
    plat::HoldInterrupts();
    io.Bar->Begin("Extracting", total);
    uint64_t firstChunk = 0;
    bool unreadable = false;
    for (uint32_t i = 0; i < count; ++i) {
        run.CheckInterrupt();
        FileEntry e;
        if (!ReadEntry(package, i, shown, &e, io)) {
            unreadable = true;
            break;
        }
        const std::string key = ClashKey(*io.Codec, e);
        if (Selected(wanted, key)) {
            run.One(e, i, key, firstChunk, options.Replace);
        }
        firstChunk += e.ChkCnt;
    }
    run.CheckInterrupt();
    io.Bar->End();
    uint32_t missing = 0;
    for (const Wanted& w : wanted) {
        if (!w.Found && !unreadable) {
            ++missing;
            std::fprintf(io.Out, "not in the package: %s\n", EscapeControls(*w.Given).c_str());
        }
    }
    std::fprintf(io.Out, "%s\n", Summary(run.Done, options.Folder, missing).c_str());
    plat::ReleaseInterrupts();
    if (unreadable) {
        return kStatusUnreadable;
    }
    const Counts& done = run.Done;
    return done.Refused + done.Failed + missing > 0 ? kStatusProblems : kStatusOk;
}

int RunExtract(const std::string& path, const ExtractOptions& options, Console& io) {
    return WithPackageFile(path, io,
                           [&](ByteSource& s) { return ExtractOf(s, path, options, io); });
}

} // namespace qdx
