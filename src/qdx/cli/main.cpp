// Olvex_qdx: inspects, verifies, extracts and prints campaign packages.
#include "console/ProgressLine.h"
#include "platform/CodePage.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/NameMatch.h"
#include "platform/StandardStreams.h"
#include "qdx/cli/CommandTable.h"
#include "qdx/cli/DroppedPath.h"
#include "qdx/common/ExitStatus.h"
#include "qdx/common/NameCodec.h"
#include "qdx/common/TextFormat.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace {

// What ends the program when an exception escapes, the process-wide handler:
// memory that ran out ends it as memory running out anywhere else does, also
// before main, where the command-line library builds objects of its own that
// no try block reaches. Anything else is a crash, as before.
[[noreturn]] void EndOnEscapedException() {
    if (const std::exception_ptr escaped = std::current_exception()) {
        try {
            std::rethrow_exception(escaped);
        } catch (const std::bad_alloc&) {
            std::fputs("Olvex_qdx: memory ran out\n", stderr);
            plat::EndConsoleText();
            std::_Exit(qdx::kStatusNoMemory);
        } catch (...) {
        }
    }
    std::abort();
}

// Installed before every other object of the program is built.
struct EscapedExceptionHandler {
    EscapedExceptionHandler() { std::set_terminate(EndOnEscapedException); }
};
__attribute__((init_priority(101))) const EscapedExceptionHandler kEscapedExceptionHandler;

// OLVEX_VERSION is the project's version, which the build defines.
constexpr const char* kVersion =
    "Olvex_qdx " OLVEX_VERSION " (campaign packages of format 0x0001000F)";

// The command close to a word that names none; null when none is close.
const char* CloseCommand(const std::string& word) {
    const char* best = nullptr;
    size_t bestDistance = 0;
    for (const qdx::Command& command : qdx::Commands()) {
        const size_t d = plat::NameDistance(word, command.Name);
        if (plat::IsCloseName(word, command.Name) && (best == nullptr || d < bestDistance)) {
            best = command.Name;
            bestDistance = d;
        }
    }
    return best;
}

// The commands, for a word that is close to none of them.
std::string CommandNames() {
    std::string names;
    for (const qdx::Command& command : qdx::Commands()) {
        names += std::string(names.empty() ? "" : ", ") + command.Name;
    }
    return names;
}

// The first argument that is not an option: the command, as the tool
// itself takes no option with a value.
const char* FirstWord(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-') {
            return argv[i];
        }
    }
    return nullptr;
}

// Whether standard output took everything written to it.
bool OutputWritten() {
    return plat::FlushStream(stdout) == 0 && std::ferror(stdout) == 0;
}

// The code page of the names in packages, as the packer takes it, made
// ready in codec; false, with the reason told, when it cannot be.
bool PrepareNames(qdx::NameCodec& codec) {
    const plat::CodePageChoice codePage = plat::ChosenCodePage();
    if (codePage.Number == 0) {
        std::fprintf(stderr,
                     "Olvex_qdx: OLVEX_CODEPAGE must be a code page number, such as 1252\n");
        return false;
    }
    std::string why;
    if (!codec.Init(codePage.Number, &why)) {
        std::fprintf(stderr, "Olvex_qdx: %s (OLVEX_CODEPAGE)\n", why.c_str());
        return false;
    }
    return true;
}

// Runs a command on the console of the process, and ends as the command
// ends: output that did not all arrive is a failure of its own, also when
// the command found nothing else wrong.
template <class Runner> int RunOnConsole(Runner run) {
    qdx::NameCodec codec;
    if (!PrepareNames(codec)) {
        return qdx::kStatusUsage;
    }
    qdx::Console io{stdout, stderr, &StderrProgress(), &codec};
    const int status = run(io);
    if (!OutputWritten() && (status == qdx::kStatusOk || status == qdx::kStatusProblems)) {
        return io.OutputNotWritten();
    }
    return status;
}

