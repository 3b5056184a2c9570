#include "qdx/extract/Extractor.h"

#include "platform/Interrupt.h"
#include "platform/OutputFolder.h"
#include "qdx/common/ByteBlock.h"
#include "qdx/common/ExitStatus.h"
#include "qdx/common/JsonWriter.h"
#include "qdx/common/NameCodec.h"
#include "qdx/common/TextFormat.h"
#include "qdx/common/Workers.h"
#include "qdx/reader/NameClash.h"
#include "qdx/reader/Package.h"
#include "qdx/reader/PackageName.h"
#include "qdx/reader/PackedFile.h"
#include "qdx/reader/SafeName.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <new>
#include <string>

namespace qdx {

namespace {

using plat::OutputFolder;
using ull = unsigned long long;

constexpr uint32_t kCopyBlock = 256u << 10;

// One name from the command line. Given points into the caller's options, which must outlive it,
// and keeps the spelling for the "not in the package" line; Key is what entries are compared with.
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
    // The loop does not stop at the first match: two given names can select the same entry, and
    // both must be marked, or the second would be reported as missing.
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
    uint32_t Kept = 0;
    uint64_t BytesWritten = 0;
};

// The first of some names, and how many more there are.
std::string OneOf(const std::vector<std::string>& names) {
    std::string one = names.front();
    if (names.size() > 1) {
        one += Format(" and %s more", GroupDigits(names.size() - 1).c_str());
    }
    return one;
}

// The closing line: what was written, refused and not found.
std::string Summary(const Counts& counts, const std::string& folder, uint32_t missing) {
    std::string summary = Format("%s file%s extracted to %s", GroupDigits(counts.Written).c_str(),
                                 counts.Written == 1 ? "" : "s", EscapeControls(folder).c_str());
    if (counts.Refused > 0) {
        summary += Format(", %s refused", GroupDigits(counts.Refused).c_str());
    }
    if (counts.Failed > 0) {
        summary += Format(", %s failed", GroupDigits(counts.Failed).c_str());
    }
    if (counts.Kept > 0) {
        summary += Format(", %s kept", GroupDigits(counts.Kept).c_str());
    }
    if (missing > 0) {
        summary += Format(", %s not in the package", GroupDigits(missing).c_str());
    }
    return summary;
}

// One selected file, from its planning to its line: the planner decides
// everything that can be decided in the package's order (its name, the
// folders on its way, what stands in its place), a worker writes it, and its
// line is told in the package's order.
struct Planned {
    enum class Outcome : uint8_t { Written, Refused, Failed, Kept, Stopped, NoMemory };

    std::string Shown;
    std::array<uint8_t, kNameFieldSize> Raw; // the name field, kept for the document alone
    size_t RawLength = 0;
    uint32_t Len = 0;
    bool ToWrite = false; // begun in the output folder, for a worker to write
    std::vector<PackedStretch> Bytes;
    // A small file's bytes, read by the planner through the package's read
    // window, so that many small files cost one read of the package.
    std::vector<uint8_t> Small;
    bool Read = false;
    OutputFolder::File File;
    Outcome Result = Outcome::Written;
    std::string Why;
};

class Extraction {
  public:
    Extraction(Package& package, OutputFolder& folder, const NameClash& clash,
               const ExtractOptions& options, Console& io, JsonWriter* json, unsigned workers)
        : Pkg(package), Out(folder), Clash(clash), FolderName(options.Folder), Keep(options.Keep),
          Io(io), Json(json), Ring(workers * kRingPerWorker),
          Pool(workers, Ring.size(), &Extraction::Work, this) {
        for (unsigned k = 0; k < Pool.Workers(); ++k) {
            Blocks.push_back(AllocateBlock(kCopyBlock));
            if (Blocks.back() == nullptr) {
                throw std::bad_alloc();
            }
        }
    }

    Counts Done;

    // Ends the process as an interrupt request would, once the files being
    // written are removed and what was written so far has been told: the
    // workers stop, each between two blocks, and the files that they
    // completed are told in order.
    void CheckInterrupt() {
        const int request = plat::PendingInterrupt();
        if (request == 0) {
            return;
        }
        Pool.Stop();
        for (; Told < Posted; ++Told) {
            Planned& p = Ring[Told % Ring.size()];
            if (Pool.Done(Told) && p.Result != Planned::Outcome::Stopped &&
                p.Result != Planned::Outcome::NoMemory) {
                Tell(p);
            }
            Out.Abort(p.File);
        }
        Io.Bar->End();
        // A document is left cut short, as when memory runs out midway.
        if (Json == nullptr) {
            std::fprintf(Io.Out, "%s, interrupted\n", Summary(Done, FolderName, 0).c_str());
        }
        plat::EndByInterrupt(request);
    }

