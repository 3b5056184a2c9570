/*
 * Starts the tool under test in a temporary game folder and checks the fixed text that opens its
 * output. The environment decides what runs and is read again on each call, so nothing about it is
 * cached. A test passes the result of Run to AfterUsage, which strips the usage text and leaves
 * the lines specific to that run. ShortReadSource stands apart from this path and only probes the
 * system's own files.
 */
#include "e2e/GameFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace e2e {

namespace {

std::string EnvOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset, so an empty OLVEX_RUNNER means no
    // emulator.
    return value != nullptr && value[0] != '\0' ? value : fallback;
}

} // namespace

bool UnderEmulator() {
    return !EnvOr("OLVEX_RUNNER", "").empty();
}

std::string Executable() {
    return EnvOr("OLVEX_EXE", "Olvex_campaign");
}

const std::vector<std::string>& UsageLines() {
    static const std::vector<std::string> lines = {
        "Olvex_campaign - campaign package builder",
        "Compiled - ",
        " ",
        "This tool builds a .QDX file containing data about a custom Olvex campaign.",
        "Place this .QDX file in the same folder as your Olvex executable to play",
        "this campaign, using the Olvex Launcher to select it.",
        " ",
        "Syntax: olvex_campaign [code] [version number] [campaign name]",
        "Where [code] is a two-character identifier for this campaign.",
        "[version number] is a number of the form #.#(.#)(.#), eg. 1.2.0.4 or 2.10.3",
        "[campaign name] is the full display name of the campaign.",
        "Example: Olvex_campaign HR 1.2.0.4 Harbor Revolt",
        " ",
        "The working folder for this program must be your Olvex executable folder.",
        "[campaign name].ini must exist in the Data\\CampaignData subfolder,",
        "Any maps your campaign uses must be in the Maps\\[campaign name] subfolder.",
        "Any non-voice audio files must be in the Audio\\[campaign name] subfolder.",
        "Any voice files must be in the Voice\\[campaign name] subfolder.",
        "Any cinematics (Bink .bik) must be in the Cinematics\\[campaign name] subfolder.",
        " ",
    };
    return lines;
}

// The expectations here are non-fatal, since gtest's ASSERT macros need a void function; a
// mismatch fails the test but still returns the remaining lines.
std::vector<std::string> AfterUsage(const RunResult& result) {
    const auto& usage = UsageLines();
    EXPECT_GE(result.Lines.size(), usage.size()) << result.Output;
    // Must stay beside the check above, which does not stop the function: with fewer lines, the
    // loop and the iterator arithmetic below would run past the end.
    if (result.Lines.size() < usage.size()) {
        return {};
    }
    for (size_t i = 0; i < usage.size(); ++i) {
        if (i == 1) {
            EXPECT_EQ(result.Lines[i].rfind(usage[i], 0), 0u) << result.Lines[i];
        } else {
            EXPECT_EQ(result.Lines[i], usage[i]) << "usage line " << i + 1;
        }
    }
    return {result.Lines.begin() + static_cast<long>(usage.size()), result.Lines.end()};
}

std::vector<std::string> ToolCommand(const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    std::string runner = EnvOr("OLVEX_RUNNER", "");
    if (!runner.empty()) {
        // Added as a single argument, so a value with spaces is not split into a program and its
        // options.
        argv.push_back(runner);
    }
    argv.push_back(Executable());
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

RunResult GameFolder::Run(const std::vector<std::string>& args) const {
    return testsupport::RunProgram(ToolCommand(args), Path());
}

std::string ShortReadSource() {
    for (const char* candidate :
         {"/sys/kernel/profiling", "/sys/kernel/mm/transparent_hugepage/enabled",
          "/sys/devices/system/cpu/online", "/sys/power/state"}) {
        struct stat info {};
        if (::stat(candidate, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
            continue;
        }
        const int fd = ::open(candidate, O_RDONLY);
        if (fd < 0) {
            continue;
        }
        char buffer[8192];
        ssize_t total = 0;
        // Reads to the end, as one read may return only part of the content; only the total can be
        // compared with the reported length.
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
            total += got;
        }
        ::close(fd);
        // For example, a reported 4096 bytes that yield 20 qualify, while a file that yields its
        // full length is passed over for the next candidate.
        if (total < info.st_size) {
            return candidate;
        }
    }
    return "";
}

} // namespace e2e
