/*
 * Draws a fixed frame from vertex buffers, and over it a bar and a line of text built from the
 * stored progress and status at every render call. The constructor takes size, font and texture
 * from the renderer, uploads the frame and registers; from then on the renderer's 2-D pass calls
 * render. The setters only store values, which show at the next frame. The renderer must outlive
 * this object, since the destructor unregisters there.
 */
#include "gra/LoadScreen.h"

#include "gra/GLContext.h"
#include "gra/Renderer.h"
#include "gra/Texture.h"
#include "os/Localisator.h"
#include "os/Path.h"

#include <FTGL/ftgl.h>

namespace Gra {

namespace {

// Where the bar sits in the frame's middle row, and where the text starts.
const float BarLeft = 96.0f;
const float BarBottom = 56.0f;
const float BarTop = 76.0f;
const float TextX = 80.0f;
const float TextY = 110.0f;

} // namespace

// The frame's inner edges coincide with the full bar: a width of 640 gives columns 80, 96, 544 and
// 560, and the bar spans 96 to 544.
LoadScreen::Frame LoadScreen::BuildFrame(float width)
{
    const float xs[4] = {80.0f, 96.0f, width - 96.0f, width - 80.0f};
    const float ys[4] = {40.0f, 56.0f, 76.0f, 92.0f};
    return NinePatch::Build(xs, ys);
}

// Half progress on a 448-pixel bar puts the right edge at 96 + 0.5 * 448 = 320; zero progress
// gives a quad without area.
void LoadScreen::BarQuad(float progress, float barLength, float corners[8])
{
    const float right = BarLeft + progress * barLength;
    const float quad[8] = {BarLeft, BarBottom, right, BarBottom, right, BarTop, BarLeft, BarTop};
    for (int i = 0; i < 8; ++i)
        corners[i] = quad[i];
}

LoadScreen::LoadScreen(Renderer* renderer_)
    : progress(0.0f), font(nullptr), texture(0), vertexBuffer(0), texCoordBuffer(0), indexBuffer(0), width(0),
      height(0), barLength(0), renderer(renderer_)
{
    statusText = OS::Localisator::StandardLocalisator()->getString(L"Starting to load", L"loadscreen");

    OS::Path atlas("hudbackground.png");
    texture = renderer->GetTexture(&atlas)->name;
    font = renderer->GetFont(30);

    width = static_cast<float>(renderer->width);
    height = static_cast<float>(renderer->height);
    barLength = width - 192.0f;

    // While a map loads the frame leaves blending alone, so this lasts.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // The projection is the 2-D pass's business; only the modelview is reset.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    const Frame frame = BuildFrame(width);
    UploadStaticBuffer(GL_ARRAY_BUFFER_ARB, vertexBuffer, sizeof frame.positions, frame.positions);
    UploadStaticBuffer(GL_ARRAY_BUFFER_ARB, texCoordBuffer, sizeof frame.texCoords, frame.texCoords);
    UploadStaticBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, indexBuffer, sizeof frame.indices, frame.indices);

    renderer->add2DObject(this);
}

// The texture and the font are left alone, because the renderer's caches own them.
LoadScreen::~LoadScreen()
{
    GL().DeleteBuffersARB(1, &vertexBuffer);
    GL().DeleteBuffersARB(1, &texCoordBuffer);
    GL().DeleteBuffersARB(1, &indexBuffer);
    renderer->remove2DObject(this);
}

void LoadScreen::setProgress(float fraction)
{
    progress = fraction > 1.0f ? 1.0f : fraction;
}

void LoadScreen::setStatusText(std::wstring text)
{
    statusText = std::move(text);
}

void LoadScreen::render()
{
    glBindTexture(GL_TEXTURE_2D, texture);

    GL().BindBufferARB(GL_ARRAY_BUFFER_ARB, vertexBuffer);
    // With a buffer bound, the null pointer is an offset of zero into it.
    glVertexPointer(2, GL_FLOAT, 0, nullptr);
    GL().BindBufferARB(GL_ARRAY_BUFFER_ARB, texCoordBuffer);
    glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
    GL().BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, indexBuffer);
    glDrawElements(GL_QUADS, 36, GL_UNSIGNED_INT, nullptr);

    float bar[8];
    BarQuad(progress, barLength, bar);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    // All four corners take the same texel, so the bar has one flat colour at any length.
    for (int i = 0; i < 4; ++i) {
        glTexCoord2f(BarTexelU, BarTexelV);
        glVertex2f(bar[2 * i], bar[2 * i + 1]);
    }
    glEnd();

    // Drawing text moves the modelview matrix along the text.
    glPushMatrix();
    glTranslatef(TextX, TextY, 0.0f);
    font->Render(statusText.c_str());
    glPopMatrix();
}

} // namespace Gra
