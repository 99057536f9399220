#include "menu/InputField.h"

#include "gra/GLContext.h"
#include "menu/InputHandler.h"
#include "menu/Menu.h"

namespace Game {

InputField::InputField(std::wstring text, Menu* menu, InputHandler* handler_)
    : Item(std::move(text), menu), handler(handler_)
{
    if (handler)
        boundName = handler->currentlyBoundName();
}

void InputField::activate()
{
    // Without a control no event could end the waiting, and the selection
    // would stay on this field for good.
    if (handler)
        waiting = true;
}

bool InputField::selectable()
{
    return true;
}

int InputField::handleEvent(SDL_Event* event)
{
    if (!waiting)
        return Item::handleEvent(event);
    // While waiting every event is a candidate binding, so nothing moves the
    // selection.
    if (handler && handler->tryBindToEvent(event)) {
        waiting = false;
        boundName = handler->currentlyBoundName();
    }
    return 0;
}

void InputField::drawField(bool selected)
{
    const std::wstring label = waiting ? text + L"..." : text;
    glColor3f(1.0f, 1.0f, 1.0f);
    glPushMatrix();
    if (selected)
        glColor3fv(SelectionColor);
    DrawText(font, label);
    glPopMatrix();

    glPushMatrix();
    glTranslatef(140.0f, 0.0f, 0.0f);
    glColor3fv(SelectionColor);
    DrawText(font, boundName);
    glPopMatrix();

    DrawValueFrame(menu ? menu->texture : 0);
}

void InputField::render()
{
    drawField(false);
}

void InputField::renderSelected()
{
    drawField(true);
}

} // namespace Game
