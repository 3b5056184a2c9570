// SOURCE_DATE_EPOCH fixes the seal's clock: one folder packed with one value
// gives one package, and a value the package cannot hold ends the run.
#include "e2e/GameFolder.h"
#include "support/ExitStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace e2e {
namespace {

using testsupport::ExitCode;

// Sets SOURCE_DATE_EPOCH (or, with null, removes it) for the life of the
// object; the tool inherits it.
class SourceDateEpoch {
  public:
    explicit SourceDateEpoch(const char* value) {
        if (const char* old = std::getenv(kName)) {
            Old = old;
        }
        Put(value);
    }
    ~SourceDateEpoch() { Put(Old ? Old->c_str() : nullptr); }
    SourceDateEpoch(const SourceDateEpoch&) = delete;
    SourceDateEpoch& operator=(const SourceDateEpoch&) = delete;

  private:
    static constexpr const char* kName = "SOURCE_DATE_EPOCH";
    static void Put(const char* value) {
        if (value == nullptr) {
            ::unsetenv(kName);
        } else {
            ::setenv(kName, value, 1);
        }
    }
    std::optional<std::string> Old;
};

const std::vector<std::string> kExampleArgs = {"HR", "1.2.0.4", "Harbor", "Revolt"};

// Packs a fresh copy of the example campaign; returns the package's bytes.
std::string PackExample(const char* epoch) {
    SourceDateEpoch fixed(epoch);
    GameFolder game;
    fs::copy(fs::path(OLVEX_EXAMPLES) / "game", game.Path(), fs::copy_options::recursive);
    RunResult run = game.Run(kExampleArgs);
    EXPECT_EQ(run.Status, 0) << run.Output;
    return game.Read("Harbor Revolt.QDX");
}

// Two folders, runs apart in time: the same value gives the same bytes, and
// another value another seal, so the seal follows the variable rather than
// the clock.
TEST(Reproducible, OneSourceDateEpochGivesOnePackage) {
    const std::string first = PackExample("1712345678");
    const std::string second = PackExample("1712345678");
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second) << "two packs with one SOURCE_DATE_EPOCH differ";
    const std::string later = PackExample("1712345679");
    EXPECT_EQ(later.size(), first.size());
    EXPECT_FALSE(later == first) << "the seal does not follow SOURCE_DATE_EPOCH";
    EXPECT_TRUE(PackExample("0") != PackExample("4294967295"));
}

// A value that is not a decimal count of seconds within 32 bits ends the run
// with status 25 after the echo of the arguments, before anything is made.
TEST(Reproducible, UnusableSourceDateEpochEndsTheRun) {
    for (const char* value : {"-1", "+1712345678", "4294967296", "1712345678.5", " 17", "soon"}) {
        SourceDateEpoch fixed(value);
        GameFolder game;
        game.Write("Data/CampaignData/Demo.ini", "s");
        game.Write("Audio/Demo/a.dat", "x");
        const std::vector<std::string> before = game.Entries();
        RunResult run = game.Run({"Dm", "1.0", "Demo"});
        EXPECT_EQ(run.Status, ExitCode(25)) << value << "\n" << run.Output;
        std::vector<std::string> rest = AfterUsage(run);
        auto at = std::find(rest.begin(), rest.end(), "Building campaign file");
        ASSERT_NE(at, rest.end()) << run.Output;
        EXPECT_EQ(
            std::vector<std::string>(at + 1, rest.end()),
            (std::vector<std::string>{
                "SOURCE_DATE_EPOCH=" + std::string(value) + " is not a time the package can hold.",
                "Give the seconds since 1970 as a decimal number, or leave it unset."}))
            << value;
        EXPECT_EQ(game.Entries(), before) << value;
    }
}

} // namespace
} // namespace e2e
