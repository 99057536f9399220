/*
 * Keeps a stored default beside the tick; reset copies it into the tick, MakeDefault copies the
 * tick back, and toggling itself triggers no action.
 */
#include "menu/DefaultValueCheckbox.h"

namespace Game {

DefaultValueCheckbox::DefaultValueCheckbox(std::wstring text, Menu* menu)
    : Checkbox(std::move(text), menu, Menu::Noop, nullptr)
{
}

void DefaultValueCheckbox::reset()
{
    isChecked = defaultValue;
}

void DefaultValueCheckbox::MakeDefault()
{
    defaultValue = isChecked;
}

} // namespace Game
