// Campaign trees made from seeds, each packed, checked and verified: where
// the packer builds a package, verify against the game folder finds nothing
// wrong and check plans exactly that package; where the packer fails, check
// names the status it ends with. Every run has a time limit, so that a tool
// that never ends on a tree fails that tree and the run goes on.
//
// OLVEX_TREES_SEED and OLVEX_TREES_COUNT choose the trees (tree k of a run
// has the seed OLVEX_TREES_SEED + k, so that a failing tree is made again
// alone with its seed and a count of 1), OLVEX_TREES_TIMEOUT the seconds
// each run may take, OLVEX_TREES_MAX_FAILURES after how many failing trees
// the run stops (0: never), and OLVEX_TREES_KEEP a folder into which each
// failing tree is copied as the tools left it. tests/campaign-trees.sh sets
// them for longer searches.
#include "qdx/e2e/CampaignTree.h"
#include "qdx/e2e/QdxRun.h"
#include "qdx/e2e/TimedRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qdxtest {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kFirstSeed = 20240601;
const std::string kCode = "Zq";
const std::string kVersion = "2.10.3";
// Failing trees shown whole; later ones get a line in the summary.
constexpr size_t kShownWhole = 10;

uint64_t Setting(const char* name, uint64_t fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == '\0') {
        return fallback;
    }
    char* end = nullptr;
    const uint64_t number = std::strtoull(value, &end, 10);
    if (*end != '\0') {
        ADD_FAILURE() << name << "=" << value << " is not a number; " << fallback << " is used";
        return fallback;
    }
    return number;
}

