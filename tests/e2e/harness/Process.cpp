/*
 * Starts a program with fork and exec, then follows it through its pid, its wait status and, with
 * a line channel, two pipes. Running() is the one place that calls waitpid; Signal, Wait and the
 * destructor go through it, so the child is reaped once and its status is kept for later calls.
 * WriteLine and ReadLine need lineChannel and throw std::logic_error without it. Run wraps the
 * whole life of a command in one call.
 */
#include "harness/Process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace E2E {

namespace {

// Runs in the forked child when it cannot become the program. The parent sees no exception, just a
// child that exits with 127 and a message on its standard error.
[[noreturn]] void childFailed(const char* what)
{
    // Taken before the writes, which may change errno.
    const char* reason = std::strerror(errno);
    (void)!write(2, what, std::strlen(what));
    (void)!write(2, ": ", 2);
    (void)!write(2, reason, std::strlen(reason));
    (void)!write(2, "\n", 1);
    // Unlike exit, _exit neither runs the atexit handlers copied from the parent nor flushes its
    // stdio buffers a second time.
    _exit(127);
}

} // namespace

Process::Process(const std::vector<std::string>& argv, const Options& options)
{
    if (argv.empty())
        throw std::invalid_argument("a process needs a program");
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    // Close-on-exec keeps the parent's pipe ends out of the started program, and both pipes out of
    // children started later. The copies dup2 makes on 0 and 1 lack the flag and so survive the
    // exec.
    if (options.lineChannel && (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0))
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));

    // Everything the child needs is prepared before fork: after it only
    // async-signal-safe calls are made.
    std::vector<std::string> envStrings;
    // An inherited variable is dropped when the options set it too, so the child sees one value:
    // DISPLAY=:0 here and {DISPLAY: ":5"} in the options give just DISPLAY=:5. A name in both
    // removed and environment is still passed, with the value from environment.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        const bool isRemoved =
            std::find(options.removed.begin(), options.removed.end(), name) != options.removed.end();
        if (!options.environment.count(name) && !isRemoved)
            envStrings.push_back(entry);
    }
    for (const auto& [name, value] : options.environment)
        envStrings.push_back(name + "=" + value);
    // The pointers are taken once envStrings is complete, since a later push_back could move the
    // strings they point into. The null pointer marks the end of the list for exec.
    std::vector<char*> envp;
    for (std::string& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& s : args)
        argp.push_back(s.data());
    argp.push_back(nullptr);
    const std::string output = options.outputFile.empty() ? "/dev/null" : options.outputFile;
    const std::string errors = options.errorFile;

    child = fork();
    if (child < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        // Its own process group, so a test's signal reaches only the child.
        setpgid(0, 0);
        // Opened for appending, so standard output and error can share the file without
        // overwriting each other, and a second run adds to what the first left.
        const int log = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log < 0)
            childFailed("open output");
        if (options.lineChannel) {
            dup2(in[0], 0);
            dup2(out[1], 1);
        } else {
            const int null = open("/dev/null", O_RDONLY);
            dup2(null, 0);
            dup2(log, 1);
        }
        if (errors.empty()) {
            dup2(log, 2);
        } else {
            const int errorLog = open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (errorLog < 0)
                childFailed("open error output");
            dup2(errorLog, 2);
        }
        // Returns only on failure, so reaching the next line means the program was not started.
        execvpe(argp[0], argp.data(), envp.data());
        childFailed(argp[0]);
    }
    // The parent gives up the child's ends. If out[1] stayed open here, ReadLine would never see
    // the end of the output after the child is gone.
    if (options.lineChannel) {
        close(in[0]);
        close(out[1]);
        toChild = in[1];
        fromChild = out[0];
    }
}

Process::~Process()
{
    if (Running()) {
        kill(child, SIGKILL);
        Wait(std::chrono::seconds(10));
    }
    if (toChild >= 0)
        close(toChild);
    if (fromChild >= 0)
        close(fromChild);
}

bool Process::Running()
{
    // Once reaped, the pid may belong to another process, so it is not asked about again.
    if (status || child <= 0)
        return false;
    int s = 0;
    const pid_t r = waitpid(child, &s, WNOHANG);
    if (r == child) {
        status = s;
        return false;
    }
    // 0 means the child has not ended. An error also counts as not running but leaves status
    // empty, so Wait then gives nullopt.
    return r == 0;
}

void Process::Signal(int signal)
{
    if (Running())
        kill(child, signal);
}

// Checks every 20 ms and looks at the child before the clock, so a timeout of zero still makes one
// check. A child that outlasts the timeout is left running.
std::optional<int> Process::Wait(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status;
}

void Process::WriteLine(const std::string& line)
{
    if (toChild < 0)
        throw std::logic_error("the process has no line channel");
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        // A pipe may take part of the text; done marks where the next write goes on.
        const ssize_t n = write(toChild, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("write to child: ") + std::strerror(errno));
        }
        done += std::size_t(n);
    }
}

// Bytes read past a line end stay in pending for the next call: after "a\nb" arrives, this returns
// "a" and keeps "b". A line cut off by the timeout is kept too and can be completed later, but a
// last line without a newline is not returned.
std::optional<std::string> Process::ReadLine(std::chrono::milliseconds timeout)
{
    if (fromChild < 0)
        throw std::logic_error("the process has no line channel");
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::size_t newline = pending.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            return line;
        }
        // Worked out anew on each round, so output that trickles in without a newline cannot
        // stretch the timeout.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd p{fromChild, POLLIN, 0};
        const int r = poll(&p, 1, int(left.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return std::nullopt;
        char buffer[4096];
        const ssize_t n = read(fromChild, buffer, sizeof buffer);
        if (n <= 0)
            return std::nullopt;
        pending.append(buffer, std::size_t(n));
    }
}

int Run(const std::vector<std::string>& argv, const Environment& environment, std::chrono::milliseconds timeout,
        const std::string& outputFile)
{
    Process::Options options;
    options.environment = environment;
    options.outputFile = outputFile;
    Process process(argv, options);
    // After a timeout the destructor of process kills the command. Exit status 3 gives 3; a
    // timeout or death by a signal gives -1.
    const std::optional<int> status = process.Wait(timeout);
    if (!status || !WIFEXITED(*status))
        return -1;
    return WEXITSTATUS(*status);
}

std::string DescribeStatus(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return "exited with " + std::to_string(WEXITSTATUS(waitStatus));
    if (WIFSIGNALED(waitStatus))
        return "killed by signal " + std::to_string(WTERMSIG(waitStatus));
    return "wait status " + std::to_string(waitStatus);
}

} // namespace E2E
