/*
 * Builds a changed resources directory from symbolic links, with real directories only where an
 * entry is left out or replaced. freshCopy links everything but the maps, and the two public
 * builders then fill in the maps. The copy has one fixed place per test, so a second call in the
 * same test replaces the first copy.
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

fs::path freshCopy()
{
    const fs::path copy = fs::path(ArtefactDirectory()) / "resources";
    // This removes the links themselves, not what they lead to, so the real resources stay intact.
    fs::remove_all(copy);
    linkEntries(realResources(), copy, [](const std::string& name) { return name == "maps"; });
    return copy;
}

} // namespace

std::string ResourcesWithout(const std::string& map)
{
    const fs::path copy = freshCopy();
    linkEntries(realResources() / "maps", copy / "maps", [&](const std::string& name) { return name == map; });
    return copy.string();
}

std::string ResourcesWithMapFile(const std::string& map, const std::string& file, const std::string& content)
{
    const fs::path copy = freshCopy();
    // The map must be left out here: were it a link, the next call would create its entries inside
    // the real map directory.
    linkEntries(realResources() / "maps", copy / "maps", [&](const std::string& name) { return name == map; });
    linkEntries(realResources() / "maps" / map, copy / "maps" / map,
                [&](const std::string& name) { return name == file; });
    // The file was not linked above, since writing through a link would overwrite the real one.
    // The stream closes at the end of this statement, so the content is written before the path is
    // returned.
    std::ofstream(copy / "maps" / map / file, std::ios::binary) << content;
    return copy.string();
}

std::string ReadResource(const std::string& relative)
{
    return TestSupport::readFile((realResources() / relative).string());
}

} // namespace E2E
