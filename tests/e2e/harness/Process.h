// Child processes of an end-to-end test: the game, its X server and the
// tools that type into it and photograph it. A child still running when
// its object goes is killed and reaped, so a failed test leaves nothing
// behind.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace E2E {

using Environment = std::map<std::string, std::string>;

class Process {
public:
    struct Options {
        // Added to (or replacing in) this process's environment.
        Environment environment;
        // Left out of what the child inherits from this process's environment.
        std::vector<std::string> removed;
        // Standard output and error go here (appended); /dev/null when empty.
        std::string outputFile;
        // Standard error goes here instead (appended), when given.
        std::string errorFile;
        // Standard input and output become pipes for ReadLine and WriteLine;
        // standard error still goes to outputFile.
        bool lineChannel = false;
    };

    Process(const std::vector<std::string>& argv, const Options& options);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return child; }
    bool Running();
    void Signal(int signal);
    // The wait status once the child ended within timeout; nullopt otherwise.
    std::optional<int> Wait(std::chrono::milliseconds timeout);

    void WriteLine(const std::string& line);
    // The next line without its end; nullopt when none came within timeout
    // or the child closed its output.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);

private:
    pid_t child = -1;
    std::optional<int> status;
    int toChild = -1;
    int fromChild = -1;
    std::string pending;
};

// Runs a command to its end (at most timeout) and gives its exit status,
// -1 when it did not exit normally in time.
int Run(const std::vector<std::string>& argv, const Environment& environment,
        std::chrono::milliseconds timeout = std::chrono::seconds(20), const std::string& outputFile = "");

// "Exited with 0", "killed by signal 6", ... for failure messages.
std::string DescribeStatus(int waitStatus);

} // namespace E2E