std::vector<std::string> Words(const std::string& name) {
    std::vector<std::string> words;
    std::istringstream in(name);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// check's document is read without trusting its shape: what is missing or
// of another type reads as null, or as the fallback.
const nlohmann::json& Member(const nlohmann::json& object, const char* key) {
    static const nlohmann::json none;
    if (!object.is_object()) {
        return none;
    }
    const auto at = object.find(key);
    return at == object.end() ? none : *at;
}
int64_t Number(const nlohmann::json& object, const char* key, int64_t fallback = -1) {
    const nlohmann::json& member = Member(object, key);
    return member.is_number_integer() ? member.get<int64_t>() : fallback;
}
std::string Text(const nlohmann::json& object, const char* key) {
    const nlohmann::json& member = Member(object, key);
    return member.is_string() ? member.get<std::string>() : std::string();
}
size_t Count(const nlohmann::json& object, const char* key) {
    const nlohmann::json& member = Member(object, key);
    return member.is_array() ? member.size() : 0;
}

struct TreeRuns {
    TimedResult Check;
    TimedResult Pack;
    TimedResult Verify;
    bool Verified = false;
    nlohmann::json Plan; // check's document, when it wrote one
};

// The files that a build leaves in the game folder while it runs.
const char* const kBuildFiles[] = {"Olvex_campaign_temp_file.bin", "Olvex_campaign_temp_file.tmp",
                                   "header_info_temp_file.bin", "Olvex_campaign_temp_package.bin"};

// What the three tools disagree on, one line each; empty when they agree.
std::vector<std::string> Examine(const Scratch& s, const CampaignTree& tree, double seconds,
                                 TreeRuns& runs) {
    const std::vector<std::string> words = Words(tree.Name);
    std::vector<std::string> check = {QdxExe(), "check", tree.Game};
    check.insert(check.end(), words.begin(), words.end());
    check.insert(check.end(), {"--code", kCode, "--version", kVersion, "--json"});
    // Checked first, on the tree as it was made: check writes nothing.
    runs.Check = RunTimed(s.Path(), check, seconds);
    if (!runs.Check.TimedOut && runs.Check.Dropped == 0) {
        KeepDocument(check, runs.Check.Status, runs.Check.Output);
    }

    std::vector<std::string> pack = {CampaignExe(), kCode, kVersion};
    pack.insert(pack.end(), words.begin(), words.end());
    runs.Pack = RunTimed(s / tree.Game, pack, seconds);

    const std::string package = tree.Game + "/" + tree.Name + ".QDX";
    if (!runs.Pack.TimedOut && runs.Pack.Status == 0) {
        runs.Verify = RunTimed(s.Path(), {QdxExe(), "verify", package, tree.Game}, seconds);
        runs.Verified = true;
        // A package holds the campaign's name in capitals: where the game
        // folder spells the campaign's folders in more than one way, verify
        // says so and is told the name as the packer was given it.
        if (runs.Verify.Status == 1 &&
            runs.Verify.Output.find("folder: the game folder holds the campaign's places in more "
                                    "than one spelling") == 0) {
            runs.Verify = RunTimed(
                s.Path(), {QdxExe(), "verify", package, tree.Game, "--campaign", tree.Name},
                seconds);
        }
    }

    std::vector<std::string> faults;
    std::ostringstream limit;
    limit << " did not end within " << seconds << " s and was killed";
    if (runs.Check.TimedOut) {
        faults.push_back("check" + limit.str());
    }
    if (runs.Pack.TimedOut) {
        faults.push_back("the packer" + limit.str());
    }
    if (runs.Verified && runs.Verify.TimedOut) {
        faults.push_back("verify" + limit.str());
    }
    if (runs.Verified && !runs.Verify.TimedOut && runs.Verify.Status != 0) {
        faults.push_back("verify ended with status " + std::to_string(runs.Verify.Status) +
                         ", not 0");
    }

    nlohmann::json& plan = runs.Plan;
    if (!runs.Check.TimedOut) {
        try {
            plan = nlohmann::json::parse(runs.Check.Output);
        } catch (const nlohmann::json::exception&) {
            faults.push_back(
                "check (status " + std::to_string(runs.Check.Status) + ") wrote no JSON document" +
                (runs.Check.Dropped > 0
                     ? ", but " + std::to_string(runs.Check.Output.size() + runs.Check.Dropped) +
                           " bytes, of which only the first were kept"
                     : std::string()));
        }
    }
    if (plan.is_object()) {
        const bool ok = Member(plan, "ok") == true;
        if (runs.Check.Status != (ok ? 0 : 1)) {
            faults.push_back("check ended with status " + std::to_string(runs.Check.Status) +
                             " after saying ok: " + (ok ? "true" : "false"));
        }
        const int64_t first = Number(plan, "packer_status");
        const nlohmann::json& problems = Member(plan, "problems");
        const nlohmann::json& front =
            problems.is_array() && !problems.empty() ? problems[0] : nlohmann::json();
        if (!ok && (Number(front, "status") != first ||
                    Number(front, "status_on_linux") != (first & 0xFF))) {
            faults.push_back("check's packer_status " + std::to_string(first) +
                             " is not the status of its first problem");
        }
        if (!runs.Pack.TimedOut && runs.Pack.Status == 0) {
            if (!ok) {
                faults.push_back("the packer built the package, but check says it would end "
                                 "with status " +
                                 std::to_string(first));
            } else {
                std::error_code error;
                const uintmax_t built = fs::file_size(s / package, error);
                const int64_t planned = Number(Member(plan, "plan"), "package_length");
                if (error || planned < 0 || built != static_cast<uintmax_t>(planned)) {
                    faults.push_back("check planned a package of " + std::to_string(planned) +
                                     " bytes, the packer wrote " +
                                     (error ? "none" : std::to_string(built)));
                }
            }
        } else if (!runs.Pack.TimedOut) {
            if (ok) {
                faults.push_back("the packer ended with status " +
                                 std::to_string(runs.Pack.Status) +
                                 ", but check says the campaign can be packed");
            } else if ((first & 0xFF) != runs.Pack.Status) {
                faults.push_back("the packer ended with status " +
                                 std::to_string(runs.Pack.Status) + ", check says " +
                                 std::to_string(first) + " (" + std::to_string(first & 0xFF) +
                                 " on Linux)");
            }
        }
    }

    // After every status but 999 nothing of the build is left.
    if (!runs.Pack.TimedOut && runs.Pack.Status != 999 % 256) {
        std::vector<std::string> left;
        for (const char* name : kBuildFiles) {
            if (fs::exists(fs::symlink_status(s / tree.Game / name))) {
                left.push_back(name);
            }
        }
        if (runs.Pack.Status != 0 && fs::exists(fs::symlink_status(s / package))) {
            left.push_back(tree.Name + ".QDX");
        }
        for (const std::string& name : left) {
            faults.push_back("the packer (status " + std::to_string(runs.Pack.Status) + ") left " +
                             name + " in the game folder");
        }
    }
    return faults;
}

// A tool's output for the report: the packer's usage text left out, and the
// middle of a long output.
std::string Shown(const std::string& text) {
    constexpr size_t kHalf = 3000;
    std::string shown = text;
    const size_t echo = shown.find("Campaign Name is:");
    if (echo != std::string::npos && echo > 0) {
        shown = "[usage text left out]\n" + shown.substr(echo);
    }
    if (shown.size() > 2 * kHalf + 200) {
        shown = shown.substr(0, kHalf) + "\n[... " + std::to_string(shown.size() - 2 * kHalf) +
                " bytes left out ...]\n" + shown.substr(shown.size() - kHalf);
    }
    return shown;
}

std::string Indented(const std::string& text) {
    std::string out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        out += "    " + line + "\n";
    }
    return out;
}

