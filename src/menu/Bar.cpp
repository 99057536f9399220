#include "menu/Bar.h"

#include "gra/GLContext.h"

#include <cmath>
#include <cstdio>

namespace Game {

Bar::Bar(std::wstring text, Menu* menu, ButtonCallback callback, void* userData)
    : Button(std::move(text), menu, callback, userData), texture(menu ? menu->texture : 0)
{
}

void Bar::activate() {}

void Bar::makeFinite()
{
    // NaN passes both clamps below and would never leave; infinity would
    // stay what it is. Both can come from the preferences.
    if (std::isnan(value))
        value = 0.0f;
    else if (std::isinf(value))
        value = value > 0.0f ? 1.0f : 0.0f;
}

int Bar::handleEvent(SDL_Event* event)
{
    switch (PressedKey(event)) {
    case Keys::Right:
        makeFinite();
        value += 0.02f;
        if (value > 1.0f)
            value = 1.0f;
        notify();
        return 0;
    case Keys::Left:
        makeFinite();
        value -= 0.02f;
        if (value < 0.0f)
            value = 0.0f;
        notify();
        return 0;
    default:
        return Item::handleEvent(event);
    }
}

std::string Bar::PercentText(float value)
{
    // The steps are float additions of 0.02: each rounds, and three steps up
    // from 0.5 hold 0.55999994. Whatever the steps from a whole percent, the
    // value they reach lies at most eight units in the last place (of values
    // from 0.5 to 1, the widest in range) below the percent reached, and
    // shows it. A value further below was set between steps and is
    // truncated: 0.579999 lies sixteen units below 58 % and shows 57 %.
    // Twelve units keep clear of both; double keeps the sum from rounding.
    const double slack = 12.0 / (1 << 24);
    const double percent = 100.0 * (static_cast<double>(value) + slack);
    // Truncated towards zero; below 0 (and NaN) shows 0, above 100 at most
    // what the value says, never an overflowed number.
    unsigned shown = 0;
    if (value > 0.0f)
        shown = percent < 4294967295.0 ? static_cast<unsigned>(percent) : 4294967295u;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%u%%", shown);
    return buffer;
}

void Bar::drawBar(bool selected)
{
    renderLabelInPlace(selected);

    // Frame and fill keep the label's colour.
    // A value set from outside the range (or NaN) still fills only the frame.
    const float shown = !(value >= 0.0f) ? 0.0f : (value > 1.0f ? 1.0f : value);
    const float right = 162.0f + 142.0f * shown;
    glBindTexture(GL_TEXTURE_2D, texture);
    DrawFlatRectangle(GL_LINE_LOOP, 160.0f, 0.0f, 306.0f, 12.0f);
    DrawFlatRectangle(GL_QUADS, 162.0f, 2.0f, right, 10.0f);

    glTranslatef(310.0f, 0.0f, 0.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    DrawText(font, PercentText(value).c_str());
}

void Bar::render()
{
    drawBar(false);
}

void Bar::renderSelected()
{
    drawBar(true);
}

} // namespace Game
