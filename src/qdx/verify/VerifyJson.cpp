#include "qdx/verify/VerifyJson.h"

#include "qdx/common/JsonWriter.h"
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

} // namespace

bool PrintVerifyJson(Package* package, const ProblemLog& log,
                     const std::vector<ProblemRecord>& records, const std::string& shown,
                     const VerifyOptions& options, int status, Console& io) {
    const std::map<std::string, std::string> raw = package == nullptr
                                                       ? std::map<std::string, std::string>()
                                                       : RawNames(*package, records, *io.Codec);
    JsonWriter json(io.Out);
    json.BeginObject();
    json.String("command", "verify");
    json.HostText("package", shown);
    if (options.GameFolder.empty()) {
        json.Null("game_folder");
    } else {
        json.HostText("game_folder", options.GameFolder);
    }
    json.Bool("ok", log.Total() == 0);
    json.Signed("status", status);
    if (package == nullptr) {
        json.Null("length");
        json.Null("files");
        json.Null("chunks");
    } else {
        json.Number("length", package->Size());
        json.Number("files", package->Head().FileInfoCount);
        json.Number("chunks", package->Head().ChunkInfoCount);
    }
    json.Number("problem_count", log.Total());
    json.BeginArray("problems");
    for (const ProblemRecord& record : records) {
        json.BeginObject();
        json.String("kind", TagOf(record.Kind));
        if (record.Name.empty()) {
            json.Null("file");
        } else {
            json.Text("file", record.Name);
            const auto bytes = raw.find(record.Name);
            if (bytes != raw.end()) {
                json.String("file_hex", HexOf(bytes->second));
            }
        }
        json.Text("text", record.Text);
        json.EndObject();
    }
    json.EndArray();
    json.BeginObject("not_shown");
    for (int k = 0; k < static_cast<int>(Problem::Count_); ++k) {
        const auto kind = static_cast<Problem>(k);
        if (log.CountOf(kind) > ProblemLog::kShownPerKind) {
            json.Number(TagOf(kind), log.CountOf(kind) - ProblemLog::kShownPerKind);
        }
    }
    json.EndObject();
    json.EndObject();
    return json.Finish();
}

} // namespace qdx
