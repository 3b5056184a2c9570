#include "qdx/verify/Verify.h"

#include "platform/Platform.h"
#include "qdx/common/ExitStatus.h"
#include "qdx/common/TextFormat.h"
#include "qdx/reader/PackageOpen.h"
#include "qdx/verify/FolderCheck.h"
#include "qdx/verify/ProblemLog.h"
#include "qdx/verify/Verifier.h"
#include "qdx/verify/VerifyJson.h"

namespace qdx {

namespace {

using ull = unsigned long long;

} // namespace

int VerifyOf(ByteSource& source, const std::string& shown, const VerifyOptions& options,
             Console& io) {
    Package package(source);
    ProblemLog log(options.Json ? nullptr : io.Out, io.Bar);
    std::vector<ProblemRecord> records;
    if (options.Json) {
        log.KeepRecords(&records);
    }
    // The closing document, for --json.
    const auto closing = [&](Package* read, int status) {
        if (!PrintVerifyJson(read, log, records, shown, options, status, io)) {
            io.Error("the standard output cannot be written");
            return static_cast<int>(kStatusCannotWrite);
        }
        return status;
    };
    // A package cut short is what verify reports, not a file it cannot
    // read; a file that is no package at all is refused as the other
    // commands refuse it.
    const Package::OpenResult opened = package.Open();
    if (opened == Package::OpenResult::TooShort) {
        log.Add(Problem::Size, "",
                Format("the file is %llu bytes, shorter than a package header (%u)",
                       static_cast<ull>(package.Size()), kHeaderSize));
        if (options.Json) {
            return closing(nullptr, kStatusProblems);
        }
        std::fprintf(io.Out, "FAILED: %s: 1 problem\n", shown.c_str());
        return kStatusProblems;
    }
    int status = OpenedPackage(package, opened, shown, Reading::Header, io);
    if (status != kStatusOk) {
        return status;
    }
    const bool withFolder = !options.GameFolder.empty();
    if (withFolder && !plat::FolderExists(options.GameFolder.c_str())) {
        io.Error("the game folder " + options.GameFolder + " cannot be read");
        return kStatusNoGameFolder;
    }
    Verifier verifier(package, log, *io.Codec, *io.Bar);
    if (!verifier.Run(withFolder)) {
        io.Error("memory ran out");
        return kStatusNoMemory;
    }
    if (withFolder) {
        FolderCheck folder(package, log, *io.Codec, *io.Bar);
        if (!folder.Run(options.GameFolder, options.Campaign)) {
            io.Error("memory ran out");
            return kStatusNoMemory;
        }
        if (!folder.Complete()) {
            io.Error("the game folder " + options.GameFolder + " cannot be read");
            return kStatusNoGameFolder;
        }
    }
    io.Bar->End();
    if (options.Json) {
        return closing(&package, log.Total() == 0                 ? kStatusOk
                                 : log.CountOf(Problem::Read) > 0 ? kStatusUnreadable
                                                                  : kStatusProblems);
    }
    log.ReportHidden();
    const Header& h = package.Head();
    if (log.Total() == 0) {
        std::fprintf(io.Out, "OK: %s: %u file%s, %u chunk%s, %llu bytes%s\n", shown.c_str(),
                     h.FileInfoCount, h.FileInfoCount == 1 ? "" : "s", h.ChunkInfoCount,
                     h.ChunkInfoCount == 1 ? "" : "s", static_cast<ull>(package.Size()),
                     withFolder ? (", as in the game folder '" + options.GameFolder + "'").c_str()
                                : "");
        return kStatusOk;
    }
    std::fprintf(io.Out, "FAILED: %s: %llu problem%s\n", shown.c_str(),
                 static_cast<ull>(log.Total()), log.Total() == 1 ? "" : "s");
    return log.CountOf(Problem::Read) > 0 ? kStatusUnreadable : kStatusProblems;
}

} // namespace qdx
