// What the platform does before the game's own entry point runs: drop the
// desktop's launch argument and make the resources directory the working
// directory, so that every content name resolves there.
#pragma once

#include <string>
#include <vector>

namespace OS {

struct ResourceSearch {
    // The directory found; "" when there is none.
    std::string directory;
    // Every place looked at, in order, each with why it did not serve.
    std::vector<std::string> searched;
};

// Looks, in order, at the given VORTELIA_RESOURCES value (may be null),
// "resources" in the executable's directory (may be ""), and the install
// data directory.
ResourceSearch FindResourcesDirectory(const char* fromEnvironment, const std::string& executableDirectory,
    const std::string& installDirectory);
// The same with this process's environment, executable and installation.
ResourceSearch FindResourcesDirectory();

// The directory of the running executable ("" when /proc cannot say).
std::string ExecutableDirectory();
// <prefix>/share/vortelia of this build.
const char* InstallDataDirectory();

// Makes the found directory the working directory and returns 0; without
// one (or when it cannot be entered) writes where it looked to standard
// error and returns the exit status 1.
int EnterResourcesDirectory(const ResourceSearch& search);

// Drops every argument after the program name that begins with "-psn";
// returns the new count, argv stays null-terminated.
int DropLaunchArguments(int argc, char** argv);

// The whole start-up: drops the launch argument, enters the resources
// directory (returning 1 without one) and then returns entry's result.
int RunGame(int argc, char** argv, int (*entry)(int, char**));

} // namespace OS
