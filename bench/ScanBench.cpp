// Time of cataloguing a large campaign: the folder scan with its opens, the
// sort by name hash and the duplicate check, over 100 folders of 1000 files.
#include "builder/PackageBuilder.h"
#include "catalog/CatalogSort.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;

// The game folder that holds the files, the current folder while the
// benchmarks run; made once, removed at exit.
struct BenchFolder {
    BenchFolder() {
        for (int f = 0; f < kFolders; ++f) {
            char name[48];
            for (int i = 0; i < kFilesPerFolder; ++i) {
                std::snprintf(name, sizeof name, "Audio/Bench/Part%03d/take%04d.%s", f, i,
                              i % 2 == 0 ? "ini" : "dat");
                Game.Write(name, "");
            }
        }
    }

    testsupport::TempFolder Game;
};

BenchFolder& Folder() {
    static BenchFolder folder;
    return folder;
}

void BM_ScanSortCheck(benchmark::State& state) {
    Folder();
    size_t files = 0;
    for (auto _ : state) {
        PackageBuilder builder;
        builder.GetPatchedFileInfo("Audio\\Bench\\*.*");
        CatalogEnds sorted = SortCatalog(builder.FileList);
        builder.FileList = sorted.Head;
        builder.FileListTail = sorted.Tail;
        benchmark::DoNotOptimize(FindCaseDuplicate(builder.FileList));
        files = 0;
        for (const FileNode* node = builder.FileList; node != nullptr; node = node->Next) {
            ++files;
        }
        benchmark::DoNotOptimize(files);
    }
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_ScanSortCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SortCheckOnly(benchmark::State& state) {
    Folder();
    PackageBuilder scanned;
    scanned.GetPatchedFileInfo("Audio\\Bench\\*.*");
    std::vector<FileNode*> nodes;
    for (FileNode* node = scanned.FileList; node != nullptr; node = node->Next) {
        nodes.push_back(node);
    }
    for (auto _ : state) {
        state.PauseTiming();
        // The scan order again, so that each round sorts the same input.
        scanned.FileList = nullptr;
        scanned.FileListTail = nullptr;
        for (FileNode* node : nodes) {
            scanned.AppendFileNode(node);
        }
        state.ResumeTiming();
        CatalogEnds sorted = SortCatalog(scanned.FileList);
        scanned.FileList = sorted.Head;
        scanned.FileListTail = sorted.Tail;
        benchmark::DoNotOptimize(FindCaseDuplicate(scanned.FileList));
    }
    state.counters["files"] = static_cast<double>(nodes.size());
}
BENCHMARK(BM_SortCheckOnly)->Unit(benchmark::kMillisecond);

} // namespace
