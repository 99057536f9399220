#include "gra/Texture.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "gra/GLContext.h"
#include "res/Image.h"

namespace Gra {

Texture::Texture(const char* path)
{
    glGenTextures(1, &name);
    try {
        Load(path);
    } catch (...) {
        glDeleteTextures(1, &name);
        throw;
    }
}

Texture::~Texture()
{
    glDeleteTextures(1, &name);
}

unsigned Texture::LevelCount(unsigned width, unsigned height)
{
    const unsigned smaller = std::min(width, height);
    if (smaller == 0)
        return 0;
    return unsigned(std::log2(double(smaller))) + 1;
}

void Texture::Load(const char* path)
{
    std::unique_ptr<Res::Image> image(new Res::Image(path));
    if (image->width > 2047 || image->height > 2047) {
        // A picture that is huge in one direction only (a side of 1) cannot
        // be halved; it is small enough to upload as it is.
        std::unique_ptr<Res::Image> half(image->CreateSmallerVersion(1));
        if (half)
            image = std::move(half);
    }

    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);

    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(image->width), GLsizei(image->height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, image->data);

    const unsigned levels = LevelCount(image->width, image->height);
    unsigned uploaded = 1;
    for (unsigned level = 1; level < levels; ++level) {
        std::unique_ptr<Res::Image> next(image->CreateSmallerVersion(1));
        if (!next)
            break;
        image = std::move(next);
        glTexImage2D(GL_TEXTURE_2D, GLint(level), GL_RGBA8, GLsizei(image->width), GLsizei(image->height), 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, image->data);
        ++uploaded;
    }
    // A chain that stops before 1 by 1 (every non-square picture) is only
    // complete when GL is told where it ends; otherwise the texture samples
    // as white.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(uploaded - 1));
}

void Texture::CheckLoaded(const char* path)
{
    if (glIsTexture(name) != GL_TRUE)
        Load(path);
}

} // namespace Gra