    // Plans one selected file and hands it to the workers.
    void One(const FileEntry& e, uint32_t index, const std::string& key, uint64_t firstChunk,
             bool replace) {
        // Its place in the ring, once the file that held it has been told.
        while (Posted - Told >= Ring.size()) {
            TellDone(true);
        }
        Planned& p = Ring[Posted % Ring.size()];
        p.ToWrite = false;
        p.Read = false;
        p.Result = Planned::Outcome::Written;
        p.Bytes.clear();
        p.Why.clear();
        p.Len = e.Len;
        p.Shown = ShownName(*Io.Codec, e, index);
        if (Json != nullptr) {
            std::copy(std::begin(e.Name), std::end(e.Name), p.Raw.begin());
            p.RawLength = ParseNameField(e.Name, kNameFieldSize).Length;
        }
        Plan(p, e, key, firstChunk, replace);
        Pool.Post();
        ++Posted;
        TellDone(false);
    }

    // Waits for every file handed out and tells each, then stops the
    // workers.
    void Finish() {
        while (Told < Posted) {
            TellDone(true);
        }
        Pool.Stop();
    }

  private:
    // Files planned ahead of the one being told, for each worker; and the
    // files that the planner reads itself.
    static constexpr size_t kRingPerWorker = 32;
    static constexpr uint32_t kSmall = 16384;
    static constexpr uint32_t kWaitMilliseconds = 50;

    void Plan(Planned& p, const FileEntry& e, const std::string& key, uint64_t firstChunk,
              bool replace) {
        const NameField field = ParseNameField(e.Name, kNameFieldSize);
        if (!field.Terminated) {
            Decide(p, Planned::Outcome::Refused, "the name has no terminating zero");
            return;
        }
        std::string host;
        if (!Io.Codec->ToHost(e.Name, field.Length, &host)) {
            Decide(p, Planned::Outcome::Refused,
                   "the name cannot be converted to this system's text");
            return;
        }
        std::vector<std::string> parts;
        std::string refusal = RefusalOf(host, &parts);
        if (!refusal.empty()) {
            Decide(p, Planned::Outcome::Refused, refusal);
            return;
        }
        const std::vector<std::string> others = Clash.Others(key, p.Shown);
        if (!others.empty()) {
            Decide(p, Planned::Outcome::Refused,
                   "it would be written to the same file as " + OneOf(others) +
                       " (the names differ only in letter case or in '\\' and '/')");
            return;
        }
        const std::vector<std::string> below = Clash.Below(key);
        if (!below.empty()) {
            Decide(p, Planned::Outcome::Refused,
                   "it is also the folder of " + OneOf(below) +
                       ", and a folder cannot hold a file and a folder of one name");
            return;
        }
        const std::vector<std::string> above = Clash.Above(key);
        if (!above.empty()) {
            Decide(p, Planned::Outcome::Refused,
                   "its folder " + OneOf(above) +
                       " is also a file, and a folder cannot hold a file and a folder of one name");
            return;
        }
        PackedFile file(Pkg);
        std::string why;
        if (!file.Open(e, firstChunk, &why, &p.Bytes)) {
            Decide(p, Planned::Outcome::Failed, "it cannot be read from the package: " + why);
            return;
        }
        if (e.Len <= kSmall && p.Bytes.size() == 1) {
            p.Small.resize(e.Len);
            if (!Pkg.ReadData(p.Bytes[0].Offset, p.Small.data(), e.Len)) {
                Decide(p, Planned::Outcome::Failed, "the package cannot be read");
                return;
            }
            p.Read = true;
        }
        OutputFolder::Result begun;
        // A name that a file still being written holds is decided once the
        // files handed out have ended, as they would have one by one.
        while ((begun = Out.Begin(parts, replace, &p.File, &why)) == OutputFolder::Result::Busy) {
            if (Told == Posted) {
                break; // nothing is being written: cannot happen
            }
            while (Told < Posted) {
                TellDone(true);
            }
        }
        switch (begun) {
        case OutputFolder::Result::Ok:
            p.ToWrite = true;
            return;
        case OutputFolder::Result::Exists:
            Decide(p, KeptOr(Planned::Outcome::Refused, why), why);
            return;
        case OutputFolder::Result::Link:
        case OutputFolder::Result::NotFolder:
            Decide(p, Planned::Outcome::Refused, why);
            return;
        case OutputFolder::Result::Busy:
        case OutputFolder::Result::Failed:
            Decide(p, Planned::Outcome::Failed, why);
            return;
        }
    }

