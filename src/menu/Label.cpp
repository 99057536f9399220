/*
 * Draws a row of plain text in white or the selection colour and ignores activation.
 */
#include "menu/Label.h"

#include "gra/GLContext.h"
#include "menu/Menu.h"

namespace Game {

Label::Label(Menu* menu) : Item(std::wstring(), menu) {}

Label::Label(std::wstring text, Menu* menu) : Item(std::move(text), menu) {}

void Label::activate() {}

void Label::render()
{
    if (text.empty())
        return;
    glColor3f(1.0f, 1.0f, 1.0f);
    DrawText(font, text);
}

void Label::renderSelected()
{
    glColor3fv(SelectionColor);
    DrawText(font, text);
}

// The qualified calls bypass virtual dispatch, so a derived render() can use this helper without
// calling itself endlessly.
void Label::renderLabelInPlace(bool selected)
{
    glPushMatrix();
    if (selected)
        Label::renderSelected();
    else
        Label::render();
    glPopMatrix();
}

} // namespace Game
