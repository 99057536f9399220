// A PNG picture: textures, terrain height maps, sky faces, the splash.
#include <exception>
#include <memory>

#include "FuzzTarget.h"
#include "res/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = Fuzz::scratch().write("picture.png", Fuzz::bytes(data, size));
    try {
        Res::Image image(path.c_str());
        // The terrain reads pixels at its own coordinates, clamped at the edges.
        unsigned char r, g, b, a;
        image.GetPixel(image.height + 3, image.width + 3, r, g, b, a);
        std::unique_ptr<Res::Image> smaller(image.CreateSmallerVersion(1));
    } catch (const std::exception&) {
    }
    return 0;
}
