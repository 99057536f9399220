// A button with a tick box: activation toggles the tick and then runs the
// callback, which reads the new state from isChecked.
#pragma once

#include "menu/Button.h"

namespace Game {

class Checkbox : public Button {
public:
    Checkbox(std::wstring text, Menu* menu, ButtonCallback callback, void* userData);

    void activate() override;
    void render() override;
    void renderSelected() override;

    bool isChecked = false;
    unsigned texture;

private:
    void drawBox();
};

} // namespace Game