    // A file that stood there before the run is kept with --keep; one that
    // this run wrote is refused all the same.
    Planned::Outcome KeptOr(Planned::Outcome otherwise, const std::string& why) const {
        return Keep && OutputFolder::ExistedBefore(why) ? Planned::Outcome::Kept : otherwise;
    }

    // A failure for lack of memory ends the run, as it does everywhere else;
    // the planner tells it when the file's turn comes.
    static void Decide(Planned& p, Planned::Outcome outcome, const std::string& why) {
        p.Result = outcome == Planned::Outcome::Failed && OutputFolder::OutOfMemory(why)
                       ? Planned::Outcome::NoMemory
                       : outcome;
        // The folder's words for a file that exists advise --force, which
        // a kept file does not need.
        p.Why = outcome == Planned::Outcome::Kept ? "a file of that name exists (--keep keeps it)"
                                                  : why;
    }

    static void Work(void* context, uint64_t n, unsigned worker) {
        auto* run = static_cast<Extraction*>(context);
        run->Write(run->Ring[n % run->Ring.size()], run->Blocks[worker].get());
    }

    // Writes a planned file; on a worker, or on the planner's thread when
    // there are no workers.
    void Write(Planned& p, uint8_t* block) {
        if (!p.ToWrite) {
            return;
        }
        try {
            std::string why;
            if (Stopped(p)) {
                return;
            }
            if (p.Read) {
                if (!Out.Write(p.File, p.Small.data(), p.Len, &why)) {
                    Out.Abort(p.File);
                    Decide(p, Planned::Outcome::Failed, why);
                    return;
                }
                Moved(p.Len);
            } else if (!Copy(p, block)) {
                return;
            }
            switch (Out.Commit(p.File, &why)) {
            case OutputFolder::Result::Ok:
                p.Result = Planned::Outcome::Written;
                break;
            case OutputFolder::Result::Exists:
                Decide(p, KeptOr(Planned::Outcome::Refused, why), why);
                break;
            default:
                Decide(p, Planned::Outcome::Failed, why);
                break;
            }
        } catch (const std::bad_alloc&) {
            Out.Abort(p.File);
            p.Result = Planned::Outcome::NoMemory;
        }
    }

    // Gives the file up when the run is to end: an interrupt request, or the
    // workers stopping.
    bool Stopped(Planned& p) {
        if (plat::PendingInterrupt() == 0 && !Pool.Stopping()) {
            return false;
        }
        Out.Abort(p.File);
        p.Result = Planned::Outcome::Stopped;
        return true;
    }

    // Copies a file's bytes from the package in blocks; false when the file
    // has ended (told in p).
    bool Copy(Planned& p, uint8_t* block) {
        std::string why;
        bool first = true; // Write has just looked
        for (const PackedStretch& stretch : p.Bytes) {
            for (uint32_t at = 0; at < stretch.Length;) {
                if (!first && Stopped(p)) {
                    return false;
                }
                first = false;
                const uint32_t n =
                    stretch.Length - at < kCopyBlock ? stretch.Length - at : kCopyBlock;
                if (!Pkg.Source().ReadAt(stretch.Offset + at, block, n)) {
                    Out.Abort(p.File);
                    Decide(p, Planned::Outcome::Failed, "the package cannot be read");
                    return false;
                }
                if (!Out.Write(p.File, block, n, &why)) {
                    Out.Abort(p.File);
                    Decide(p, Planned::Outcome::Failed, why);
                    return false;
                }
                Moved(n);
                at += n;
            }
        }
        return true;
    }

    // Bytes written: on the progress line at once without workers, else
    // when the planner next looks.
    void Moved(uint32_t n) {
        if (Pool.Threaded()) {
            MovedBytes.fetch_add(n, std::memory_order_relaxed);
        } else {
            Io.Bar->Advance(n);
        }
    }

    void ShowProgress() {
        const uint64_t moved = MovedBytes.load(std::memory_order_relaxed);
        if (moved > Shown) {
            Io.Bar->Advance(moved - Shown);
            Shown = moved;
        }
    }

    // Tells the files done in order; with wait, waits for the next one
    // first, keeping the progress line drawn and acting on an interrupt.
    void TellDone(bool wait) {
        while (Told < Posted) {
            if (!Pool.Done(Told)) {
                if (!wait) {
                    break;
                }
                Pool.WaitFor(Told, kWaitMilliseconds);
                ShowProgress();
                CheckInterrupt();
                continue;
            }
            Planned& p = Ring[Told % Ring.size()];
            if (p.Result == Planned::Outcome::Stopped) {
                CheckInterrupt(); // the request that stopped it ends the run
            }
            if (p.Result == Planned::Outcome::NoMemory) {
                // As memory running out anywhere else: the run ends, once
                // the workers have given up their files.
                Pool.Stop();
                throw std::bad_alloc();
            }
            Tell(p);
            ++Told;
            wait = false;
        }
        ShowProgress();
    }

