/*
 * Opens the window, draws each frame and owns the caches of loaded resources. Drawable objects
 * register pointers in lists that do not own them; render draws the ground, then opaque meshes,
 * transparent meshes and overlays, setting the GL state for each pass. SetVideoMode must succeed
 * before anything is drawn: it reloads the entry points, stores the size and then sets up the
 * state that depends on it. The caches build an object on first request and hand out the same
 * pointer until releaseCaches deletes it.
 */
#include "gra/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <FTGL/ftgl.h>
#include <SDL.h>

#include "core/Error.h"
#include "gra/GLContext.h"
#include "gra/ScreenModes.h"
#include "gra/Shader.h"
#include "gra/Skybox.h"
#include "gra/Texture.h"
#include "os/Localisator.h"
#include "os/MessageBox.h"
#include "os/UserDefaults.h"
#include "res/VTLMFile.h"
#include "res/VTLMXMLFile.h"

namespace Gra {

namespace {

const char* const widthKey = "display_width";
const char* const heightKey = "display_height";
const char* const fullscreenKey = "display_fullscreen";
// The smallest stored size the start-up opens.
constexpr int minimumWidth = 320;
constexpr int minimumHeight = 240;

// The same 60 degrees is written out again in GetFOVY and GetFOVX, so the three must change
// together. The initial far plane holds until SetFogAttributes derives one from the fog.
const double fieldOfViewY = 60.0;
const double nearPlane = 1.0;
const double initialFarPlane = 2000.0;

template <class T>
void removeAll(std::vector<T*>& list, T* item)
{
    // Keeps the order of the rest, which is also the drawing order. Every entry equal to item
    // goes, so one call undoes repeated registration, and an absent item changes nothing.
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Deletes what a cache owns and forgets it.
template <class Cache>
void deleteAll(Cache& cache)
{
    // Values go before keys, because a model holds a pointer to its key in the map. After the
    // clear, a second release finds nothing to delete.
    for (auto& entry : cache)
        delete entry.second;
    cache.clear();
}

void setPerspective(unsigned width, unsigned height, double farPlane)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The casts avoid integer division, which would turn 640 by 480 into 1 instead of 1.333.
    // SetVideoMode refuses a height of 0, so the divisor is never zero.
    gluPerspective(fieldOfViewY, static_cast<double>(width) / static_cast<double>(height), nearPlane, farPlane);
    glMatrixMode(GL_MODELVIEW);
}

} // namespace

Renderer::Renderer(OS::Path* splashImage)
{
    OS::UserDefaults* defaults = OS::UserDefaults::StandardDefaults();
    defaults->SetDefaultIntForKey(640, widthKey);
    defaults->SetDefaultIntForKey(480, heightKey);
    defaults->SetDefaultBoolForKey(false, fullscreenKey);

    int storedWidth = defaults->GetIntForKey(widthKey);
    int storedHeight = defaults->GetIntForKey(heightKey);
    bool storedFullscreen = defaults->GetBoolForKey(fullscreenKey);
    // A side of 0, negative or too small for the menus and screens (a 1 by
    // 1 window, say) is replaced by its default and saved, each side alone.
    if (storedWidth < minimumWidth) {
        // A stored 100 by 600 becomes 640 by 600, since the height passes its own test.
        storedWidth = 640;
        defaults->SetIntForKey(640, widthKey);
    }
    if (storedHeight < minimumHeight) {
        storedHeight = 480;
        defaults->SetIntForKey(480, heightKey);
    }
    // A size larger than the screen (one stored by hand, or on a larger
    // screen) would open a window, or a full-screen picture, partly off it,
    // the menus out of sight; it takes the largest size the video settings
    // offer, and is saved like the replacements above.
    fullscreenModes = ScreenModes::Listed();
    const ScreenModes::Mode fitting =
        ScreenModes::Within(fullscreenModes, unsigned(storedWidth), unsigned(storedHeight));
    if (fitting != ScreenModes::Mode(unsigned(storedWidth), unsigned(storedHeight))) {
        storedWidth = int(fitting.first);
        storedHeight = int(fitting.second);
        defaults->SetIntForKey(storedWidth, widthKey);
        defaults->SetIntForKey(storedHeight, heightKey);
    }
    // The fallback runs only if the stored mode fails. When it opens, SetVideoMode saves 640 by
    // 480 in a window as the new preference.
    if (!SetVideoMode(unsigned(storedWidth), unsigned(storedHeight), storedFullscreen)
        && !SetVideoMode(640, 480, false))
        // Everything after this point needs a GL context.
        throw VT_ERROR("Could not open a 640 by 480 window: ", SDL_GetError());

    setBGColor(0, 0, 0, 0);

    if (!extensionSupported("GL_ARB_vertex_buffer_object")) {
        OS::Localisator* loc = OS::Localisator::StandardLocalisator();
        std::wstring message = loc->getString(L"Your graphics driver lacks some features Vortelia needs. This is "
                                              L"usually solved by installing the latest drivers.",
                                              L"extension_error");
        std::wstring title = loc->getString(L"Vortelia cannot start", L"extension_error");
        OS::DisplayMessageBox(title.c_str(), message.c_str());
        std::exit(1);
    }

    camera = nullptr;
    skybox = nullptr;
    ground = nullptr;
    groundDrawing = nullptr;

    drawSplash(splashImage);
}

void Renderer::drawSplash(OS::Path* splashImage)
{
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    Texture splash(splashImage->CString());
    glBindTexture(GL_TEXTURE_2D, splash.name);

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    gluOrtho2D(0, width, 0, height);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3f(1, 1, 1);
    // The picture covers 512 by 512 pixels around the centre whatever the window size. At 640 by
    // 480 it spans x from 64 to 576 and y from -16 to 496, so 16 rows are cut off at the top and
    // at the bottom.
    const float cx = width * 0.5f;
    const float cy = height * 0.5f;
    glBegin(GL_QUADS);
    glTexCoord2f(1, 0);
    glVertex2f(cx + 256, cy - 256);
    glTexCoord2f(1, 1);
    glVertex2f(cx + 256, cy + 256);
    glTexCoord2f(0, 1);
    glVertex2f(cx - 256, cy + 256);
    glTexCoord2f(0, 0);
    glVertex2f(cx - 256, cy - 256);
    glEnd();

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

Renderer::~Renderer()
{
    releaseCaches();
}

// Programs are deleted before the shaders they were built from. Pointers handed out by the caches
// end here, such as the font a ChatWindow keeps, so their users must not draw afterwards.
void Renderer::releaseCaches()
{
    deleteAll(textures);
    deleteAll(models);
    deleteAll(shaders);
    deleteAll(glslPrograms);
    deleteAll(glslShaders);
    deleteAll(fonts);
}

// Registration ---------------------------------------------------------------

void Renderer::addMesh(Object3D* mesh)
{
    meshes.push_back(mesh);
}

void Renderer::removeMesh(Object3D* mesh)
{
    removeAll(meshes, mesh);
}

void Renderer::addAlphaMesh(AlphaObject* mesh)
{
    alphaMeshes.push_back(mesh);
}

void Renderer::removeAlphaMesh(AlphaObject* mesh)
{
    removeAll(alphaMeshes, mesh);
}

void Renderer::add2DObject(Object2D* object)
{
    // Overlays draw in the order they were added with the depth test off, so a later one covers an
    // earlier one.
    objects2D.push_back(object);
}

void Renderer::remove2DObject(Object2D* object)
{
    removeAll(objects2D, object);
}

void Renderer::addAnimatedObject(AnimatedObject* object)
{
    animatedObjects.push_back(object);
}

void Renderer::removeAnimatedObject(AnimatedObject* object)
{
    removeAll(animatedObjects, object);
}

// The frame ------------------------------------------------------------------

void Renderer::render()
{
    if (camera == nullptr) {
        renderOnly2D();
        return;
    }
    glColor4f(1, 1, 1, 1);
    Math::Vector eye(0, 0, 0, 1);
    // The camera multiplies onto the identity that render2D loaded in the previous frame, so
    // overlays must leave the modelview matrix as they found it.
    camera->ApplyTransformation();

    if (skybox != nullptr) {
        // The box covers the whole picture, so only depth needs clearing. It
        // must write no depth, so that everything drawn later covers it. The
        // previous frame's overlays leave depth testing off, but a mode
        // change since then (which sets up the 3-D state) turns it on.
        glClear(GL_DEPTH_BUFFER_BIT);
        camera->GetCameraPosition(eye);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_FOG);
        skybox->render(eye);
        glEnable(GL_FOG);
    } else {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // Sets again what the previous frame's transparent and overlay passes changed, so the opaque
    // pass does not depend on what was drawn last.
    glEnable(GL_DEPTH_TEST);
    glEnableClientState(GL_NORMAL_ARRAY);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glEnable(GL_ALPHA_TEST);

    if (groundDrawing != nullptr)
        groundDrawing->render(eye, viewDistance);

    glColor4f(1, 1, 1, 1);
    std::for_each(meshes.begin(), meshes.end(), render_item<Object3D>);

    // The alpha test drops fragments with an alpha of 0.5 or less. Left on, it would remove faint
    // parts, at 0.3 say, that blending is meant to show. The list is drawn in registration order,
    // not sorted by distance.
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    std::for_each(alphaMeshes.begin(), alphaMeshes.end(), render_item<AlphaObject>);

    render2D();
}

void Renderer::renderOnly2D()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    render2D();
}

void Renderer::render2D()
{
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    // The perspective is saved because it is rebuilt only on a mode change or new fog settings.
    // The modelview matrix is simply replaced, since the next frame's camera starts from the
    // identity.
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0, width, 0, height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    // An array left enabled would make GL fetch normals for overlay vertices from whatever buffer
    // was set last.
    glDisableClientState(GL_NORMAL_ARRAY);

    std::for_each(objects2D.begin(), objects2D.end(), render_item<Object2D>);

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void Renderer::Animate(float seconds)
{
    // An object must not register or unregister anything animated from within animate, since
    // changing the list would invalidate this loop's iterators.
    for (AnimatedObject* object : animatedObjects)
        object->animate(seconds);
}

// Video mode and GL state ----------------------------------------------------

bool Renderer::SetVideoMode(unsigned newWidth, unsigned newHeight, bool newFullscreen)
{
    if (newWidth == 0 || newHeight == 0)
        return false;
    Uint32 flags = SDL_OPENGL;
    if (newFullscreen)
        flags |= SDL_FULLSCREEN;
    SDL_Surface* newSurface = SDL_SetVideoMode(int(newWidth), int(newHeight), 0, flags);
    // Whatever SDL did, the context it leaves current is the one to talk to.
    GL().Load();
    if (newSurface == nullptr)
        return false;

    // Reached only when the mode has opened, so after a failure the fields and the saved
    // preferences keep their old values. The size must be stored before setupGLState, which reads
    // it for the viewport and the perspective.
    surface = newSurface;
    width = newWidth;
    height = newHeight;
    fullscreen = newFullscreen;
    OS::UserDefaults* defaults = OS::UserDefaults::StandardDefaults();
    defaults->SetIntForKey(int(width), widthKey);
    defaults->SetIntForKey(int(height), heightKey);
    defaults->SetBoolForKey(fullscreen, fullscreenKey);
    setupGLState();
    return true;
}

void Renderer::setupGLState()
{
    const float noSpecular[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, noSpecular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);

    const float lightPosition[4] = {640, 640, 640, 1};
    const float lightDiffuse[4] = {1, 1, 1, 1};
    const float lightSpecular[4] = {0.9f, 0.9f, 0.9f, 1};
    const float ambient[4] = {0.6f, 0.6f, 0.6f, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, lightDiffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, lightSpecular);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);

    glViewport(0, 0, GLsizei(width), GLsizei(height));
    setPerspective(width, height, initialFarPlane);

    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);

    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);

    // A new mode keeps the map's fog and its far plane.
    if (GetShowsFog())
        SetFogAttributes(fogStart, fogEnd, fogColor);
}