// check's document in short: its verdict, its problems and its plan.
std::string CheckFacts(const nlohmann::json& plan) {
    std::ostringstream out;
    out << "ok: " << Member(plan, "ok") << ", status " << Number(plan, "status")
        << ", packer_status " << Number(plan, "packer_status") << "\n";
    const nlohmann::json& problems = Member(plan, "problems");
    for (size_t k = 0; k < Count(plan, "problems"); ++k) {
        if (k == 20) {
            out << "... " << problems.size() - k << " more problems\n";
            break;
        }
        const nlohmann::json& problem = problems[k];
        out << "problem: status " << Number(problem, "status") << " ("
            << Number(problem, "status_on_linux") << "), " << Text(problem, "kind") << ": "
            << Text(problem, "text");
        const nlohmann::json& paths = Member(problem, "paths");
        for (size_t n = 0; n < Count(problem, "paths"); ++n) {
            out << " " << Text(paths[n], "path");
        }
        out << "\n";
    }
    const nlohmann::json& notes = Member(plan, "notes");
    out << "notes: " << Count(notes, "unrecognized") << " unrecognized, "
        << Number(notes, "ignored_file_count") << " ignored, " << Count(notes, "not_entered")
        << " not entered, " << Count(notes, "empty_folders") << " empty folders, "
        << Count(notes, "without_copy") << " sprites without a header copy\n";
    const nlohmann::json& facts = Member(plan, "plan");
    out << "plan: " << Number(facts, "file_count") << " files, " << Number(facts, "bytes")
        << " bytes, " << Number(facts, "chunk_count") << " chunks, "
        << Number(facts, "header_copy_count") << " header copies, package of "
        << Number(facts, "package_length") << " bytes\n";
    return out.str();
}

std::string RunReport(const char* what, const TimedResult& run,
                      const nlohmann::json& plan = nlohmann::json()) {
    std::ostringstream out;
    out << "  " << what << ": status " << run.Status
        << (run.TimedOut ? " (killed at the limit)" : "") << ", " << std::fixed
        << std::setprecision(2) << run.Seconds << " s";
    if (run.Dropped > 0) {
        out << ", " << run.Dropped << " bytes of output not kept";
    }
    out << "\n" << Indented(plan.is_object() ? CheckFacts(plan) : Shown(run.Output));
    if (!run.Error.empty()) {
        out << "  " << what << ", standard error:\n" << Indented(Shown(run.Error));
    }
    return out.str();
}

