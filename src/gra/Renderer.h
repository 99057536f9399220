// The one renderer of the game: it opens the window and its OpenGL context,
// keeps the fixed GL state, the fog and the view distance, draws every frame
// from its registration lists, and owns the caches of every texture, model,
// shader and font the game loads.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Math.h"
#include "core/hash.h"
#include "gra/Drawable.h"
#include "os/Path.h"

// Everything that draws includes this header, so SDL, FTGL and the GL
// extension table (gra/GLContext.h) stay out of it: a .cpp that uses them
// includes them itself.
struct SDL_Surface;
class FTTextureFont; // FTGL's texture font, which its headers also call FTGLTextureFont

namespace Res { class VTLMFile; }
namespace Game { class Ground; }

namespace Gra {

class Skybox;
class Texture;
class AssemblyShader;
class GLSLShader;
class GLSLProgram;

// What a frame asks of the terrain. The terrain is built only with the world,
// which lives in a library above this one, so the renderer knows its type by
// name alone and cannot call it. The terrain therefore implements this small
// interface and hands itself over with setGround; the frame calls only this.
// Nothing stands in for a missing terrain: while none is set, the frame
// leaves the ground out.
class GroundDrawing {
public:
    // Draws the terrain around the eye (world coordinates) out to viewDistance.
    virtual void render(const Math::Vector& eye, float viewDistance) = 0;

protected:
    ~GroundDrawing() = default;
};

class Renderer {
public:
    // Opens the video mode from the preferences (a stored width below 320 or
    // height below 240 takes 640 or 480 and saves it; a size larger than the
    // screen takes the largest the screen offers and saves it; a mode SDL
    // refuses falls back to 640x480 windowed), checks the graphics driver and
    // draws the splash image into the back buffer; the caller swaps. Without
    // GL_ARB_vertex_buffer_object the process shows an alert and exits with
    // status 1.
    explicit Renderer(OS::Path* splashImage);
    // Releases the caches; leaves the window and everything registered alone.
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Registration (lists keep duplicates; a removal drops every copy).
    void addMesh(Object3D* mesh);
    void removeMesh(Object3D* mesh);
    void addAlphaMesh(AlphaObject* mesh);
    void removeAlphaMesh(AlphaObject* mesh);
    void add2DObject(Object2D* object);
    void remove2DObject(Object2D* object);
    void addAnimatedObject(AnimatedObject* object);
    void removeAnimatedObject(AnimatedObject* object);
    void setCamera(Camera* newCamera) { camera = newCamera; }
    void setDebugMode(bool on) { debugMode = on; }

    // The sky box sets itself when built and clears itself when destroyed.
    void setSkybox(Skybox* newSkybox) { skybox = newSkybox; }
    // The terrain likewise. Its type must implement GroundDrawing; that is
    // checked where it calls this, the one place its type is complete.
    template <class G>
    void setGround(G* newGround)
    {
        static_assert(std::is_base_of<GroundDrawing, G>::value, "the terrain must implement Gra::GroundDrawing");
        ground = newGround;
        groundDrawing = newGround;
    }
    void setGround(std::nullptr_t) { ground = nullptr, groundDrawing = nullptr; }

    // The frame.
    void render();
    void renderOnly2D();
    void render2D();
    void Animate(float seconds);

    // Video mode and GL state.
    bool SetVideoMode(unsigned width, unsigned height, bool fullscreen);
    void setupGLState();
    void SetFogAttributes(float start, float end, const float* color);
    void SetShowsFog(bool on);
    bool GetShowsFog();
    float GetFOVY();
    float GetFOVX();
    void setBGColor(float r, float g, float b, float a);

    // Whether the current context's extension string holds name as a whole,
    // blank-separated token. Needs a current context, not a renderer.
    static bool extensionSupported(const char* name);
    // The same test on a given extension string (null counts as empty).
    static bool extensionSupported(const char* name, const char* extensions);

    // Caches: the renderer owns what they hand out; callers only borrow it.
    Texture* GetTexture(OS::Path* path);
    Res::VTLMFile* GetVTLM(OS::Path* path);
    AssemblyShader* GetShader(OS::Path* path, unsigned long target);
    GLSLShader* GetGLSLShader(const std::string& name, unsigned long type);
    GLSLProgram* GetGLSLProgram(const std::string& vertexName, const std::string& fragmentName);
    FTTextureFont* GetFont(int size);

    // Whether GetVTLM reads this path as an XML model description rather than
    // a binary model: the text from its last '.' is ".vtlmprep" or ".xml".
    static bool IsXMLModelName(const char* path);

    std::vector<Object3D*> meshes;
    std::vector<AlphaObject*> alphaMeshes;
    std::vector<Object2D*> objects2D;
    std::vector<AnimatedObject*> animatedObjects;
    Camera* camera = nullptr;
    bool debugMode = false;

    std::unordered_map<OS::Path, Texture*, OS::HashPath> textures;
    std::unordered_map<OS::Path, AssemblyShader*, OS::HashPath> shaders;
    std::unordered_map<OS::Path, Res::VTLMFile*, OS::HashPath> models;
    std::unordered_map<std::string, GLSLProgram*, hash::hashString> glslPrograms;
    std::unordered_map<std::string, GLSLShader*, hash::hashString> glslShaders;
    std::unordered_map<int, FTTextureFont*> fonts;

    // What SDL lists (ScreenModes::Listed).
    std::vector<std::pair<unsigned, unsigned>> fullscreenModes;
    unsigned height = 0;
    unsigned width = 0;
    bool fullscreen = false;
    SDL_Surface* surface = nullptr;
    float backgroundColor[4] = {0, 0, 0, 0};
    Skybox* skybox = nullptr;
    float fogStart = 0;
    float fogEnd = 0;
    float fogColor[4] = {0, 0, 0, 0};
    float viewDistance = 0;
    Game::Ground* ground = nullptr;

private:
    void releaseCaches();
    void drawSplash(OS::Path* splashImage);

    GroundDrawing* groundDrawing = nullptr;
};

} // namespace Gra