void Renderer::SetFogAttributes(float start, float end, const float* color)
{
    fogStart = start;
    fogEnd = end;
    // color may be our own fogColor (from setupGLState).
    float copy[4] = {color[0], color[1], color[2], color[3]};
    std::copy(copy, copy + 4, fogColor);

    glFogf(GL_FOG_START, start);
    glFogf(GL_FOG_END, end);
    glFogfv(GL_FOG_COLOR, fogColor);
    glFogi(GL_FOG_MODE, GL_LINEAR);

    // The far plane follows the fog: an end of 1000 puts it near 1732, beyond the depth at which
    // linear fog is complete. render also hands viewDistance to the ground.
    viewDistance = 1.7320508f * end;
    setPerspective(width, height, viewDistance);
}

void Renderer::SetShowsFog(bool on)
{
    if (on)
        glEnable(GL_FOG);
    else
        glDisable(GL_FOG);
}

bool Renderer::GetShowsFog()
{
    return glIsEnabled(GL_FOG) == GL_TRUE;
}

float Renderer::GetFOVY()
{
    return 60.0f;
}

float Renderer::GetFOVX()
{
    return float(width) / float(height) * 60.0f;
}

void Renderer::setBGColor(float r, float g, float b, float a)
{
    backgroundColor[0] = r;
    backgroundColor[1] = g;
    backgroundColor[2] = b;
    backgroundColor[3] = a;
    glClearColor(r, g, b, a);
}

