// A package's data.xml as the helicopter and map indexes read it; every
// input is read as both kinds of package.
#include <exception>
#include <memory>

#include "FuzzTarget.h"
#include "os/Path.h"
#include "world/HelicopterDescription.h"
#include "world/MapDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file = Fuzz::scratch().write("data.xml", Fuzz::bytes(data, size));
    try {
        OS::Path path(file.c_str());
        Game::HelicopterDescription helicopter(&path);
    } catch (const std::exception&) {
    }
    try {
        // A map description keeps its file.
        auto path = std::make_unique<OS::Path>(file.c_str());
        std::unique_ptr<Game::MapDescription> map(new Game::MapDescription(path.get()));
        path.release();
    } catch (const std::exception&) {
    }
    return 0;
}
