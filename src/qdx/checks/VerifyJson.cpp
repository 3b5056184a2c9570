/*
 * Writes the outcome of a verify run as one JSON document. PrintVerifyJson takes the totals from
 * the problem log and the details from the records, and has RawNames go through the file table
 * again for the bytes behind the names shown. Without a package the values read from it are null
 * and no raw bytes are given.
 */
#include "qdx/checks/VerifyJson.h"

#include "qdx/common/Json.h"
#include "qdx/common/NameCodec.h"
#include "qdx/common/Utf8Text.h"
#include "qdx/reader/PackageName.h"
#include "qdx/reader/ShownName.h"

#include <map>

namespace qdx {

namespace {

// The raw bytes of the package's names that the problems show, found by
// showing each name of the file table as the checks showed it.
std::map<std::string, std::string>
RawNames(Package& package, const std::vector<ProblemRecord>& records, NameCodec& codec) {
    // The keys are the names wanted; the values stay empty. Several problems with one file share a
    // key, so the search below can stop once it has found as many names as there are keys.
    std::map<std::string, std::string> raw;
    for (const ProblemRecord& record : records) {
        if (!record.Name.empty()) {
            raw.emplace(record.Name, std::string());
        }
    }
    // A file table that does not fit in the package is not read; the problems then go out without
    // raw bytes.
    if (raw.empty() || !package.Fits(package.FileTable())) {
        return {};
    }
    std::map<std::string, std::string> found;
    const uint32_t count = package.Head().FileInfoCount;
    for (uint32_t i = 0; i < count && found.size() < raw.size(); ++i) {
        FileEntry e;
        // An entry that cannot be read ends the search but keeps the names found so far.
        if (!package.ReadFile(i, &e)) {
            break;
        }
        // Has to give the same text as the checks put in the record, or the name is not found. Of
        // two entries shown alike, the first one counts.
        const std::string shown = ShownName(codec, e, i);
        if (raw.count(shown) > 0 && found.count(shown) == 0) {
            const NameField field = ParseNameField(e.Name, kNameFieldSize);
            found.emplace(shown, std::string(reinterpret_cast<const char*>(e.Name), field.Length));
        }
    }
    return found;
}

} // namespace

bool PrintVerifyJson(Package* package, const ProblemLog& log,
                     const std::vector<ProblemRecord>& records, const std::string& shown,
                     const VerifyOptions& options, int status, Console& io) {
    const std::map<std::string, std::string> raw = package == nullptr
                                                       ? std::map<std::string, std::string>()
                                                       : RawNames(*package, records, *io.Codec);
    Json doc = {{"command", "verify"}};
    PutHostText(doc, "package", shown);
    if (options.GameFolder.empty()) {
        doc["game_folder"] = nullptr;
    } else {
        PutHostText(doc, "game_folder", options.GameFolder);
    }
    // Taken from the log's total rather than from the records, which may hold fewer problems.
    doc["ok"] = log.Total() == 0;
    doc["status"] = status;
    doc["length"] = package == nullptr ? nullptr : Json(package->Size());
    doc["files"] = package == nullptr ? nullptr : Json(package->Head().FileInfoCount);
    doc["chunks"] = package == nullptr ? nullptr : Json(package->Head().ChunkInfoCount);
    doc["problem_count"] = log.Total();
    Json problems = Json::array();
    for (const ProblemRecord& record : records) {
        Json problem = {{"kind", TagOf(record.Kind)}};
        if (record.Name.empty()) {
            problem["file"] = nullptr;
        } else {
            PutText(problem, "file", record.Name);
            const auto bytes = raw.find(record.Name);
            // A name that was not found in the file table is written without its bytes.
            if (bytes != raw.end()) {
                problem["file_hex"] = HexOf(bytes->second);
            }
        }
        PutText(problem, "text", record.Text);
        problems.push_back(std::move(problem));
    }
    doc["problems"] = std::move(problems);
    Json hidden = Json::object();
    // Relies on the kinds being numbered from 0 without gaps, with Count_ last.
    for (int k = 0; k < static_cast<int>(Problem::Count_); ++k) {
        const auto kind = static_cast<Problem>(k);
        // Lists only the kinds over the limit: with a limit of 10, say, 14 problems of a kind give
        // 4. With none over it the object is empty.
        if (log.CountOf(kind) > ProblemLog::kShownPerKind) {
            hidden[TagOf(kind)] = log.CountOf(kind) - ProblemLog::kShownPerKind;
        }
    }
    doc["not_shown"] = std::move(hidden);
    return WriteJson(doc, io.Out);
}

} // namespace qdx
