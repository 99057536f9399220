/*
 * Activation flips the tick and then notifies, while both draw methods put the box in front of the
 * label that Label draws. The shared drawBox paints from the menu's texture and leaves the drawing
 * origin moved to the right, so it has to run before the label.
 */
#include "menu/Checkbox.h"

#include "gra/GLContext.h"

namespace Game {

Checkbox::Checkbox(std::wstring text, Menu* menu, ButtonCallback callback, void* userData)
    : Button(std::move(text), menu, callback, userData), texture(menu ? menu->texture : 0)
{
}

void Checkbox::activate()
{
    // Flipped before notify, so that the callback finds the new state in isChecked.
    isChecked = !isChecked;
    notify();
}

void Checkbox::drawBox()
{
    // The box takes whatever colour the row before it left.
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f), glVertex2f(0.0f, 0.0f);
    glTexCoord2f(0.25f, 0.0f), glVertex2f(12.0f, 0.0f);
    glTexCoord2f(0.25f, 0.25f), glVertex2f(12.0f, 12.0f);
    glTexCoord2f(0.0f, 0.25f), glVertex2f(0.0f, 12.0f);
    // The tick is a second quad over the same 12 by 12 square, taken from the next cell of the
    // texture (u 0.25 to 0.5).
    if (isChecked) {
        glTexCoord2f(0.25f, 0.0f), glVertex2f(0.0f, 0.0f);
        glTexCoord2f(0.5f, 0.0f), glVertex2f(12.0f, 0.0f);
        glTexCoord2f(0.5f, 0.25f), glVertex2f(12.0f, 12.0f);
        glTexCoord2f(0.25f, 0.25f), glVertex2f(0.0f, 12.0f);
    }
    glEnd();
    // This shift stays in the matrix: the label drawn next starts 20 units in, 8 past the box's
    // edge.
    glTranslatef(20.0f, 0.0f, 0.0f);
}

void Checkbox::render()
{
    drawBox();
    Label::render();
}

void Checkbox::renderSelected()
{
    drawBox();
    Label::renderSelected();
}

} // namespace Game
