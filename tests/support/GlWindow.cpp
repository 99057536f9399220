/*
 * Opens one SDL window and renderer for the process and hands it to tests in a known state. The
 * first SharedRenderer call runs makeRenderer, which enters the content directory, writes a
 * two-colour splash, opens the renderer through OpenRenderer and keeps the resulting back buffer
 * for SplashPicture. CleanRenderer then resets that same renderer and gives it the wanted size.
 * SetRendererDirectory must come before the first of these calls, because the directory is read
 * while the renderer is being made.
 */
#include "support/GlWindow.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <unistd.h>

#include <GL/glu.h>
#include <SDL.h>

#include "support/GlCapture.h"
#include "support/TempDir.h"
#include "os/Path.h"
#include "os/UserDefaults.h"

namespace TestSupport {

namespace {

std::vector<std::uint8_t> splash;
std::string rendererDirectory;

// Created on first use, so a process that doesn't draw makes no directory through here.
// makeRenderer calls it before the shared renderer is complete, so at exit the renderer is
// destroyed first and the directory removed after it.
TestSupport::TempDir& scratch()
{
    static TestSupport::TempDir dir;
    return dir;
}

std::unique_ptr<Gra::Renderer> makeRenderer()
{
    if (rendererDirectory.empty()) {
        const char* resources = std::getenv("VORTELIA_RESOURCES");
        if (resources == nullptr)
            throw std::runtime_error("VORTELIA_RESOURCES must name the built resources directory");
        rendererDirectory = resources;
    }
    // The renderer's fixed file names resolve against the working directory.
    if (chdir(rendererDirectory.c_str()) != 0)
        throw std::runtime_error("cannot enter " + rendererDirectory);

    // Lower half red, upper half green: shows the quad's place and that the
    // picture stands upright.
    std::vector<std::uint8_t> rgba(64 * 64 * 4);
    // writePng takes the bottom row first, so rows 0 to 31 are the lower, red half.
    for (unsigned row = 0; row < 64; ++row)
        for (unsigned column = 0; column < 64; ++column) {
            std::uint8_t* p = &rgba[(row * 64 + column) * 4];
            p[0] = row < 32 ? 255 : 0;
            p[1] = row < 32 ? 0 : 255;
            p[2] = 0;
            p[3] = 255;
        }
    const std::string splashPath = scratch().file("splash.png");
    TestSupport::writePng(splashPath, 64, 64, rgba);

    std::unique_ptr<Gra::Renderer> renderer =
        OpenRenderer(scratch().path() + "/config", splashWidth, splashHeight, splashPath);
    splash.resize(std::size_t(splashWidth) * splashHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Read straight after the constructor, before any other drawing can replace the splash.
    glReadPixels(0, 0, splashWidth, splashHeight, GL_RGBA, GL_UNSIGNED_BYTE, splash.data());
    return renderer;
}

} // namespace

std::unique_ptr<Gra::Renderer> OpenRenderer(const std::string& configDir, unsigned width, unsigned height,
                                            const std::string& splashPath)
{
    setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        throw std::runtime_error(std::string("SDL_Init: ") + SDL_GetError());
    // SDL applies GL attributes when the window is created, so they have to be set before the
    // renderer is constructed.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    OS::UserDefaults* defaults = OS::UserDefaults::StandardDefaults();
    // The constructor takes just the splash path; the window's size and mode reach it through
    // these preferences.
    defaults->SetIntForKey(int(width), "display_width");
    defaults->SetIntForKey(int(height), "display_height");
    defaults->SetBoolForKey(false, "display_fullscreen");

    OS::Path path(splashPath.c_str());
    return std::unique_ptr<Gra::Renderer>(new Gra::Renderer(&path));
}

void SetRendererDirectory(const std::string& dir)
{
    rendererDirectory = dir;
}

Gra::Renderer& SharedRenderer()
{
    // If makeRenderer throws, the static stays uninitialised and the next call tries again.
    static std::unique_ptr<Gra::Renderer> renderer = makeRenderer();
    return *renderer;
}

const std::vector<std::uint8_t>& SplashPicture()
{
    // Called for its effect: the splash bytes are empty until the shared renderer has been made.
    SharedRenderer();
    return splash;
}

const std::string& ScratchDir()
{
    return scratch().path();
}

void ResetRenderer(Gra::Renderer& renderer)
{
    renderer.meshes.clear();
    renderer.alphaMeshes.clear();
    renderer.objects2D.clear();
    renderer.animatedObjects.clear();
    renderer.setCamera(nullptr);
    renderer.setGround(nullptr);
    renderer.setSkybox(nullptr);
    renderer.SetShowsFog(false);
    renderer.setBGColor(0, 0, 0, 0);
    glColor4f(1, 1, 1, 1);
}

Gra::Renderer& CleanRendererWithAtlas(unsigned width, unsigned height, Pixel (*texel)(unsigned column, unsigned row))
{
    // The static runs the lambda once per process, so the texel function of later calls is
    // ignored.
    static const bool prepared = [&] {
        const std::string& dir = ScratchDir();
        const unsigned side = 64;
        std::vector<std::uint8_t> rgba(side * side * 4);
        for (unsigned row = 0; row < side; ++row)
            for (unsigned column = 0; column < side; ++column) {
                const Pixel colour = texel(column, row);
                std::uint8_t* p = &rgba[(row * side + column) * 4];
                p[0] = std::uint8_t(colour.r);
                p[1] = std::uint8_t(colour.g);
                p[2] = std::uint8_t(colour.b);
                p[3] = 255;
            }
        writePng(dir + "/hudbackground.png", side, side, rgba);
        const char* resources = std::getenv("VORTELIA_RESOURCES");
        std::ifstream font(std::string(resources ? resources : ".") + "/Futuran.ttf", std::ios::binary);
        std::ofstream(dir + "/Futuran.ttf", std::ios::binary) << font.rdbuf();
        // Has to precede CleanRenderer below, which opens the shared renderer and with it fixes
        // the directory.
        SetRendererDirectory(dir);
        CleanRenderer(width, height);
        SharedRenderer().renderOnly2D();
        return true;
    }();
    (void)prepared;
    return CleanRenderer(width, height);
}

Gra::Renderer& CleanRenderer(unsigned width, unsigned height)
{
    Gra::Renderer& renderer = SharedRenderer();
    ResetRenderer(renderer);
    // The window is set up anew only when its size differs; the first default call goes from 800
    // by 600 to 320 by 240.
    if (renderer.width != width || renderer.height != height) {
        if (!renderer.SetVideoMode(width, height, false))
            throw std::runtime_error("cannot open the test window");
    } else {
        // Back to the initial far plane after a test that set the fog.
        renderer.setupGLState();
    }
    return renderer;
}

LookCamera::LookCamera(Math::Vector eye_, Math::Vector target_, Math::Vector up_)
    : eye(eye_), target(target_), up(up_)
{
}

void LookCamera::ApplyTransformation()
{
    // gluLookAt multiplies the current matrix, so the caller selects and loads it first. The up
    // vector must not be parallel to the line of sight.
    gluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, up.x, up.y, up.z);
}

void LookCamera::GetCameraPosition(Math::Vector& position)
{
    position = eye;
}

} // namespace TestSupport
