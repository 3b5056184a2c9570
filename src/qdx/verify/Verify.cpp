#include "qdx/verify/Verify.h"

#include "platform/Disk.h"
#include "qdx/common/ExitStatus.h"
#include "qdx/common/JsonWriter.h"
#include "qdx/common/NameCodec.h"
#include "qdx/common/TextFormat.h"
#include "qdx/common/Utf8Text.h"
#include "qdx/common/Workers.h"
#include "qdx/reader/Package.h"
#include "qdx/reader/PackageName.h"
#include "qdx/verify/FolderCheck.h"
#include "qdx/verify/ProblemLog.h"
#include "qdx/verify/Verifier.h"

#include <map>
#include <memory>
#include <vector>

namespace qdx {

namespace {

using ull = unsigned long long;

// What verify found, once every check has run.
struct VerifyResult {
    Package* Read; // null when the file is too short for a header
    const ProblemLog& Log;
    const std::vector<ProblemRecord>& Records; // the problems shown, kept for JSON only
    int Status;
};

// The status that the problems found call for.
int StatusOf(const ProblemLog& log) {
    return log.Total() == 0                 ? kStatusOk
           : log.CountOf(Problem::Read) > 0 ? kStatusUnreadable
                                            : kStatusProblems;
}

// The lines that close the problem lines told as they were found: the
// counts of those not shown, then "OK: ..." or "FAILED: ...".
int ShowText(const VerifyResult& result, const std::string& shown, const VerifyOptions& options,
             Console& io) {
    result.Log.ReportHidden();
    if (result.Log.Total() == 0) {
        const Header& h = result.Read->Head();
        std::fprintf(
            io.Out, "OK: %s: %s file%s, %s chunk%s, %s%s\n", EscapeControls(shown).c_str(),
            GroupDigits(h.FileInfoCount).c_str(), h.FileInfoCount == 1 ? "" : "s",
            GroupDigits(h.ChunkInfoCount).c_str(), h.ChunkInfoCount == 1 ? "" : "s",
            io.Size(result.Read->Size()).c_str(),
            options.GameFolder.empty()
                ? ""
                : (", as in the game folder '" + EscapeControls(options.GameFolder) + "'").c_str());
    } else {
        std::fprintf(io.Out, "FAILED: %s: %s problem%s\n", EscapeControls(shown).c_str(),
                     GroupDigits(result.Log.Total()).c_str(), result.Log.Total() == 1 ? "" : "s");
    }
    return result.Status;
}

// The raw bytes of the package's names that the problems show, found by
// showing each name of the file table as the checks showed it.
std::map<std::string, std::string>
RawNames(Package& package, const std::vector<ProblemRecord>& records, NameCodec& codec) {
    std::map<std::string, std::string> raw;
    for (const ProblemRecord& record : records) {
        if (!record.Name.empty()) {
            raw.emplace(record.Name, std::string());
        }
    }
    if (raw.empty() || !package.Fits(package.FileTable())) {
        return {};
    }
    std::map<std::string, std::string> found;
    const uint32_t count = package.Head().FileInfoCount;
    for (uint32_t i = 0; i < count && found.size() < raw.size(); ++i) {
        FileEntry e;
        if (!package.ReadFile(i, &e)) {
            break;
        }
        const std::string shown = ShownName(codec, e, i);
        if (raw.count(shown) > 0 && found.count(shown) == 0) {
            const NameField field = ParseNameField(e.Name, kNameFieldSize);
            found.emplace(shown, std::string(reinterpret_cast<const char*>(e.Name), field.Length));
        }
    }
    return found;
}

// The result as one JSON document: the problems that the log kept, with
// their kinds, the files they name and those names' bytes, the counts of
// the problems not shown, and the closing facts. A name that the file table
// does not hold (a file the package lacks) comes with the bytes of the text
// shown.
int ShowJson(const VerifyResult& result, const std::string& shown, const VerifyOptions& options,
             Console& io) {
    const ProblemLog& log = result.Log;
    const std::map<std::string, std::string> raw =
        result.Read == nullptr ? std::map<std::string, std::string>()
                               : RawNames(*result.Read, result.Records, *io.Codec);
    JsonWriter json(io.Out);
    json.BeginDocument("verify");
    json.HostText("package", shown);
    if (options.GameFolder.empty()) {
        json.Null("game_folder");
        json.Null("game_folder_hex");
    } else {
        json.HostText("game_folder", options.GameFolder);
    }
    json.Bool("ok", log.Total() == 0);
    json.Signed("status", result.Status);
    if (result.Read == nullptr) {
        json.Null("length");
        json.Null("file_count");
        json.Null("chunk_count");
    } else {
        json.Number("length", result.Read->Size());
        json.Number("file_count", result.Read->Head().FileInfoCount);
        json.Number("chunk_count", result.Read->Head().ChunkInfoCount);
    }
    json.Number("problem_count", log.Total());
    json.BeginArray("problems");
    for (const ProblemRecord& record : result.Records) {
        json.BeginObject();
        json.String("kind", TagOf(record.Kind));
        json.Text("text", record.Text);
        json.BeginArray("paths");
        if (!record.Name.empty()) {
            json.BeginObject();
            json.Text("path", record.Name);
            const auto bytes = raw.find(record.Name);
            json.String("path_hex", HexOf(bytes != raw.end() ? bytes->second : record.Name));
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
    json.BeginArray("not_shown");
    for (int k = 0; k < static_cast<int>(Problem::Count_); ++k) {
        const auto kind = static_cast<Problem>(k);
        if (log.CountOf(kind) > ProblemLog::kShownPerKind) {
            json.BeginObject();
            json.String("kind", TagOf(kind));
            json.Number("problem_count", log.CountOf(kind) - ProblemLog::kShownPerKind);
            json.EndObject();
        }
    }
    json.EndArray();
    json.EndObject();
    if (!json.Finish()) {
        return io.OutputNotWritten();
    }
    return result.Status;
}

} // namespace

int VerifyOf(ByteSource& source, const std::string& shown, const VerifyOptions& options,
             Console& io) {
    Package package(source);
    // The lines go out as the problems are found; the JSON document takes
    // them at the end.
    ProblemLog log(options.Json ? nullptr : io.Out, io.Bar);
    std::vector<ProblemRecord> records;
    if (options.Json) {
        log.KeepRecords(&records);
    }
    const auto show = [&](Package* read) {
        const VerifyResult result{read, log, records, StatusOf(log)};
        return options.Json ? ShowJson(result, shown, options, io)
                            : ShowText(result, shown, options, io);
    };
    // A package cut short is what verify reports, not a file it cannot
    // read; a file that is no package at all is refused as the other
    // commands refuse it.
    const Package::OpenResult opened = package.Open();
    if (opened == Package::OpenResult::TooShort) {
        log.Add(Problem::Size, "",
                Format("the file is %s bytes, shorter than a package header (%u)",
                       GroupDigits(package.Size()).c_str(), kHeaderSize));
        return show(nullptr);
    }
    int status = OpenedPackage(package, opened, shown, Reading::Header, io);
    if (status != kStatusOk) {
        return status;
    }
    const bool withFolder = !options.GameFolder.empty();
    if (withFolder && !plat::FolderExists(options.GameFolder.c_str())) {
        return io.GameFolderUnreadable(options.GameFolder);
    }
    Verifier verifier(package, log, *io.Codec, *io.Bar);
    // With a game folder, the folder is listed (beside the checks of the
    // tables, when there are workers) before the data pass, which then also
    // compares the packed files with their sources.
    const unsigned workers = WorkersFor(options.Jobs);
    std::unique_ptr<FolderCheck> folder;
    if (withFolder) {
        folder = std::make_unique<FolderCheck>(package, log, *io.Codec, workers);
        folder->Name(options.Campaign);
    }
    {
        struct Listing {
            FolderCheck* Folder;
            const std::string* Game;
        } listing{folder.get(), &options.GameFolder};
        SideJob list(
            [](void* context) {
                const auto* l = static_cast<const Listing*>(context);
                if (l->Folder != nullptr) {
                    l->Folder->List(*l->Game);
                }
            },
            &listing, withFolder && workers > 1);
        verifier.CheckTables();
    }
    if (withFolder) {
        if (!folder->Tell()) {
            io.Error("memory ran out");
            return kStatusNoMemory;
        }
        if (!folder->Complete()) {
            return io.GameFolderUnreadable(options.GameFolder, folder->Failure());
        }
    }
    if (!verifier.CheckData(folder.get())) {
        io.Error("memory ran out");
        return kStatusNoMemory;
    }
    if (folder != nullptr) {
        folder->Finish();
    }
    io.Bar->End();
    return show(&package);
}

int RunVerify(const std::string& path, const VerifyOptions& options, Console& io) {
    return WithPackageFile(path, io, [&](ByteSource& s) { return VerifyOf(s, path, options, io); });
}

} // namespace qdx
