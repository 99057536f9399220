// A selectable label that runs its callback when activated (Return).
#pragma once

#include "menu/Label.h"
#include "menu/Menu.h"

namespace Game {

class Button : public Label {
public:
    // callback may be null: the button then does nothing.
    Button(std::wstring text, Menu* menu, ButtonCallback callback, void* userData);

    void activate() override;
    bool selectable() override;

    ButtonCallback callback;
    void* userData;

protected:
    // The callback with this button, if there is one.
    void notify();
};

} // namespace Game
