/*
 * Supplies the default behaviour of a menu row and the small drawing helpers that rows share. The
 * base handleEvent turns a key press into a selection move or a call of the row's own activate,
 * and the helpers draw with whatever matrix is current.
 */
#include "menu/Item.h"

#include "gra/GLContext.h"
#include "menu/Menu.h"

#include <FTGL/ftgl.h>

namespace Game {

// The font is fetched once, so the menu must have its itemFont before items are built; a later
// change does not reach them.
Item::Item(std::wstring text_, Menu* menu_) : text(std::move(text_)), font(menu_ ? menu_->itemFont : nullptr), menu(menu_)
{
}

Item::~Item() = default;

int Item::handleEvent(SDL_Event* event)
{
    switch (PressedKey(event)) {
    case Keys::Up:
        return -1;
    case Keys::Down:
        return 1;
    case Keys::Return:
        activate();
        return 0;
    default:
        return 0;
    }
}

bool Item::selectable()
{
    return false;
}

void Item::reset() {}

int PressedKey(const SDL_Event* event)
{
    if (event == nullptr || event->type != SDL_KEYDOWN)
        return -1;
    return static_cast<int>(event->key.keysym.sym);
}

void DrawText(FTFont* font, const std::wstring& text)
{
    if (font)
        font->Render(text.c_str());
}

void DrawText(FTFont* font, const char* text)
{
    if (font)
        font->Render(text);
}

float TextAdvance(FTFont* font, const std::wstring& text)
{
    return font ? font->Advance(text.c_str()) : 0.0f;
}

// OpenGL gives each vertex the texture coordinate current at that moment, so the coordinate is set
// before the vertex it belongs to.
void DrawFlatRectangle(unsigned mode, float left, float bottom, float right, float top)
{
    glBegin(mode);
    glTexCoord2f(FlatTexelU, FlatTexelV), glVertex2f(left, bottom);
    glTexCoord2f(FlatTexelU, FlatTexelV), glVertex2f(right, bottom);
    glTexCoord2f(FlatTexelU, FlatTexelV), glVertex2f(right, top);
    glTexCoord2f(FlatTexelU, FlatTexelV), glVertex2f(left, top);
    glEnd();
}

// Leaves the texture bound and the colour white for whatever is drawn next.
void DrawValueFrame(unsigned texture)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor3f(1.0f, 1.0f, 1.0f);
    DrawFlatRectangle(GL_LINE_LOOP, 138.0f, -4.0f, 350.0f, 14.0f);
}

} // namespace Game
