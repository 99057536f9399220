/*
 * SetMessage stores texts and a callback and puts the box on the renderer's overlay list; from
 * then on render draws a nine-part frame from static buffers and three centred lines over it. Hide
 * and Dismiss both take the box off that list through the private hide, and differ in whether the
 * pending callback runs. The shown flag guards every entry to and exit from the list, so repeated
 * calls neither add the box twice nor run a callback twice.
 */
#include "menu/ErrorBox.h"

#include "gra/GLContext.h"
#include "gra/Renderer.h"
#include "gra/Texture.h"
#include "menu/MenuHost.h"
#include "os/Localisator.h"
#include "os/Path.h"

#include <FTGL/ftgl.h>

namespace Game {

namespace {

constexpr float BoxWidth = 300.0f;

// Width and height of a text's bounding box.
void textExtent(FTFont* font, const std::wstring& text, float& width, float& height)
{
    // Set first, so that a missing font yields an extent of zero instead of leaving the caller's
    // values.
    width = height = 0.0f;
    if (font == nullptr)
        return;
    const FTBBox box = font->BBox(text.c_str());
    width = static_cast<float>(box.Upper().X() - box.Lower().X());
    height = static_cast<float>(box.Upper().Y() - box.Lower().Y());
}

} // namespace

ErrorBox::Frame ErrorBox::BuildFrame()
{
    // Borders of 16 units surround a middle of 268 by 64. The y values fall from 96 to 0 because
    // row 0 is the top and y grows upward.
    const float xs[4] = {0.0f, 16.0f, BoxWidth - 16.0f, BoxWidth};
    const float ys[4] = {96.0f, 80.0f, 16.0f, 0.0f};
    return Gra::NinePatch::Build(xs, ys);
}

ErrorBox::ErrorBox(Gra::Renderer* renderer_) : renderer(renderer_)
{
    prompt = OS::Localisator::StandardLocalisator()->getString(L"Press any key to continue", L"errorbox");
    // The prompt is set before this return, so it exists even without a renderer; fonts stay null
    // and buffer names 0.
    if (renderer == nullptr)
        return;

    OS::Path atlas("hudbackground.png");
    texture = renderer->GetTexture(&atlas)->name;
    titleFont = renderer->GetFont(30);
    messageFont = renderer->GetFont(15);

    const Frame frame = BuildFrame();
    Gra::UploadStaticBuffer(GL_ARRAY_BUFFER_ARB, vertexBuffer, sizeof frame.positions, frame.positions);
    Gra::UploadStaticBuffer(GL_ARRAY_BUFFER_ARB, texCoordBuffer, sizeof frame.texCoords, frame.texCoords);
    Gra::UploadStaticBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, indexBuffer, sizeof frame.indices, frame.indices);
    // Unbound again, because a buffer left bound would make later array pointers count as offsets
    // into it.
    Gra::GL().BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    Gra::GL().BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

ErrorBox::~ErrorBox()
{
    // Runs while the buffers still exist, and takes the box off the renderer's list before its
    // memory goes.
    Hide();
    if (vertexBuffer != 0 && Gra::GL().DeleteBuffersARB) {
        Gra::GL().DeleteBuffersARB(1, &vertexBuffer);
        Gra::GL().DeleteBuffersARB(1, &texCoordBuffer);
        Gra::GL().DeleteBuffersARB(1, &indexBuffer);
    }
}

void ErrorBox::SetMessage(Callback callback_, void* data, const std::wstring& title_, const std::wstring& message_)
{
    title = title_;
    message = message_;
    callback = callback_;
    callbackData = data;
    // If the box is already up, Show returns at once; the new texts still appear, as render reads
    // them afresh each time.
    Show();
}

void ErrorBox::ShowGameEndingMessage(MenuHost* host, const std::wstring& title_, const std::wstring& message_)
{
    // The host is converted from MenuHost* itself, the type EndGame casts back to; a pointer to a
    // derived class passed as void* could come back with the wrong address.
    SetMessage(EndGame, static_cast<void*>(host), title_, message_);
}

void ErrorBox::Show()
{
    if (shown)
        return;
    shown = true;
    if (renderer)
        renderer->add2DObject(this);
}

// Leaves the callback alone: Hide and Dismiss clear it before they call this.
void ErrorBox::hide()
{
    if (!shown)
        return;
    shown = false;
    if (renderer)
        renderer->remove2DObject(this);
}

void ErrorBox::Hide()
{
    if (!shown)
        return;
    const Callback pending = callback;
    void* const data = callbackData;
    callback = nullptr;
    callbackData = nullptr;
    hide();
    if (pending)
        pending(data);
}

void ErrorBox::Dismiss()
{
    callback = nullptr;
    callbackData = nullptr;
    hide();
}

void ErrorBox::EndGame(void* data)
{
    if (data)
        static_cast<MenuHost*>(data)->EndCurrentGame();
}

void ErrorBox::render()
{
    if (renderer == nullptr)
        return;
    const float W = static_cast<float>(renderer->width);
    const float H = static_cast<float>(renderer->height);

    glPushMatrix();
    // In a window 800 wide the frame starts at x = 250. It spans from 122 to 26 units below the
    // top edge.
    glTranslatef((W - BoxWidth) * 0.5f, H - 122.0f, 0.0f);
    glBindTexture(GL_TEXTURE_2D, texture);
    Gra::GL().BindBufferARB(GL_ARRAY_BUFFER_ARB, vertexBuffer);
    // With a buffer bound, the null pointer means offset 0 in it. The call remembers the buffer
    // bound at that moment, so each bind must come before its pointer call.
    glVertexPointer(2, GL_FLOAT, 0, nullptr);
    Gra::GL().BindBufferARB(GL_ARRAY_BUFFER_ARB, texCoordBuffer);
    glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
    Gra::GL().BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, indexBuffer);
    // Nine quads of four indices make the 36.
    glDrawElements(GL_QUADS, 36, GL_UNSIGNED_INT, nullptr);
    Gra::GL().BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    Gra::GL().BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    glPopMatrix();

    // The title's height places all three lines.
    float w = 0.0f, t = 0.0f, ignored = 0.0f;
    textExtent(titleFont, title, w, t);
    const struct {
        FTFont* font;
        const std::wstring* text;
        float below;
    } lines[3] = {{titleFont, &title, 32.0f}, {messageFont, &message, 64.0f}, {messageFont, &prompt, 80.0f}};
    for (const auto& line : lines) {
        if (line.font == nullptr)
            continue;
        textExtent(line.font, *line.text, w, ignored);
        glPushMatrix();
        // With W = 800 and a text 200 wide, x is (790 - 200) / 2 = 295. With H = 600 and a title
        // 20 high, the three lines stand at y = 548, 516 and 500.
        glTranslatef(((W - 10.0f) - w) * 0.5f, H - line.below - t, 0.0f);
        line.font->Render(line.text->c_str());
        glPopMatrix();
    }
}

} // namespace Game
