#include "qdx/inspect/InfoCommand.h"

#include "qdx/common/ExitStatus.h"
#include "qdx/common/JsonWriter.h"
#include "qdx/reader/HeaderFacts.h"
#include "qdx/reader/PackageOpen.h"

#include <string>

namespace qdx {

namespace {

// The facts of a package whose header can be read, as lines or as JSON.
int ShowFacts(ByteSource& source, const std::string& shown, bool json, Console& io) {
    Package package(source);
    int status = OpenPackage(package, shown, Reading::Header, io);
    if (status != kStatusOk) {
        return status;
    }
    const HeaderFacts facts = CollectHeaderFacts(package);
    if (json) {
        JsonWriter doc(io.Out);
        doc.BeginObject();
        doc.String("command", "info");
        WriteFactsJson(doc, facts, shown, *io.Codec);
        doc.EndObject();
        if (!doc.Finish()) {
            io.Error("the standard output cannot be written");
            return kStatusCannotWrite;
        }
        return kStatusOk;
    }
    for (const FactRow& row : FactRows(facts, shown, *io.Codec)) {
        std::fprintf(io.Out, "%-17s%s\n", (row.Label + ":").c_str(), row.Value.c_str());
    }
    return kStatusOk;
}

} // namespace

int InfoOf(ByteSource& source, const std::string& shown, Console& io) {
    return ShowFacts(source, shown, false, io);
}

int InfoJsonOf(ByteSource& source, const std::string& shown, Console& io) {
    return ShowFacts(source, shown, true, io);
}

int RunInfo(const Arguments& args, Console& io) {
    return WithPackageFile(args.Package, io, [&](ByteSource& s) {
        return args.AsJson ? InfoJsonOf(s, args.Package, io) : InfoOf(s, args.Package, io);
    });
}

} // namespace qdx
