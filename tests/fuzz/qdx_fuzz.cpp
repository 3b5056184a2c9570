// Fuzzes Olvex_qdx's package reader: every command over the input as a
// package in memory, as text and as JSON, the report's page, and extract
// into a temporary folder, from which nothing may escape and in which no
// temporary file may stay behind.
#include "qdx/common/NameCodec.h"
#include "qdx/extract/Extractor.h"
#include "qdx/inspect/CatCommand.h"
#include "qdx/inspect/InfoCommand.h"
#include "qdx/inspect/ListCommand.h"
#include "qdx/inspect/PackageReport.h"
#include "qdx/verify/Verify.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Setup {
    FILE* Discard = std::fopen("/dev/null", "w");
    qdx::NameCodec Codec;
    // A folder of each process's own, so that parallel runs (-jobs,
    // -workers) in one folder never share it.
    fs::path Root = fs::current_path() / ("qdx_fuzz_root." + std::to_string(::getpid()));
    fs::path Out = Root / "out";

    Setup() {
        std::string why;
        std::error_code ec;
        fs::remove_all(Root, ec);
        fs::create_directories(Root, ec);
        if (Discard == nullptr || !Codec.Init(qdx::kDefaultCodePage, &why) || ec) {
            std::abort();
        }
    }
    ~Setup() {
        std::error_code ec;
        fs::remove_all(Root, ec);
    }
};

Setup& Once() {
    static Setup setup;
    return setup;
}

// Everything extract left: only files and folders below the output folder,
// none of them a temporary file (whose names, unlike those of extracted
// files, hold a ':').
void CheckOutput(const Setup& s) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(s.Root, ec)) {
        if (entry.path().filename() != "out") {
            std::abort(); // written outside the output folder
        }
    }
    for (auto it = fs::recursive_directory_iterator(s.Out, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_symlink() || it->path().filename().string().find(':') != std::string::npos) {
            std::abort();
        }
    }
    fs::remove_all(s.Out, ec);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup& s = Once();
    qdx::MemorySource source(data, size);
    ProgressLine bar(false, nullptr);
    qdx::Console io{s.Discard, s.Discard, &bar, &s.Codec};
    qdx::InfoOf(source, "fuzz.QDX", io);
    qdx::ListOf(source, "fuzz.QDX", true, {}, io);
    qdx::VerifyOf(source, "fuzz.QDX", qdx::VerifyOptions{}, io);
    qdx::InfoJsonOf(source, "fuzz.QDX", io);
    qdx::ListJsonOf(source, "fuzz.QDX", true, {}, io);
    qdx::VerifyOptions json;
    json.Json = true;
    qdx::VerifyOf(source, "fuzz.QDX", json, io);
    std::string page;
    qdx::PackageReportOf(source, "fuzz.QDX", io, &page);
    qdx::CatOf(source, "fuzz.QDX", "DATA\\CAMPAIGNDATA\\HARBOR REVOLT.INI", io);
    qdx::ExtractOptions options;
    options.Folder = s.Out.string();
    qdx::ExtractOf(source, "fuzz.QDX", options, io);
    CheckOutput(s);
    return 0;
}
