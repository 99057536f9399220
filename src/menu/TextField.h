// A line of typed text: Return starts and ends editing; while editing,
// Backspace removes the last character and printable keys append their
// Unicode translation.
#pragma once

#include "menu/Item.h"

#include <string>

namespace Game {

class TextField : public Item {
public:
    TextField(std::wstring text, Menu* menu, std::wstring initialText);

    void activate() override;
    void render() override;
    void renderSelected() override;
    int handleEvent(SDL_Event* event) override;
    bool selectable() override;

    const std::wstring& getText() const { return enteredText; }

    std::wstring enteredText;
    bool editing = false;
    // The advance of enteredText in the item font (0 without one).
    float textWidth = 0.0f;

private:
    void drawField(bool selected);
};

} // namespace Game
