// A check box that returns to its default whenever its page is left, until
// the page's action makes the current state the default.
#pragma once

#include "menu/Checkbox.h"

namespace Game {

class DefaultValueCheckbox : public Checkbox {
public:
    DefaultValueCheckbox(std::wstring text, Menu* menu);

    // Back to defaultValue, without the callback.
    void reset() override;
    void MakeDefault();

    bool defaultValue = false;
};

} // namespace Game
