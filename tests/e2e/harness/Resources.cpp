/*
 * Builds a tree of symbolic links to the real resources with one path left out, and for a
 * replacement writes a new file into that gap. Every altered copy comes from copyAround, which
 * uses one directory per test and empties it first, so a second call in the same test destroys the
 * earlier copy.
 */
#include "harness/Resources.h"

#include "harness/GameRun.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace E2E {

namespace fs = std::filesystem;

namespace {

fs::path realResources()
{
    const char* r = std::getenv("VORTELIA_RESOURCES");
    if (!r)
        throw std::runtime_error("VORTELIA_RESOURCES is not set");
    return r;
}

// Links every entry of from into to, except those skipped.
template <class Skip>
void linkEntries(const fs::path& from, const fs::path& to, Skip skip)
{
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from))
        if (!skip(entry.path().filename().string()))
            fs::create_symlink(entry.path(), to / entry.path().filename());
}

// A copy that links everything except the entry at relative; the
// directories on the way to it are made anew, holding links to the rest.
fs::path copyAround(const fs::path& relative)
{
    const fs::path copy = fs::path(ArtefactDirectory()) / "resources";
    // Removes the links of an earlier copy, not the files they point to.
    fs::remove_all(copy);
    fs::path from = realResources();
    fs::path to = copy;
    // For maps/greenvale the first round links everything but maps, and the second makes a real
    // maps directory with links to the other maps. Nothing is created for the last part, which
    // leaves the gap.
    for (auto part = relative.begin(); part != relative.end(); ++part) {
        const std::string name = part->string();
        linkEntries(from, to, [&](const std::string& entry) { return entry == name; });
        from /= name;
        to /= name;
    }
    return copy;
}

} // namespace

std::string ResourcesWithout(const std::string& map)
{
    return copyAround(fs::path("maps") / map).string();
}

std::string ResourcesWithMapFile(const std::string& map, const std::string& file, const std::string& content)
{
    return ResourcesWithFile((fs::path("maps") / map / file).string(), content);
}

std::string ResourcesWithoutFile(const std::string& relative)
{
    return copyAround(relative).string();
}

std::string ResourcesWithFile(const std::string& relative, const std::string& content)
{
    const fs::path copy = copyAround(relative);
    // The path holds no link at this point; writing through one would change the real resource.
    std::ofstream(copy / relative, std::ios::binary) << content;
    return copy.string();
}

std::string ReadResource(const std::string& relative)
{
    return TestSupport::readFile((realResources() / relative).string());
}

} // namespace E2E
