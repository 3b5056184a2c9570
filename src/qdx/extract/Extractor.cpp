#include "qdx/extract/Extractor.h"

#include "platform/OutputFolder.h"
#include "qdx/common/ByteBlock.h"
#include "qdx/common/ExitStatus.h"
#include "qdx/common/NameCodec.h"
#include "qdx/common/TextFormat.h"
#include "qdx/extract/SafeName.h"
#include "qdx/reader/NameSelect.h"
#include "qdx/reader/Package.h"
#include "qdx/reader/PackageName.h"
#include "qdx/reader/PackageOpen.h"
#include "qdx/reader/PackedFile.h"
#include "qdx/reader/ShownName.h"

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

class Extraction {
  public:
    Extraction(Package& package, OutputFolder& folder, Console& io, uint8_t* block)
        : Pkg(package), Out(folder), Io(io), Block(block) {}

    uint32_t Written = 0;
    uint32_t Refused = 0;
    uint32_t Failed = 0;

    void One(const FileEntry& e, uint32_t index, uint64_t firstChunk, bool replace) {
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
        ++Written;
        Line(Format("extracted: %s (%u bytes)", shown.c_str(), e.Len));
    }

  private:
    void Line(const std::string& text) {
        Io.Bar->Clear();
        std::fprintf(Io.Out, "%s\n", text.c_str());
    }
    void Refuse(const std::string& name, const std::string& why) {
        ++Refused;
        Line("refused: " + name + ": " + why);
    }
    void Fail(const std::string& name, const std::string& why) {
        ++Failed;
        Line("failed: " + name + ": " + why);
    }

    Package& Pkg;
    OutputFolder& Out;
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
    // First the selection's size, for the progress bar.
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        FileEntry e;
        if (!ReadEntry(package, i, shown, &e, io)) {
            return kStatusUnreadable;
        }
        NameField field = ParseNameField(e.Name, kNameFieldSize);
        if (Selected(wanted, MatchKey(io.Codec->Show(e.Name, field.Length)))) {
            total += e.Len;
        }
    }
    OutputFolder folder;
    std::string why;
    if (!folder.Open(options.Folder, &why)) {
        io.Error(why);
        return kStatusCannotWrite;
    }
    ByteBlock block = AllocateBlock(kCopyBlock);
    if (block == nullptr) {
        io.Error("memory ran out");
        return kStatusNoMemory;
    }
    Extraction run(package, folder, io, block.get());
    io.Bar->Start("extract", total);
    uint64_t firstChunk = 0;
    for (uint32_t i = 0; i < count; ++i) {
        FileEntry e;
        if (!package.ReadFile(i, &e)) {
            break;
        }
        NameField field = ParseNameField(e.Name, kNameFieldSize);
        if (Selected(wanted, MatchKey(io.Codec->Show(e.Name, field.Length)))) {
            run.One(e, i, firstChunk, options.Replace);
        }
        firstChunk += e.ChkCnt;
    }
    io.Bar->Finish();
    uint32_t missing = 0;
    for (const Wanted& w : wanted) {
        if (!w.Found) {
            ++missing;
            std::fprintf(io.Out, "not in the package: %s\n", w.Given->c_str());
        }
    }
    std::string summary = Format("%u file%s extracted to %s", run.Written,
                                 run.Written == 1 ? "" : "s", options.Folder.c_str());
    if (run.Refused > 0) {
        summary += Format(", %u refused", run.Refused);
    }
    if (run.Failed > 0) {
        summary += Format(", %u failed", run.Failed);
    }
    if (missing > 0) {
        summary += Format(", %u not in the package", missing);
    }
    std::fprintf(io.Out, "%s\n", summary.c_str());
    return run.Refused + run.Failed + missing > 0 ? kStatusProblems : kStatusOk;
}

} // namespace qdx
