// Memory running out for good at each allocation in turn, in Olvex_qdx
// built with the fault switch (platform/FaultSwitch.h): every command line,
// from its parsing to the command's last line, must end with a documented
// status and the line that tells it, never with a signal; extract and verify
// with one worker and with several. Only the start-up
// before main, the same for every command line, is out of reach.
//
// OLVEX_QDX_EXE (and OLVEX_RUNNER) name the companion as for the other
// end-to-end tests, by default the one of this tree, which must be a fault
// build. OLVEX_WALK_STRIDE=k walks every k-th operation only.
#include "qdx/MiniPackage.h"
#include "qdx/e2e/QdxRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace qdxtest {
namespace {

constexpr int kNoMemory = 6;

// The operations that a clean run makes, from the fault switch's log.
uint64_t OperationsOf(const Scratch& s, const std::vector<std::string>& args) {
    const std::string log = (s / "count.log").string();
    std::filesystem::remove(log);
    RunResult clean = s.Qdx(args, {"OLVEX_FAULT_LOG=" + log});
    EXPECT_LT(clean.Status, 128) << clean.Error;
    std::ifstream in(log);
    std::string word;
    uint64_t count = 0;
    while (in >> word) {
        if (word == "operations") {
            in >> count;
        }
    }
    return count;
}

uint64_t Stride() {
    const char* text = std::getenv("OLVEX_WALK_STRIDE");
    const long stride = text != nullptr ? std::atol(text) : 1;
    return stride > 0 ? static_cast<uint64_t>(stride) : 1;
}

TEST(MemoryGone, EveryCommandLineEndsWithAStatus) {
    Scratch s;
    s.Write("P.QDX", MakePackage({{"DATA\\CAMPAIGNDATA\\TIDE.INI", "x", ""},
                                  {"MAPS\\TIDE\\A.QDM", "map", ""}}));
    s.Write("game/Data/CampaignData/Tide.ini", "x");
    s.Write("game/Maps/Tide/A.qdm", "map");
    const std::vector<std::vector<std::string>> commandLines = {
        {"info", "P.QDX"},
        {"list", "--long", "P.QDX"},
        {"verify", "--jobs", "1", "P.QDX", "game"},
        {"verify", "--jobs", "3", "P.QDX", "game"},
        {"extract", "--jobs", "1", "P.QDX", "out"},
        {"extract", "--jobs", "3", "P.QDX", "out", "maps/tide/a.qdm", "data"},
        {"cat", "P.QDX", "Data/CampaignData/Tide.ini"},
        {"unpack", "P.QDX"},
        {"info", "--json", "P.QDX"},
        {"list", "--long", "--json", "P.QDX"},
        {"verify", "--json", "P.QDX", "game"},
        {"report", "P.QDX", "-o", "page.html"},
    };
    const std::set<int> documented = {0, 1, 2, 3, 4, 5, 6};
    std::set<uint64_t> startUps; // the first operation whose run reaches main
    for (const auto& args : commandLines) {
        SCOPED_TRACE(args[0]);
        const uint64_t operations = OperationsOf(s, args);
        ASSERT_GT(operations, 0u) << "OLVEX_QDX_EXE is not a fault build";
        uint64_t reached = 0;
        for (uint64_t n = 1; n <= operations; n += Stride()) {
            std::filesystem::remove_all(s / "out");
            RunResult run =
                s.Qdx(args, {"OLVEX_FAULT_AT=" + std::to_string(n), "OLVEX_FAULT_MEMORY_GONE=1"});
            if (reached == 0) {
                if (run.Status >= 128) {
                    continue; // still in the start-up before main
                }
                reached = n;
            }
            SCOPED_TRACE(testing::Message() << "memory gone from operation " << n);
            EXPECT_EQ(documented.count(run.Status), 1u) << run.Status << "\n" << run.Error;
            if (run.Status == kNoMemory) {
                EXPECT_NE(run.Error.find("Olvex_qdx: memory ran out\n"), std::string::npos)
                    << run.Error;
            } else if (run.Status >= 2) {
                EXPECT_EQ(run.Error.rfind("Olvex_qdx: ", 0), 0u) << run.Error;
            }
            if (testing::Test::HasFailure()) {
                return;
            }
        }
        ASSERT_NE(reached, 0u) << "no run got past the start-up";
        startUps.insert(reached);
    }
    // Had the parsing of the command line failed on memory, the first run
    // to end with a status would lie past it, where every command line
    // differs.
    EXPECT_EQ(startUps.size(), 1u);
}

} // namespace
} // namespace qdxtest
