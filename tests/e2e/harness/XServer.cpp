/*
 * Runs one Xvfb process and drives its display with xdotool and xwd. The constructor reads the
 * display number from a pipe and stores it in display, which later commands receive through
 * DisplayEnvironment(). Key presses and typed text first go through pointerIntoWindow(), which
 * asks GameWindow() for the window's place and so waits until the window exists. The destructor
 * sends SIGTERM and waits up to five seconds.
 */
#include "harness/XServer.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace E2E {

XServer::XServer(const std::string& screen)
{
    int fds[2];
    // The write end must reach Xvfb, so only the read end is close-on-exec.
    if (pipe(fds) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    Process::Options options;
    server = std::make_unique<Process>(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen",
                                                                 "0", screen, "-nolisten", "tcp", "-noreset"},
                                       options);
    // While this process held the write end, an Xvfb that died early would cause no end of file,
    // and the loop below would sit out its timeout.
    close(fds[1]);
    std::string number;
    // Reads byte by byte up to the newline, so "99\n" gives ":99". The 20 seconds apply to each
    // byte, not to the whole number.
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0)
            break;
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty())
        throw std::runtime_error("Xvfb did not name its display");
    display = ":" + number;
}

XServer::~XServer()
{
    server->Signal(SIGTERM);
    server->Wait(std::chrono::seconds(5));
}

void XServer::xdotool(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "xdotool");
    if (Run(arguments, DisplayEnvironment()) != 0)
        throw std::runtime_error("xdotool failed on " + display);
}

XServer::Geometry XServer::GameWindow()
{
    char name[] = "/tmp/vortelia-window-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        throw std::runtime_error("no temporary file for xdotool");
    close(fd);
    const int status = Run({"xdotool", "search", "--sync", "--name", "^Vortelia$", "getwindowgeometry", "--shell"},
                           DisplayEnvironment(), std::chrono::seconds(30), name);
    std::ifstream in(name);
    Geometry g;
    for (std::string line; std::getline(in, line);) {
        // For "WIDTH=800" eq is 5, the key is "WIDTH" and atol starts at the 8. Lines with other
        // keys are ignored.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const long value = std::atol(line.c_str() + eq + 1);
        if (key == "X")
            g.x = int(value);
        else if (key == "Y")
            g.y = int(value);
        else if (key == "WIDTH")
            g.width = unsigned(value);
        else if (key == "HEIGHT")
            g.height = unsigned(value);
    }
    in.close();
    // Removed before the check, so that the throw leaves no file behind.
    unlink(name);
    if (status != 0 || g.width == 0)
        throw std::runtime_error("no game window on " + display);
    return g;
}

void XServer::pointerIntoWindow()
{
    const Geometry g = GameWindow();
    // A 640 by 480 window at (100, 50) gives (420, 290). Without the casts the sums would be
    // unsigned, and a negative x or y would wrap.
    xdotool({"mousemove", std::to_string(g.x + int(g.width) / 2), std::to_string(g.y + int(g.height) / 2)});
}

void XServer::Keys(const std::vector<std::string>& keys)
{
    pointerIntoWindow();
    for (const std::string& key : keys)
        xdotool({"key", "--delay", "60", key});
}

void XServer::KeyDown(const std::string& key)
{
    pointerIntoWindow();
    xdotool({"keydown", key});
}

// Leaves the pointer where it is, unlike KeyDown.
void XServer::KeyUp(const std::string& key)
{
    xdotool({"keyup", key});
}

void XServer::Type(const std::string& text)
{
    pointerIntoWindow();
    xdotool({"type", "--delay", "60", text});
}

bool XServer::Screenshot(const std::string& path)
{
    return Run({"xwd", "-root", "-silent", "-out", path}, DisplayEnvironment()) == 0;
}

} // namespace E2E
