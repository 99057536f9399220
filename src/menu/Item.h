// One row of a menu page: it draws itself at its origin, reacts to the
// events the page hands it while selected, and tells the page where the
// selection goes next.
#pragma once

#include <SDL.h>

#include <string>

class FTFont;

namespace Game {

class Menu;

class Item {
public:
    Item(std::wstring text, Menu* menu);
    virtual ~Item();
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    virtual void activate() = 0;
    virtual void render() = 0;
    virtual void renderSelected() = 0;
    // -1: select the previous selectable item, +1: the next, 0: stay. The
    // base rule: Up -1, Down +1, Return activates.
    virtual int handleEvent(SDL_Event* event);
    virtual bool selectable();
    // Called whenever the page is left or the menu resets.
    virtual void reset();

    std::wstring text;
    // The menu's item font; null for a menu without a renderer.
    FTFont* font;
    Menu* menu;
};

// The keys the items react to, by SDL key symbol.
namespace Keys {
constexpr int Up = SDLK_UP;
constexpr int Down = SDLK_DOWN;
constexpr int Right = SDLK_RIGHT;
constexpr int Left = SDLK_LEFT;
constexpr int Return = SDLK_RETURN;
constexpr int Backspace = SDLK_BACKSPACE;
} // namespace Keys

// The key symbol of a key press, or -1 for any other event.
int PressedKey(const SDL_Event* event);

// Text drawing for the items: wide and narrow text at the current origin
// with the given font; nothing without a font.
void DrawText(FTFont* font, const std::wstring& text);
void DrawText(FTFont* font, const char* text);
float TextAdvance(FTFont* font, const std::wstring& text);
// A rectangle drawn with the atlas' flat texel in the current colour, as
// GL_LINE_LOOP or GL_QUADS, corners from the lower left counter-clockwise.
void DrawFlatRectangle(unsigned mode, float left, float bottom, float right, float top);
// The white frame around the value of an input or text field.
void DrawValueFrame(unsigned texture);

} // namespace Game
