/*
 * Runs the callback from notify rather than activate itself, so a subclass such as Bar can report
 * changes without being activated.
 */
#include "menu/Button.h"

namespace Game {

Button::Button(std::wstring text, Menu* menu, ButtonCallback callback_, void* userData_)
    : Label(std::move(text), menu), callback(callback_), userData(userData_)
{
}

void Button::activate()
{
    notify();
}

bool Button::selectable()
{
    return true;
}

void Button::notify()
{
    if (callback)
        callback(menu, this, userData);
}

} // namespace Game
