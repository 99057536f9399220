// A value from 0 to 1 shown as a filled bar and a percentage; Right and Left
// change it by 0.02 and run the callback, which reads value. A value that is
// no finite number becomes one of the range's ends first (NaN the lower).
#pragma once

#include "menu/Button.h"

#include <string>

namespace Game {

class Bar : public Button {
public:
    Bar(std::wstring text, Menu* menu, ButtonCallback callback, void* userData);

    // A bar has nothing to activate.
    void activate() override;
    void render() override;
    void renderSelected() override;
    int handleEvent(SDL_Event* event) override;

    // "%u%%" of 100 x value, truncated; 0 below 0. A value within the float
    // error of the steps below a whole percent shows that percent.
    static std::string PercentText(float value);

    float value = 0.0f;
    unsigned texture;

private:
    void makeFinite();
    void drawBar(bool selected);
};

} // namespace Game
