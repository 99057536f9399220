// The binding of one control: Return makes it wait, and the next event the
// control accepts as a binding (of any kind, Up, Down and Return included)
// becomes the control's new binding.
#pragma once

#include "menu/Item.h"

#include <string>

namespace Game {

class InputHandler;

class InputField : public Item {
public:
    // handler is not owned and may be null: the field then shows no binding
    // and never waits.
    InputField(std::wstring text, Menu* menu, InputHandler* handler);

    void activate() override;
    void render() override;
    void renderSelected() override;
    int handleEvent(SDL_Event* event) override;
    bool selectable() override;

    InputHandler* handler;
    bool waiting = false;
    std::wstring boundName;

private:
    void drawField(bool selected);
};

} // namespace Game
