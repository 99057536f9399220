// A line of text that cannot be selected; with empty text it is the spacer
// between groups of rows.
#pragma once

#include "menu/Item.h"

namespace Game {

class Label : public Item {
public:
    // The spacer.
    explicit Label(Menu* menu);
    Label(std::wstring text, Menu* menu);

    void activate() override;
    // White text; a spacer draws nothing and sets no colour.
    void render() override;
    // The text in the selection colour.
    void renderSelected() override;

protected:
    // The label as render() or renderSelected() draw it, inside a push and
    // pop of the modelview matrix, for kinds that draw more after it.
    void renderLabelInPlace(bool selected);
};

} // namespace Game
