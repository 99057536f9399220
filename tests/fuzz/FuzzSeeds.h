// The seeds of a fuzz target, named by a seed list that the build writes
// for each target (build*/fuzz/<name>.seeds, from vortelia_fuzz's SEEDS).
// One line each:
//   files <directory> <pattern>   every file below the directory whose name
//                                 matches the shell pattern
//   bundle <directory> <pattern>  the same, each followed by the files it
//                                 names in src="..." attributes and by the
//                                 files those name, as one input of
//                                 sections (see Fuzz::sections)
//   generate <name>               inputs made here by code, for formats that
//                                 exist only on the wire (see FuzzSeeds.cpp)
// Directories that do not exist (content not built yet) give no seeds.
#pragma once

#include <string>
#include <vector>

namespace Fuzz {

struct Seed {
    std::string origin;
    std::string bytes;
};

std::vector<Seed> seedsOf(const std::string& listFile);
std::string readWhole(const std::string& path);

// The bytes of the generated seeds; public for the targets' own checks.
std::vector<std::string> controllerSeeds();
std::vector<std::string> dataStreamSeeds();
std::vector<std::string> preferencesSeeds();
std::vector<std::string> worldSeeds();

} // namespace Fuzz
