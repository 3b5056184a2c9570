// Folders the scan cannot read: a folder that can be listed but whose
// entries' kinds cannot be read, and a folder that exists but cannot be
// listed. Each ends the build with a line naming what could not be read,
// never with a package that lacks the folder's files. Permission bits make
// these folders, so the tool runs as an unprivileged user: as itself when
// the test is not run by the superuser, else under setpriv as nobody.
#include "e2e/GameFolder.h"
#include "support/ExitStatus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace e2e {
namespace {

using testsupport::ExitCode;

struct UnreadableCase {
    const char* Name;
    std::string Folder; // made unreadable, relative to the game folder
    fs::perms Mode;
    std::string Line; // the last line printed
};

void PrintTo(const UnreadableCase& c, std::ostream* out) {
    *out << c.Name;
}

class UnreadableFolders : public testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableFolders, EndTheBuild) {
    const UnreadableCase& c = GetParam();
    const bool root = ::geteuid() == 0;
    if (root && (UnderEmulator() || ::access("/usr/bin/setpriv", X_OK) != 0)) {
        GTEST_SKIP() << "permission bits do not stop the superuser, and the tool cannot be run "
                        "as another user here";
    }
    GameFolder game;
    game.Write("Data/CampaignData/Demo.ini", "s");
    game.Write("Audio/Demo/Music/theme.dat", "theme");
    game.Write("Audio/Demo/ok.dat", "ok");
    // The unprivileged run writes its files into the game folder.
    fs::permissions(game.Path(), fs::perms::all);
    fs::permissions(game.Path() / c.Folder, c.Mode);
    std::vector<std::string> argv;
    if (root) {
        argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    const std::string runner =
        std::getenv("OLVEX_RUNNER") != nullptr ? std::getenv("OLVEX_RUNNER") : "";
    if (!runner.empty()) {
        argv.push_back(runner);
    }
    argv.push_back(Executable());
    argv.insert(argv.end(), {"Dm", "1.0", "Demo"});
    RunResult run = testsupport::RunProgram(argv, game.Path());
    fs::permissions(game.Path() / c.Folder, fs::perms::owner_all, fs::perm_options::add);

    EXPECT_EQ(run.Status, ExitCode(21)) << run.Output;
    ASSERT_FALSE(run.Lines.empty()) << run.Output;
    EXPECT_EQ(run.Lines.back(), c.Line) << run.Output;
    for (const std::string& line : run.Lines) {
        EXPECT_EQ(line.rfind("Adding ", 0), std::string::npos) << run.Output;
    }
    EXPECT_EQ(game.Entries(), (std::vector<std::string>{"Audio", "Data"}));
}

// The folder search reports folders by the host's path, with '/' between
// folders on Linux and as the pattern gives it on Windows.
INSTANTIATE_TEST_SUITE_P(
    ScanFailures, UnreadableFolders,
    testing::Values(
        // Listed, but not searched: the kind of no entry can be read, and the
        // sub-folder would otherwise be taken for a file of no known type.
        UnreadableCase{"EntriesOfUnknownKind", "Audio/Demo",
                       fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                       "Error reading Audio/Demo/Music."},
        // Searched, but not listed: the folder's files would be left out.
        UnreadableCase{"ContentFolderNotListed", "Audio/Demo",
                       fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                       "Error reading Audio/Demo."},
        // The settings file is there, but its folder cannot be listed.
        UnreadableCase{"SettingsFolderNotListed", "Data/CampaignData",
                       fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                       "Error reading Data/CampaignData."}),
    [](const testing::TestParamInfo<UnreadableCase>& info) {
        return std::string(info.param.Name);
    });

} // namespace
} // namespace e2e
