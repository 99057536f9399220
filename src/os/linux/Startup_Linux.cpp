/*
 * Prepares the process before the game's entry point runs. RunGame filters the arguments, searches
 * for a resources directory, changes into it, and calls the entry point only if that worked. The
 * search tries its candidates in order and stops at the first directory; its result carries either
 * that path or the reasons for the failures, which EnterResourcesDirectory turns into the error
 * text.
 */
#include "os/linux/Startup.h"

#include "core/Diagnostic.h"
#include "os/linux/FileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#ifndef VORTELIA_INSTALL_DATA_DIR
#define VORTELIA_INSTALL_DATA_DIR "/usr/local/share/vortelia"
#endif

namespace OS {

namespace {

// On failure the label in where goes before the path, giving for example "VORTELIA_RESOURCES=/data
// (missing)".
bool consider(ResourceSearch& search, const std::string& where, const std::string& dir)
{
    if (FileSystem::TypeOf(dir) == FileSystem::Type::Directory) {
        search.directory = dir;
        return true;
    }
    search.searched.push_back(where + dir + " (" +
        (FileSystem::TypeOf(dir) == FileSystem::Type::Missing ? "missing" : "not a directory") + ")");
    return false;
}

} // namespace

ResourceSearch FindResourcesDirectory(const char* fromEnvironment, const std::string& executableDirectory,
    const std::string& installDirectory)
{
    ResourceSearch search;
    // An unset or empty variable is skipped and leaves no entry in searched.
    if (fromEnvironment && fromEnvironment[0] &&
        consider(search, "VORTELIA_RESOURCES=", fromEnvironment))
        return search;
    if (!executableDirectory.empty() &&
        consider(search, "", executableDirectory + "/resources"))
        return search;
    // The last candidate's result can be ignored: on failure directory stays empty, which is what
    // EnterResourcesDirectory tests.
    if (!installDirectory.empty())
        consider(search, "", installDirectory);
    return search;
}

ResourceSearch FindResourcesDirectory()
{
    return FindResourcesDirectory(std::getenv("VORTELIA_RESOURCES"), ExecutableDirectory(), InstallDataDirectory());
}

std::string ExecutableDirectory()
{
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return std::string();
        // readlink cuts a long path silently and adds no terminator, so a completely filled buffer
        // may hold a truncated path: 256 bytes returned means another try with 512.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    const std::size_t slash = buffer.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    // "/opt/v/game" gives "/opt/v"; "/game" keeps its slash, since an empty result would mean
    // failure.
    return slash == 0 ? std::string("/") : buffer.substr(0, slash);
}

const char* InstallDataDirectory()
{
    return VORTELIA_INSTALL_DATA_DIR;
}

int EnterResourcesDirectory(const ResourceSearch& search)
{
    if (!search.directory.empty()) {
        if (chdir(search.directory.c_str()) == 0)
            return 0;
        PrintDiagnostic("Vortelia cannot enter its resources directory " + search.directory + ": " +
                            std::strerror(errno) + "\n",
                        DiagnosticStream::Error);
        return 1;
    }
    std::string text = "Vortelia cannot find its resources directory. It looked at:\n";
    for (const std::string& place : search.searched)
        text += "  " + place + "\n";
    text += "Set VORTELIA_RESOURCES to the directory that holds the game's content.\n";
    PrintDiagnostic(text, DiagnosticStream::Error);
    return 1;
}

int DropLaunchArguments(int argc, char** argv)
{
    // Compacts in place: kept never passes i, so no unread argument is overwritten. {"game",
    // "-psn_0", "-x"} becomes {"game", "-x", null} and returns 2.
    int kept = argc > 0 ? 1 : 0;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "-psn", 4) != 0)
            argv[kept++] = argv[i];
    if (argc > 0)
        argv[kept] = nullptr;
    return kept;
}

int RunGame(int argc, char** argv, int (*entry)(int, char**))
{
    argc = DropLaunchArguments(argc, argv);
    if (const int status = EnterResourcesDirectory(FindResourcesDirectory()); status != 0)
        return status;
    return entry(argc, argv);
}

} // namespace OS