bool Renderer::extensionSupported(const char* name, const char* extensions)
{
    // A name with a space could match across two neighbouring tokens, so it is refused. A null
    // list, which glGetString gives on an error, counts as no extensions.
    if (name == nullptr || *name == '\0' || std::strchr(name, ' ') != nullptr || extensions == nullptr)
        return false;
    const std::size_t length = std::strlen(name);
    // strstr also finds a name inside a longer one. For GL_EXT_texture in the list
    // "GL_EXT_texture3D GL_EXT_texture", the first hit is followed by 3 and rejected; the search
    // resumes behind it and accepts the second, which ends the string.
    for (const char* at = std::strstr(extensions, name); at != nullptr; at = std::strstr(at + length, name)) {
        const bool startsToken = at == extensions || at[-1] == ' ';
        const bool endsToken = at[length] == ' ' || at[length] == '\0';
        if (startsToken && endsToken)
            return true;
    }
    return false;
}

bool Renderer::extensionSupported(const char* name)
{
    // Names that cannot be a token are refused before GL is asked.
    if (name == nullptr || *name == '\0' || std::strchr(name, ' ') != nullptr)
        return false;
    return extensionSupported(name, reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
}

// Caches ---------------------------------------------------------------------

Texture* Renderer::GetTexture(OS::Path* path)
{
    if (path == nullptr)
        throw VT_ERROR("Path is NULL");
    auto found = textures.find(*path);
    if (found != textures.end())
        return found->second;
    // Built before it is stored, so a constructor that throws leaves no entry behind.
    Texture* texture = new Texture(path->CString());
    textures.emplace(*path, texture);
    return texture;
}

bool Renderer::IsXMLModelName(const char* path)
{
    // Only the text from the last dot on counts, and case matters: tree.v2.xml is an XML model,
    // while tree.XML is not.
    const char* dot = std::strrchr(path, '.');
    return dot != nullptr && (std::strcmp(dot, ".vtlmprep") == 0 || std::strcmp(dot, ".xml") == 0);
}

Res::VTLMFile* Renderer::GetVTLM(OS::Path* path)
{
    if (path == nullptr)
        throw VT_ERROR("Path is NULL");
    auto found = models.find(*path);
    if (found != models.end())
        return found->second;
    // A model keeps the path it was read from. The caller's path object may
    // go away after this call, so the model gets the cache's own copy of it,
    // which lives exactly as long as the model.
    auto entry = models.emplace(*path, nullptr).first;
    OS::Path* kept = const_cast<OS::Path*>(&entry->first);
    try {
        if (IsXMLModelName(kept->CString()))
            entry->second = new Res::VTLMXMLFile(kept);
        else
            entry->second = new Res::VTLMFile(kept);
    } catch (...) {
        // Without this the null placeholder would stay, and the next request for the path would
        // return it as a model.
        models.erase(entry);
        throw;
    }
    return entry->second;
}

AssemblyShader* Renderer::GetShader(OS::Path* path, unsigned long target)
{
    if (path == nullptr)
        throw VT_ERROR("Path is NULL");
    auto found = shaders.find(*path);
    if (found != shaders.end())
        return found->second;
    AssemblyShader* shader = new AssemblyShader(path->CString(), target);
    shaders.emplace(*path, shader);
    return shader;
}

GLSLShader* Renderer::GetGLSLShader(const std::string& name, unsigned long type)
{
    if (name.empty())
        throw VT_ERROR("Empty filename given");
    auto found = glslShaders.find(name);
    if (found != glslShaders.end())
        return found->second;
    GLSLShader* shader = new GLSLShader(name, type);
    glslShaders.emplace(name, shader);
    return shader;
}

GLSLProgram* Renderer::GetGLSLProgram(const std::string& vertexName, const std::string& fragmentName)
{
    // The line break keeps pairs apart: ab with c and a with bc would otherwise share the key abc.
    const std::string key = vertexName + "\n" + fragmentName;
    auto found = glslPrograms.find(key);
    if (found != glslPrograms.end())
        return found->second;
    // An empty name means no shader for that stage and becomes null here, because GetGLSLShader
    // throws on it.
    GLSLShader* vertexShader = vertexName.empty() ? nullptr : GetGLSLShader(vertexName, GL_VERTEX_SHADER_ARB);
    GLSLShader* fragmentShader =
        fragmentName.empty() ? nullptr : GetGLSLShader(fragmentName, GL_FRAGMENT_SHADER_ARB);
    GLSLProgram* program = new GLSLProgram(vertexShader, fragmentShader);
    glslPrograms.emplace(key, program);
    return program;
}

FTGLTextureFont* Renderer::GetFont(int size)
{
    auto found = fonts.find(size);
    if (found != fonts.end())
        return found->second;
    FTGLTextureFont* font = new FTGLTextureFont("Futuran.ttf");
    // FTGL reports a font it could not open through Error. The cache does not hold the object yet,
    // so it is deleted here.
    if (font->Error() != 0) {
        delete font;
        throw VT_ERROR("Could not open font");
    }
    // At 72 dots per inch a point equals a pixel, so size is in pixels.
    font->FaceSize(unsigned(size), 72);
    fonts.emplace(size, font);
    return font;
}

// The index range is only a hint to the driver, so dropping it does not change what is drawn.
void DrawRangeElementsEXT_Fake(GLenum mode, GLuint, GLuint, GLsizei count, GLenum type, const GLvoid* indices)
{
    glDrawElements(mode, count, type, indices);
}

} // namespace Gra