std::string TreeReport(const CampaignTree& tree, const std::vector<std::string>& faults,
                       const TreeRuns& runs) {
    std::ostringstream out;
    out << "Tree " << tree.Seed << " (campaign \"" << tree.Name << "\"";
    for (const std::string& trait : tree.Traits) {
        out << "; " << trait;
    }
    out << ")\n  made again alone by: tests/campaign-trees.sh " << tree.Seed
        << " 1 (with the same OLVEX_EXE, OLVEX_QDX_EXE and OLVEX_RUNNER)\n";
    for (const std::string& fault : faults) {
        out << "  - " << fault << "\n";
    }
    out << "  the tree (\"outside\" lies beside the game folder):\n" << Indented(tree.Listing());
    out << RunReport("check --json", runs.Check, runs.Plan);
    out << RunReport("Olvex_campaign", runs.Pack);
    if (runs.Verified) {
        out << RunReport("verify", runs.Verify);
    }
    return out.str();
}

TEST(CampaignTrees, PackCheckAndVerifyAgree) {
    const uint64_t first = Setting("OLVEX_TREES_SEED", kFirstSeed);
    const uint64_t count = Setting("OLVEX_TREES_COUNT", UnderEmulator() ? 50 : 500);
    const double seconds = static_cast<double>(Setting("OLVEX_TREES_TIMEOUT", 20));
    const uint64_t maxFailures = Setting("OLVEX_TREES_MAX_FAILURES", 10);
    const char* keep = std::getenv("OLVEX_TREES_KEEP");

    TreeKinds kinds;
    if (UnderEmulator()) {
        // Wine lists a link as what it leads to, as Windows lists a link or
        // a junction; links that lead back up (to "." or "..") are walked as
        // on Windows, until the path grows too long. But a link to "/" opens
        // the whole machine as one drive, which no Windows folder does, and
        // a link that leads nowhere is left out of Wine's listing, where
        // Windows lists it and fails to open it.
        kinds.RootLinks = false;
        kinds.BrokenLinks = false;
        // A Windows folder cannot hold two names that differ only in letter
        // case.
        kinds.CaseTwins = false;
        // The Windows build names files in the system's code page, which is
        // not the one that the Linux names are written in here.
        kinds.HostNames = false;
    }

    std::vector<std::string> failed;
    std::map<int, int> packerStatuses; // -1: killed at the limit
    uint64_t made = 0;
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t k = 0; k < count; ++k) {
        if (maxFailures > 0 && failed.size() >= maxFailures) {
            break;
        }
        const CampaignTree tree = MakeCampaignTree(first + k, kinds);
        Scratch s;
        tree.Write(s.Path());
        ++made;
        TreeRuns runs;
        const std::vector<std::string> faults = Examine(s, tree, seconds, runs);
        ++packerStatuses[runs.Pack.TimedOut ? -1 : runs.Pack.Status];
        if (faults.empty()) {
            continue;
        }
        failed.push_back(
            std::to_string(tree.Seed) + ": " + faults.front() +
            (faults.size() > 1 ? " (and " + std::to_string(faults.size() - 1) + " more)" : ""));
        const std::string report = TreeReport(tree, faults, runs);
        if (failed.size() <= kShownWhole) {
            ADD_FAILURE() << report;
        }
        if (keep != nullptr && keep[0] != '\0') {
            // The tree as the tools left it, and the report beside it.
            const fs::path copy = fs::path(keep) / ("tree-" + std::to_string(tree.Seed));
            std::error_code error;
            fs::remove_all(copy, error);
            fs::create_directories(copy, error);
            fs::copy(s.Path(), copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
                     error);
            std::ofstream(copy / "report.txt") << report;
        }
    }

    std::ostringstream summary;
    summary << "Campaign trees " << first << " to " << first + made - 1 << ": " << made << " made, "
            << failed.size() << " failed, in " << std::fixed << std::setprecision(1)
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
            << " s";
    if (made < count) {
        summary << "; stopped after " << failed.size()
                << " failing trees (OLVEX_TREES_MAX_FAILURES)";
    }
    summary << "\n  the packer's statuses:";
    for (const auto& [status, trees] : packerStatuses) {
        summary << " " << (status < 0 ? std::string("killed") : std::to_string(status)) << " ("
                << trees << " trees)";
    }
    summary << "\n";
    for (const std::string& line : failed) {
        summary << "  " << line << "\n";
    }
    if (failed.empty()) {
        std::cout << summary.str() << std::flush;
    } else {
        ADD_FAILURE() << summary.str();
    }
}

} // namespace
} // namespace qdxtest
