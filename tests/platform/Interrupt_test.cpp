// Interrupts held during a build, in child processes: each case makes a
// Ctrl+C request midway through a build's file work and checks how the
// process ends and what it leaves.
#include "builder/BuildIO.h"
#include "platform/Files.h"
#include "platform/Interrupt.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Ctrl+C. On Linux a real SIGINT, through the handler. On Windows the
// console runs its handler on a thread of its own, for every process of the
// console (the test's parent included), so the request is noted directly.
void PressCtrlC() {
#ifdef _WIN32
    plat::NoteInterrupt(plat::KeyboardInterrupt());
#else
    std::raise(SIGINT);
#endif
}

#ifdef _WIN32
const auto EndedByCtrlC = testing::ExitedWithCode(static_cast<int>(0xC000013Au));
#else
const auto EndedByCtrlC = testing::KilledBySignal(SIGINT);
#endif

// A folder of a fixed name: a death test's child on Windows runs the test
// again from its start, and must find the folder that its parent checks.
class FixedFolder {
  public:
    explicit FixedFolder(const std::string& name)
        : Root(fs::temp_directory_path() / ("olvex-interrupt-" + name)) {
        fs::remove_all(Root);
        fs::create_directories(Root);
    }
    ~FixedFolder() {
        std::error_code ec;
        fs::remove_all(Root, ec);
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Root)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    fs::path Root;
};

// The four files of a build, open as a build has them midway, and some
// bytes already moved.
void OpenBuildFiles(BuildIO& io) {
    std::snprintf(io.PackagePath, sizeof io.PackagePath, "N.QDX");
    io.StagingFile = plat::OpenStream(kStagingFileName, "wb+");
    io.PackageFile = plat::OpenStream(kPackageTempFileName, "wb");
    io.LayoutFile = plat::OpenStream(kLayoutFileName, "wb");
    io.HeaderCopyFile = plat::OpenStream(kHeaderCopyFileName, "wb");
    if (io.StagingFile == nullptr || io.PackageFile == nullptr || io.LayoutFile == nullptr ||
        io.HeaderCopyFile == nullptr) {
        std::exit(2);
    }
    for (bool& made : io.Made) {
        made = true;
    }
    io.WriteExact(io.StagingFile, "abcd", 4, kStagingFileName);
    io.WriteFill(io.LayoutFile, 4, kLayoutFileName);
}

TEST(InterruptDeathTest, SafePointRemovesTheBuildFilesAndEndsAsTheRequest) {
    struct Case {
        const char* What;
        void (*Next)(BuildIO& io); // the build's next step after the request
    };
    const Case cases[] = {
        {"read",
         [](BuildIO& io) {
             char bytes[4];
             io.ReadExact(io.StagingFile, bytes, sizeof bytes, kStagingFileName);
         }},
        {"write", [](BuildIO& io) { io.WriteExact(io.PackageFile, "abcd", 4, io.PackagePath); }},
        {"fill", [](BuildIO& io) { io.WriteFill(io.LayoutFile, 2048, kLayoutFileName); }},
        {"close", [](BuildIO& io) { io.CloseWritten(io.HeaderCopyFile, kHeaderCopyFileName); }},
        // A failure that meets a request (a call that the request cut short,
        // for instance) ends as the request too.
        {"failure", [](BuildIO& io) { io.Fail(kStatusReadError); }},
        {"write failure", [](BuildIO& io) { io.FailWrite(io.PackagePath); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        FixedFolder folder(c.What);
        EXPECT_EXIT(
            {
                fs::current_path(folder.Root);
                BuildIO io;
                plat::HoldInterrupts();
                OpenBuildFiles(io);
                PressCtrlC();
                c.Next(io);
                std::exit(1);
            },
            EndedByCtrlC, "");
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{});
    }
}

// A request that comes after the last safe point, once the package is
// complete, ends the process when the hold is released, and removes nothing.
TEST(InterruptDeathTest, ReleaseEndsByARequestOfTheHold) {
    FixedFolder folder("release");
    EXPECT_EXIT(
        {
            fs::current_path(folder.Root);
            BuildIO io;
            plat::HoldInterrupts();
            OpenBuildFiles(io);
            PressCtrlC();
            plat::ReleaseInterrupts();
            std::exit(1);
        },
        EndedByCtrlC, "");
    EXPECT_EQ(folder.Entries().size(), 4u);
    // Without a request the release returns.
    EXPECT_EXIT(
        {
            plat::HoldInterrupts();
            plat::ReleaseInterrupts();
            std::exit(plat::PendingInterrupt() == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

#ifndef _WIN32
// A signal that the process was started to ignore (nohup, a background job)
// stays ignored during the hold; after it, signals take their own action.
TEST(InterruptDeathTest, HoldKeepsWhatWasIgnored) {
    EXPECT_EXIT(
        {
            std::signal(SIGHUP, SIG_IGN);
            plat::HoldInterrupts();
            std::raise(SIGHUP);
            bool quiet = plat::PendingInterrupt() == 0;
            plat::ReleaseInterrupts();
            std::exit(quiet ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            plat::HoldInterrupts();
            plat::ReleaseInterrupts();
            std::raise(SIGTERM);
            std::exit(1);
        },
        testing::KilledBySignal(SIGTERM), "");
}
#endif

} // namespace
