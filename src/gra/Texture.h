// One OpenGL 2-D texture from a PNG file, with its mipmap chain computed on
// the CPU by repeated halving.
#pragma once

namespace Res { class Image; }

namespace Gra {

class Texture {
public:
    // Generates a texture name and loads the image; on failure the name is
    // deleted again and the image's Error propagates.
    explicit Texture(const char* path);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // (Re)fills every level from the image file; leaves the texture bound.
    void Load(const char* path);
    // Loads again when GL no longer knows the name.
    void CheckLoaded(const char* path);

    // Number of mipmap levels for an image of this size: floor(log2(smaller
    // side)) + 1.
    static unsigned LevelCount(unsigned width, unsigned height);

    unsigned name = 0;
};

} // namespace Gra
