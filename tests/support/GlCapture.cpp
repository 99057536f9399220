/*
 * Reads pixels back from GL as comparable values and writes pictures out as PNG files. Flat
 * fixtures and saved back buffers both pass through writePng, which turns GL's bottom-first rows
 * into PNG order. The three readers work on the current context and leave the pack alignment at 1.
 * enterWindowPixels and leaveWindowPixels belong in pairs, since one pushes the projection matrix
 * that the other pops.
 */
#include "support/GlCapture.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include "support/PngWriter.h"

namespace TestSupport {

// Both limits are inclusive: with tolerance 3, (255, 0, 0) matches (252, 3, 0) but not (251, 0,
// 0).
bool Near(const Pixel& a, const Pixel& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string Describe(const Pixel& c)
{
    // Three 32-bit ints of up to 11 characters, 6 of punctuation and the terminator make 40, so
    // the text is not cut.
    char text[48];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", c.r, c.g, c.b);
    return text;
}

void writePng(const std::string& path, unsigned width, unsigned height, const std::vector<std::uint8_t>& rgba)
{
    PngPicture picture;
    picture.width = width;
    picture.height = height;
    picture.colourType = 6;
    picture.bitDepth = 8;
    // PNG rows go top first.
    const std::size_t rowBytes = std::size_t(width) * 4;
    picture.samples.reserve(rowBytes * height);
    // Testing before the decrement lets the unsigned counter reach row 0 and stop; height 0 skips
    // the loop. With width 1 and height 2, bytes 4 to 7 are copied first, then 0 to 3.
    for (unsigned row = height; row-- > 0;)
        picture.samples.insert(picture.samples.end(), rgba.begin() + std::ptrdiff_t(row * rowBytes),
                               rgba.begin() + std::ptrdiff_t((row + 1) * rowBytes));
    std::ofstream out(path, std::ios::binary);
    out << encodePng(picture);
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void writeFlatPng(const std::string& path, unsigned width, unsigned height, Pixel colour)
{
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = std::uint8_t(colour.r);
        rgba[i + 1] = std::uint8_t(colour.g);
        rgba[i + 2] = std::uint8_t(colour.b);
        rgba[i + 3] = std::uint8_t(colour.a);
    }
    writePng(path, width, height, rgba);
}

std::vector<std::pair<int, int>> textureLevelSizes(unsigned name)
{
    glBindTexture(GL_TEXTURE_2D, name);
    // A failed query leaves this at -1, and the list stays empty.
    GLint maxLevel = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    std::vector<std::pair<int, int>> sizes;
    // GL's default maximum level is 1000, so the cap of 20 bounds the loop for a texture that
    // never set its own.
    for (GLint level = 0; level <= maxLevel && level < 20; ++level) {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        sizes.emplace_back(w, h);
    }
    return sizes;
}

void enterWindowPixels(unsigned width, unsigned height)
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0, width, 0, height);
    glMatrixMode(GL_MODELVIEW);
    // The model-view matrix is replaced, not pushed: leaveWindowPixels brings back the projection
    // alone, and depth test and culling stay off.
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
}

void leaveWindowPixels()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

Pixel backBufferPixel(int x, int y)
{
    std::uint8_t p[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return Pixel{p[0], p[1], p[2], p[3]};
}

std::vector<Pixel> backBuffer(unsigned width, unsigned height)
{
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<Pixel> pixels(std::size_t(width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = Pixel{rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]};
    return pixels;
}

std::string saveBackBuffer(const std::string& name, unsigned width, unsigned height)
{
    char exe[4096];
    // readlink adds no terminator, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = ".";
    if (n > 0) {
        dir.assign(exe, std::size_t(n));
        dir = dir.substr(0, dir.rfind('/'));
    }
    dir += "/gl-pictures";
    // The result is ignored because the directory may exist already; if it can't be made, opening
    // the file fails and writePng throws.
    mkdir(dir.c_str(), 0777);
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    const std::string path = dir + "/" + name + ".png";
    writePng(path, width, height, rgba);
    return path;
}

void keepPictureIfFailed(unsigned width, unsigned height)
{
    if (!::testing::Test::HasFailure())
        return;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "picture";
    // Parameterised tests have slashes in their names: "All/Quad.Draws/0" becomes
    // "All_Quad.Draws_0", one file name rather than a path.
    for (char& c : name)
        if (c == '/')
            c = '_';
    std::printf("picture kept at %s\n", saveBackBuffer(name, width, height).c_str());
}

} // namespace TestSupport
