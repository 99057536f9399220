#include "gra/Skybox.h"

#include "core/Error.h"
#include "gra/GLContext.h"
#include "gra/Renderer.h"
#include "gra/Texture.h"
#include "os/Path.h"
#include "xml/Element.h"

#include <memory>

namespace Gra {

namespace {

// The quads of the cube around the origin, as multiples of half the edge
// length, in drawing order. The top's texture coordinates depend on the
// orientation and are filled separately.
struct CornerRow {
    float x, y, z, s, t;
};

const CornerRow Corners[Skybox::VertexCount] = {
    // +x: seen from inside, s grows toward +z and t toward the top.
    {1, -1, 1, 1, 0},
    {1, 1, 1, 1, 1},
    {1, 1, -1, 0, 1},
    {1, -1, -1, 0, 0},
    // -x
    {-1, -1, -1, 1, 0},
    {-1, 1, -1, 1, 1},
    {-1, 1, 1, 0, 1},
    {-1, -1, 1, 0, 0},
    // +z
    {-1, -1, 1, 1, 0},
    {-1, 1, 1, 1, 1},
    {1, 1, 1, 0, 1},
    {1, -1, 1, 0, 0},
    // top
    {1, 1, 1, 0, 0},
    {-1, 1, 1, 0, 0},
    {-1, 1, -1, 0, 0},
    {1, 1, -1, 0, 0},
    // -z
    {1, -1, -1, 1, 0},
    {1, 1, -1, 1, 1},
    {-1, 1, -1, 0, 1},
    {-1, -1, -1, 0, 0},
    // bottom: every corner samples the one texel at the image's top right,
    // which clamping to the edge spreads over the whole face.
    {-1, -1, 1, 1, 1},
    {1, -1, 1, 1, 1},
    {1, -1, -1, 1, 1},
    {-1, -1, -1, 1, 1},
};

const int TopFirst = 12;

// The top image's corners, starting at the top vertex the orientation names.
const float TopCycle[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};

int keywordIndex(const std::wstring& keyword, const wchar_t* const* words, int count)
{
    for (int i = 0; i < count; ++i)
        if (keyword == words[i])
            return i;
    return -1;
}

} // namespace

int Skybox::OrientationIndex(const std::wstring& keyword)
{
    static const wchar_t* const words[] = {L"-x", L"-z", L"+x", L"+z"};
    return keywordIndex(keyword, words, 4);
}

int Skybox::SideIndex(const std::wstring& keyword)
{
    static const wchar_t* const words[] = {L"+x", L"-x", L"+z", L"-z", L"+y"};
    return keywordIndex(keyword, words, 5);
}

void Skybox::BuildGeometry(float size, int orientation, float vertices[VertexCount * 3],
                           float texCoords[VertexCount * 2])
{
    const float h = size * 0.5f;
    for (int i = 0; i < VertexCount; ++i) {
        const CornerRow& c = Corners[i];
        vertices[3 * i] = c.x * h;
        vertices[3 * i + 1] = c.y * h;
        vertices[3 * i + 2] = c.z * h;
        texCoords[2 * i] = c.s;
        texCoords[2 * i + 1] = c.t;
    }
    for (int j = 0; j < 4; ++j) {
        const int entry = ((j - orientation) % 4 + 4) % 4;
        texCoords[2 * (TopFirst + j)] = TopCycle[entry][0];
        texCoords[2 * (TopFirst + j) + 1] = TopCycle[entry][1];
    }
}

Skybox::Skybox(Renderer* renderer_, OS::Path* mapPath, XML::Element* element) : renderer(renderer_)
{
    ScopedErrorPrefix context("Loading skybox");

    if (element->Name() != L"skybox")
        throw VT_ERROR("Element is not a skybox element");

    const float size = element->Attribs().Float(L"size", 0.0f);
    const int orientation = OrientationIndex(element->Attribs()[L"verticalOrientation"]);
    if (orientation < 0)
        throw VT_ERROR("Invalid value for skybox orientation given");

    for (unsigned& name : textures)
        name = 0;

    XML::ElementArray& faces = element->Children(L"texture");
    for (unsigned i = 0; i < faces.count(); ++i) {
        XML::Element* face = faces.Get(i);
        const int side = SideIndex(face->Attribs()[L"side"]);
        if (side < 0)
            throw VT_ERROR("Invalid attribute for skybox texture side given");

        std::unique_ptr<OS::Path> image(mapPath->RelativePath(face->Attribs()[L"src"].c_str()));
        textures[side] = renderer->GetTexture(image.get())->name;

        // The seams of the cube must show no texels of the opposite edge.
        glBindTexture(GL_TEXTURE_2D, textures[side]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    BuildGeometry(size, orientation, vertices, texCoords);
    renderer->setSkybox(this);
}

Skybox::~Skybox()
{
    renderer->setSkybox(nullptr);
}

void Skybox::render(const Math::Vector& eye)
{
    glPushMatrix();
    glTranslatef(eye.x, eye.y, eye.z);

    // The pointers below address client memory, not a buffer left bound.
    GL().BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords);

    glBindTexture(GL_TEXTURE_2D, textures[PlusX]);
    glDrawArrays(GL_QUADS, 0, 4);
    glBindTexture(GL_TEXTURE_2D, textures[MinusX]);
    glDrawArrays(GL_QUADS, 4, 4);
    glBindTexture(GL_TEXTURE_2D, textures[PlusZ]);
    glDrawArrays(GL_QUADS, 8, 4);
    glBindTexture(GL_TEXTURE_2D, textures[Top]);
    glDrawArrays(GL_QUADS, 12, 4);
    // The -z side and the bottom share the -z image.
    glBindTexture(GL_TEXTURE_2D, textures[MinusZ]);
    glDrawArrays(GL_QUADS, 16, 8);

    glPopMatrix();
}

} // namespace Gra