    void Tell(const Planned& p) {
        switch (p.Result) {
        case Planned::Outcome::Written:
            ++Done.Written;
            Done.BytesWritten += p.Len;
            Report(p, "written", "extracted: " + p.Shown + " (" + Io.Size(p.Len) + ")");
            break;
        case Planned::Outcome::Refused:
            ++Done.Refused;
            Report(p, "refused", "refused: " + p.Shown + ": " + p.Why);
            break;
        case Planned::Outcome::Failed:
            ++Done.Failed;
            Report(p, "failed", "failed: " + p.Shown + ": " + p.Why);
            break;
        case Planned::Outcome::Kept:
            ++Done.Kept; // no line: only the closing line counts them
            Report(p, "kept", std::string());
            break;
        case Planned::Outcome::Stopped:
        case Planned::Outcome::NoMemory:
            break;
        }
    }

    // A file told: its line (none when line is empty), or its object in the
    // document.
    void Report(const Planned& p, const char* outcome, const std::string& line) {
        if (Json == nullptr) {
            if (!line.empty()) {
                Line(line);
            }
            return;
        }
        Io.Bar->Clear();
        Json->BeginObject();
        Json->Name("name", *Io.Codec, p.Raw.data(), p.RawLength);
        Json->String("outcome", outcome);
        Json->Number("length", p.Len);
        if (p.Why.empty()) {
            Json->Null("reason");
        } else {
            Json->Text("reason", p.Why);
        }
        Json->EndObject();
    }

    void Line(const std::string& text) {
        Io.Bar->Clear();
        std::fwrite(text.data(), 1, text.size(), Io.Out);
        std::fputc('\n', Io.Out);
    }

    Package& Pkg;
    OutputFolder& Out;
    const NameClash& Clash;
    const std::string& FolderName;
    const bool Keep;
    Console& Io;
    JsonWriter* Json; // null: the text's lines
    std::vector<Planned> Ring;
    std::vector<ByteBlock> Blocks; // one for each worker
    std::atomic<uint64_t> MovedBytes{0};
    uint64_t Shown = 0;  // of MovedBytes, on the progress line
    uint64_t Posted = 0; // files handed to the workers
    uint64_t Told = 0;   // of those, told in order
    // Last, so that the workers stop before anything they use goes.
    WorkerPool Pool;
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
    JsonWriter json(io.Out);
    JsonWriter* doc = options.Json ? &json : nullptr;
    Extraction run(package, folder, clash, options, io, doc, WorkersFor(options.Jobs));
    // From here on an interrupt request removes the file being written and
    // tells what was written before the process ends.
    plat::HoldInterrupts();
    io.Bar->Begin("Extracting", total);
    if (doc != nullptr) {
        doc->BeginDocument("extract");
        doc->HostText("package", shown);
        doc->HostText("folder", options.Folder);
        doc->BeginArray("files");
    }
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
    run.Finish();
    run.CheckInterrupt();
    io.Bar->End();
    const Counts& done = run.Done;
    uint32_t missing = 0;
    if (doc != nullptr) {
        doc->EndArray();
        doc->BeginArray("not_in_the_package");
    }
    for (const Wanted& w : wanted) {
        if (!w.Found && !unreadable) {
            ++missing;
            if (doc == nullptr) {
                std::fprintf(io.Out, "not in the package: %s\n", EscapeControls(*w.Given).c_str());
            } else {
                doc->BeginObject();
                doc->HostText("path", *w.Given);
                doc->EndObject();
            }
        }
    }
    bool outputFailed = false;
    if (doc == nullptr) {
        std::fprintf(io.Out, "%s\n", Summary(done, options.Folder, missing).c_str());
    } else {
        doc->EndArray();
        doc->Number("written_count", done.Written);
        doc->Number("refused_count", done.Refused);
        doc->Number("failed_count", done.Failed);
        doc->Number("kept_count", done.Kept);
        doc->Number("bytes_written", done.BytesWritten);
        doc->EndObject();
        outputFailed = !doc->Finish();
    }
    plat::ReleaseInterrupts();
    if (outputFailed) {
        return io.OutputNotWritten();
    }
    if (unreadable) {
        return kStatusUnreadable;
    }
    return done.Refused + done.Failed + missing > 0 ? kStatusProblems : kStatusOk;
}

int RunExtract(const std::string& path, const ExtractOptions& options, Console& io) {
    return WithPackageFile(path, io,
                           [&](ByteSource& s) { return ExtractOf(s, path, options, io); });
}

} // namespace qdx
