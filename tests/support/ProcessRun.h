// Runs another program and collects what it prints (POSIX only).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
    int Status = -1;                // as a POSIX parent sees it (low 8 bits)
    std::string Output;             // standard output, carriage returns removed
    std::vector<std::string> Lines; // standard output split into lines
    std::string Raw;                // standard output as the program wrote it
    std::string Error;              // standard error, carriage returns removed, if kept
    std::string ErrorRaw;           // standard error as the program wrote it, if kept
    long MaxResidentKiB = 0;        // the program's peak memory, if RunProgram collected it
};

// How RunProgram treats a program beyond its command line and folder.
struct RunOptions {
    enum class ErrorOutput {
        Drop,     // standard error goes to /dev/null
        Pipe,     // standard error is read into RunResult::Error
        Terminal, // standard error is a pseudo-terminal, read into RunResult::Error
        // Standard output and standard error are one pseudo-terminal, as in
        // a console window; all of it is read into RunResult::Output (and
        // Raw), interleaved as the program wrote it.
        SharedTerminal,
    };
    ErrorOutput Errors = ErrorOutput::Drop;
    // Extra NAME=VALUE settings added to the inherited environment.
    std::vector<std::string> Environment;
};

// Runs a command line (program and arguments, the program looked up on the
// PATH) in a folder, with no input, and waits for its end; its error output
// is dropped unless the options keep it.
RunResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                     const RunOptions& options = {});

// The status of a child from its wait status: the exit status, or 128 plus
// the number of the signal that ended it.
int StatusOfWait(int waitStatus);

// A program started in a folder, with no input, that runs while the test
// watches it: the test reads its standard output as it comes, may close the
// pipe under it (a reader that goes away) or signal it, and then collects
// its end. Signals start with their default actions in the program, whatever
// the test's own are. Its error output is dropped, or goes to a
// pseudo-terminal whose bytes the test collects.
class RunningProgram {
  public:
    enum class Output {
        Pipe,   // standard output is a pipe that the test reads
        Closed, // the program starts with descriptor 1 closed
        File,   // standard output is a new file, outputFile, that the test reads later
    };
    enum class Errors {
        Drop,     // standard error goes to /dev/null
        Terminal, // standard error is a pseudo-terminal, collected in RunResult::ErrorRaw
    };

    RunningProgram(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                   Output output = Output::Pipe, const std::filesystem::path& outputFile = {},
                   Errors errors = Errors::Drop);
    ~RunningProgram(); // kills and collects a program still running
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Started() const { return Pid > 0; }
    // Sends a signal; false when the program has already been collected.
    bool Signal(int signal);
    // Reads output until it holds at least the given number of lines, or
    // the pipe ends, or the time is up; true when the lines are there.
    bool ReadLines(size_t lines, int milliseconds);
    // Reads the error terminal until what it has shown holds text, or the
    // time is up; true when the text is there.
    bool ReadErrorsUntil(const std::string& text, int milliseconds);
    // Closes the test's end of the pipe: later writes of the program fail.
    void CloseOutput();
    // True while the program has not ended (it is not collected here).
    bool Running() const;
    // Waits up to the time for the end, reading the rest of the output, and
    // kills the program if it is still running then. Status and output as
    // RunProgram gives them.
    RunResult Finish(int milliseconds);
    // After Finish: the signal that ended the program, 0 if it exited.
    int EndingSignal() const { return TermSignal; }

  private:
    int Pid = -1;
    int Read = -1;      // the test's end of the output pipe, or -1
    int ErrorRead = -1; // the test's end of the error terminal, or -1
    bool Collected = false;
    int TermSignal = 0;
    std::string Seen;       // the output read so far
    std::string ErrorsSeen; // the error terminal's bytes read so far
};

} // namespace testsupport
