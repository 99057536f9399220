// One of several texts, shown between two arrows: Right shows the previous
// option and Left the next, each change running the callback, which reads
// index. A chooser without options shows none and ignores its keys.
#pragma once

#include "menu/Button.h"

#include <string>
#include <vector>

namespace Game {

class Chooser : public Button {
public:
    Chooser(std::wstring text, Menu* menu, const std::vector<std::wstring>& options, ButtonCallback callback,
            void* userData);

    // Runs the callback, unless there is no option to choose.
    void activate() override;
    void render() override;
    void renderSelected() override;
    int handleEvent(SDL_Event* event) override;

    // The option shown, or null when index names none.
    const std::wstring* currentOption() const;

    std::vector<std::wstring> options;
    unsigned index = 0;
    unsigned texture;

private:
    void drawChooser(bool selected);
};

} // namespace Game