// Parses the command line and runs the command it names.
int Run(int argc, char** argv) {
    // A file or a folder dropped on the program comes as its one argument.
    if (argc == 2) {
        const std::string path = argv[1];
        switch (qdx::KindOfDroppedPath(argv[1])) {
        case qdx::DroppedPath::Package:
            return RunOnConsole([&](qdx::Console& io) { return qdx::RunDroppedPackage(path, io); });
        case qdx::DroppedPath::GameFolder:
            return RunOnConsole(
                [&](qdx::Console& io) { return qdx::RunDroppedGameFolder(path, io); });
        case qdx::DroppedPath::None:
            break;
        }
    }

    CLI::App app{"Inspects, verifies, extracts and prints Olvex campaign packages (.QDX).\n"
                 "Given a package alone (one dropped on the program), shows it with info and\n"
                 "verifies it; given a game folder alone, checks each of its campaigns.",
                 "Olvex_qdx"};
    app.set_version_flag("--version", kVersion);
    app.require_subcommand(1);
    // An argument that starts with '/' is a path on both builds; the
    // subcommands take this from the app as they are added.
    app.allow_windows_style_options(false);
    app.footer("Names are matched ignoring letter case, with '\\' or '/' between folders.\n"
               "Exit status: 0 ok, 1 problems found or files refused, 2 usage error, 3 the "
               "package cannot be read,\n4 the game folder cannot be read, 5 the output cannot "
               "be written, 6 memory ran out.");

    qdx::Arguments args;
    app.add_flag("--human", args.HumanSizes, qdx::kHumanHelp);
    for (const qdx::Command& command : qdx::Commands()) {
        command.Define(*app.add_subcommand(command.Name, command.Summary), args);
    }

    const char* word = FirstWord(argc, argv);
    if (word != nullptr && qdx::FindCommand(word) == nullptr) {
        const std::string usage = app.help();
        const char* close = CloseCommand(word);
        std::cerr << "Olvex_qdx: '" << qdx::EscapeControls(word) << "' is not a command; "
                  << (close != nullptr ? std::string("the closest is '") + close + "'"
                                       : "the commands are " + CommandNames())
                  << "\n\n"
                  << usage;
        return qdx::kStatusUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            // --help or --version, on standard output
            app.exit(e);
            if (!std::cout.flush() || !OutputWritten()) {
                std::fputs("Olvex_qdx: the standard output cannot be written\n", stderr);
                return qdx::kStatusCannotWrite;
            }
            return qdx::kStatusOk;
        }
        const std::string usage = app.help();
        std::cerr << "Olvex_qdx: " << qdx::EscapeControls(e.what()) << "\n\n" << usage;
        return qdx::kStatusUsage;
    }
    const std::vector<CLI::App*> chosen = app.get_subcommands();
    const qdx::Command* command =
        chosen.size() == 1 ? qdx::FindCommand(chosen.front()->get_name()) : nullptr;
    if (command == nullptr) {
        const std::string usage = app.help();
        std::cerr << "Olvex_qdx: no command given\n\n" << usage;
        return qdx::kStatusUsage;
    }

    // A JSON document is UTF-8, and a console shows it so.
    if (const CLI::Option* json = chosen.front()->get_option_no_throw("--json");
        json != nullptr && json->count() > 0) {
        plat::ConsoleTextMayBeUtf8();
    }
    return RunOnConsole([&](qdx::Console& io) {
        io.HumanSizes = args.HumanSizes;
        return command->Run(args, io);
    });
}

// The end of every run: the text shown, and in a console window of its own,
// which closes with the process, a wait for a key so that it can be read.
int Finish(int status) {
    plat::EndConsoleText();
    if (plat::ConsoleWindowIsOwn()) {
        std::fputs("\nPress Enter to close this window.\n", stderr);
        std::fflush(stderr);
        plat::WaitForKey();
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // Memory may run out anywhere, the command line's parsing included:
    // everything below ends as a command that ran out of memory ends. The
    // progress line is cleared before the line is printed, and neither
    // needs memory.
    // A closed standard stream stays one that writes fail on, never a file
    // that the command opens.
    if (!plat::HoldClosedStandardStreams()) {
        std::fputs("Olvex_qdx: a closed standard stream cannot be held closed\n", stderr);
        return qdx::kStatusCannotWrite;
    }
    // What a console shows, it shows as characters, not as bytes of the
    // code page.
    plat::StartConsoleText();
    try {
        return Finish(Run(argc, argv));
    } catch (const std::bad_alloc&) {
        ClearStderrProgress();
        std::fputs("Olvex_qdx: memory ran out\n", stderr);
        return Finish(qdx::kStatusNoMemory);
    }
}
