// A framed overlay of named pages, one of them current, each a column of
// items with one selected; the keyboard moves the selection and the selected
// item reacts to the rest. The pause menu and the start screen derive from it
// and build their pages in their constructors.
#pragma once

#include "gra/Drawable.h"

#include <SDL.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

class FTFont;

namespace Game {

class Button;
class Item;
class MenuHost;
class Menu;

// What a button runs: its menu, itself and the user data it was given.
using ButtonCallback = void (*)(Menu* menu, Button* button, void* userData);

// The size of the menu box in pixels.
constexpr float MenuWidth = 400.0f;
constexpr float MenuHeight = 340.0f;

// The selected item's label and the values of fields; other text is white.
constexpr float SelectionColor[3] = {0.773f, 0.769f, 0.0f};

// The single texel of "hudbackground.png" that lines and solid fills use.
constexpr float FlatTexelU = 0.375f;
constexpr float FlatTexelV = 0.125f;

class Menu : public Gra::Object2D {
public:
    class Page {
    public:
        // No item is selected until selectFirst/selectLast or a move.
        static constexpr std::size_t NoSelection = static_cast<std::size_t>(-1);

        Page(std::wstring title, Menu* menu);
        ~Page();
        Page(const Page&) = delete;
        Page& operator=(const Page&) = delete;

        // The page owns every item added to it.
        void addItem(Item* item);
        // Also findable by name; a later item under the same name wins.
        void addItem(Item* item, const std::string& name);
        // A row that shows nothing and cannot be selected.
        void addSpacer();
        Item* itemNamed(const std::string& name) const;

        // Moves that skip items which cannot be selected and wrap around.
        // Each tries every item at most once: on a page without a selectable
        // item the selection stays as it was (selectFirst and selectLast
        // leave it unset).
        void selectFirst();
        void selectLast();
        void selectNext();
        void selectPrevious();
        // The selected item, or null when none is.
        Item* selectedItem() const;

        // Selects the last selectable item, then resets every item.
        void reset();
        // Items from (40, 250) down in steps of 20, in the box's pixels;
        // leaves the colour white.
        void render();
        // Activates the selected item, if any.
        void activate();

        // Opened by closing this page; empty for a top page, whose closing
        // closes the in-game menu.
        std::string parent;
        std::wstring title;
        std::vector<std::unique_ptr<Item>> items;
        // Index into items, or NoSelection.
        std::size_t selection = NoSelection;
        std::map<std::string, Item*> namedItems;
        Menu* menu;
    };

    // Loads the atlas and the two fonts and uploads the box. Without a
    // renderer (tests of the menu logic) nothing is loaded or drawn, and
    // items measure no text.
    explicit Menu(MenuHost* host);
    ~Menu() override;
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // The box, the current page's title and its items, centred.
    void render() override;
    // Resets the current page.
    virtual void reset();

    // The selected item of the current page takes the event; its answer
    // moves the selection.
    void handleEvent(SDL_Event* event);
    // Resets the page being left and makes the named one current; an
    // unknown name changes nothing.
    void openPage(const std::string& name);
    // Closes the in-game menu.
    void close();
    // The current page, or null before a builder sets one.
    Page* current() const;

    // The callback of buttons that do nothing.
    static void Noop(Menu* menu, Button* button, void* userData);
    // "Back": opens the current page's parent, or closes the in-game menu.
    static void CloseCurrentPage(Menu* menu, Button* button, void* userData);

    // The box as GL receives it: nine quads, column by column, four corners
    // of two floats each, and their texture coordinates in the same order.
    struct Box {
        float positions[72];
        float texCoords[72];
    };
    static Box BuildBox();

    // Null without a renderer. A derived menu may replace titleFont.
    FTFont* titleFont = nullptr;
    FTFont* itemFont = nullptr;
    unsigned texture = 0;
    // A derived menu's builder inserts its pages and sets currentPage.
    std::map<std::string, std::unique_ptr<Page>> pages;
    std::map<std::string, std::unique_ptr<Page>>::iterator currentPage;
    MenuHost* host;
    unsigned vertexBuffer = 0;
    unsigned texCoordBuffer = 0;
};

// For a for-each over a page's items.
void reset_item(Item* item);

} // namespace Game
