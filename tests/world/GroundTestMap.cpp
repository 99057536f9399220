/*
 * Builds the fixtures for terrain tests: a world joined to its recording host, and a directory
 * holding generated PNGs and a data.xml. The pictures and the XML go through the same temporary
 * directory, so a landscape element can name pictures written beside it. The map path exists only
 * once the landscape has been written; until then mapFile() returns null.
 */
#include "GroundTestMap.h"

#include "gra/Effect.h"
#include "os/Path.h"
#include "xml/Document.h"

#include <cstdint>

namespace GroundTest {

void RegisterFurEffect(bool supported)
{
    Gra::Effect* fur = Gra::Effect::EffectWithID("ground_fur", L"Fur", false);
    fur->OverrideIsSupported(supported);
}

std::unique_ptr<Game::World> MakeWorld(RecordingHost& host)
{
    auto world = std::make_unique<Game::World>(&host, "", "greenvale", false, 0);
    // The world takes the host first, so the link back can be set only now; the caller owns the
    // world.
    host.world = world.get();
    return world;
}

void MapFiles::picture(const std::string& name, unsigned width, unsigned height, const Red& red)
{
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    for (unsigned i = 0; i < height; ++i)
        for (unsigned j = 0; j < width; ++j) {
            std::uint8_t* p = &rgba[(std::size_t(i) * width + j) * 4];
            // The cast keeps the low eight bits, so a red of 256 would be stored as 0.
            p[0] = std::uint8_t(red(i, j));
            p[1] = 0;
            p[2] = 0;
            p[3] = 255;
        }
    TestSupport::writePng(files.file(name), width, height, rgba);
}

void MapFiles::flat(const std::string& name, TestSupport::Pixel colour)
{
    TestSupport::writeFlatPng(files.file(name), 8, 8, colour);
}

XML::Element* MapFiles::landscape(const std::string& element)
{
    const std::string file = files.write("data.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"3\">\n" +
                                                         element + "\n</map>\n");
    path = std::make_unique<OS::Path>(file.c_str());
    XML::Document document(file.c_str());
    return document.root->Children(L"landscape").Get(0);
}

} // namespace GroundTest
