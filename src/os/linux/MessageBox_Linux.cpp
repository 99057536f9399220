#include "os/MessageBox.h"

#include "core/Diagnostic.h"
#include "os/Text.h"
#include "os/linux/FileSystem.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace OS {

namespace {

// The program's full name on the PATH, or "" when there is none. Empty
// entries (the working directory) are not searched.
std::string findOnPath(const char* program)
{
    const char* env = std::getenv("PATH");
    const std::string path = env ? env : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string dir = path.substr(start, end - start);
        start = end + 1;
        if (dir.empty() || dir[0] != '/')
            continue;
        const std::string candidate = dir + "/" + program;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

// Runs the alert window and waits for it. The message goes through a pipe
// ("-file -"), so a message that begins with '-' is never read as an option.
void showWindow(const std::string& program, const std::string& title, const std::string& message)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    const char* argv[] = {"xmessage", "-center", "-title", title.c_str(), "-buttons", "OK:0",
        "-default", "OK", "-file", "-", nullptr};
    const pid_t child = fork();
    if (child < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return;
    }
    if (child == 0) {
        // dup2 clears close-on-exec on the copy only.
        if (dup2(pipeFds[0], STDIN_FILENO) < 0)
            _exit(127);
        execv(program.c_str(), const_cast<char* const*>(argv));
        _exit(127);
    }
    close(pipeFds[0]);
    // A window that failed to start must not kill the game with SIGPIPE.
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    FileSystem::WriteAll(pipeFds[1], message);
    close(pipeFds[1]);
    sigaction(SIGPIPE, &old, nullptr);
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

void DisplayMessageBox(const wchar_t* title, const wchar_t* message)
{
    const std::string t = UTF8FromWide(title ? title : L"");
    const std::string m = UTF8FromWide(message ? message : L"");
    std::fflush(stdout);
    PrintDiagnostic(t + "\n" + m + "\n", DiagnosticStream::Error);

    const char* display = std::getenv("DISPLAY");
    if (!display || !display[0])
        return;
    const std::string program = findOnPath("xmessage");
    if (!program.empty())
        showWindow(program, t, m);
}

} // namespace OS
