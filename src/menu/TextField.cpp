/*
 * Holds a typed string with its measured width, and draws the label, the text, a frame and a
 * caret. activate starts editing; from then on handleEvent keeps all events to itself until Return
 * ends it.
 */
#include "menu/TextField.h"

#include "gra/GLContext.h"
#include "menu/Menu.h"

namespace Game {

TextField::TextField(std::wstring text, Menu* menu, std::wstring initialText)
    : Item(std::move(text), menu), enteredText(std::move(initialText))
{
    textWidth = TextAdvance(font, enteredText);
}

void TextField::activate()
{
    editing = true;
}

bool TextField::selectable()
{
    return true;
}

int TextField::handleEvent(SDL_Event* event)
{
    // While editing, every path below returns 0 and none reaches Item::handleEvent, so no key
    // moves the selection.
    if (!editing)
        return Item::handleEvent(event);
    const int key = PressedKey(event);
    if (key < 0)
        return 0;
    if (key == Keys::Return) {
        editing = false;
    } else if (key == Keys::Backspace) {
        // pop_back on an empty string is undefined.
        if (!enteredText.empty())
            enteredText.pop_back();
    } else if (key >= 32 && key <= 271) {
        // Keys without a character (Delete among them) translate to 0,
        // which is no text.
        const Uint16 unicode = event->key.keysym.unicode;
        if (unicode != 0)
            enteredText.push_back(static_cast<wchar_t>(unicode));
    }
    // The caret is placed from this width, so it is measured again after each key.
    textWidth = TextAdvance(font, enteredText);
    return 0;
}

void TextField::drawField(bool selected)
{
    const std::wstring label = editing ? text + L"..." : text;
    glPushMatrix();
    if (selected)
        glColor3fv(SelectionColor);
    else
        glColor3f(1.0f, 1.0f, 1.0f);
    DrawText(font, label);
    glPopMatrix();

    glPushMatrix();
    glTranslatef(140.0f, 0.0f, 0.0f);
    glColor3fv(SelectionColor);
    DrawText(font, enteredText);
    glPopMatrix();

    DrawValueFrame(menu ? menu->texture : 0);

    if (selected && editing) {
        glBegin(GL_QUADS);
        // The text starts at x = 140 and the caret 2 pixels after its end: a width of 50 puts it
        // from 192 to 194. All corners use one texel, which gives a flat colour.
        glTexCoord2f(FlatTexelU, FlatTexelV), glVertex2f(142.0f + textWidth, -3.0f);
        glTexCoord2f(FlatTexelU, FlatTexelV), glVertex2f(142.0f + textWidth, 13.0f);
        glTexCoord2f(FlatTexelU, FlatTexelV), glVertex2f(144.0f + textWidth, 13.0f);
        glTexCoord2f(FlatTexelU, FlatTexelV), glVertex2f(144.0f + textWidth, -3.0f);
        glEnd();
    }
}

void TextField::render()
{
    drawField(false);
}

void TextField::renderSelected()
{
    drawField(true);
}

} // namespace Game
