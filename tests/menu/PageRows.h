// A page as the player reads it, row by row: each item's kind, label,
// callback and the name it was added under, for comparing whole pages with
// a table.
#pragma once

#include "menu/Bar.h"
#include "menu/Button.h"
#include "menu/Checkbox.h"
#include "menu/Chooser.h"
#include "menu/DefaultValueCheckbox.h"
#include "menu/InputField.h"
#include "menu/Label.h"
#include "menu/Menu.h"
#include "menu/TextField.h"
#include "support/SdlEvents.h"

#include <ostream>
#include <string>
#include <vector>

namespace MenuTest {

// The expected tables build rows with brace lists, so the member order kind, text, callback, name
// has to stay as it is; reordering the members would change or break those lists.
struct Row {
    std::string kind;
    std::wstring text;
    Game::ButtonCallback callback = nullptr;
    std::string name;

    bool operator==(const Row& o) const
    {
        return kind == o.kind && text == o.text && callback == o.callback && name == o.name;
    }
};

// GoogleTest prints the rows of a failed comparison through this operator, which it finds because
// the operator stands in the same namespace as Row.
inline std::ostream& operator<<(std::ostream& out, const Row& row)
{
    out << row.kind << " \"" << std::string(row.text.begin(), row.text.end()) << "\"";
    if (row.callback)
        out << " with callback";
    if (!row.name.empty())
        out << " named " << row.name;
    return out;
}

// The order of the casts decides the answer. Bars, choosers and check boxes carry callbacks, which
// RowsOf reads through Button, so asking for Button any earlier would report them as "button".
inline std::string KindOf(Game::Item* item)
{
    if (dynamic_cast<Game::TextField*>(item))
        return "text field";
    if (dynamic_cast<Game::InputField*>(item))
        return "input field";
    if (dynamic_cast<Game::Chooser*>(item))
        return "chooser";
    if (dynamic_cast<Game::Bar*>(item))
        return "bar";
    if (dynamic_cast<Game::DefaultValueCheckbox*>(item))
        return "default check box";
    if (dynamic_cast<Game::Checkbox*>(item))
        return "check box";
    if (dynamic_cast<Game::Button*>(item))
        return "button";
    if (item->text.empty())
        return "spacer";
    return "label";
}

inline std::vector<Row> RowsOf(const Game::Menu::Page& page)
{
    std::vector<Row> rows;
    for (const auto& owned : page.items) {
        Game::Item* item = owned.get();
        Row row;
        row.kind = KindOf(item);
        row.text = item->text;
        if (auto* button = dynamic_cast<Game::Button*>(item))
            row.callback = button->callback;
        // The map leads from name to item, so the name is found by comparing pointers; an item
        // added without a name keeps the empty string.
        for (const auto& named : page.namedItems)
            if (named.second == item)
                row.name = named.first;
        rows.push_back(row);
    }
    return rows;
}

inline Row Spacer()
{
    return Row{"spacer", L"", nullptr, ""};
}

inline Row ButtonRow(const wchar_t* text, Game::ButtonCallback callback)
{
    return Row{"button", text, callback, ""};
}

inline Row ChooserRow(const wchar_t* text, Game::ButtonCallback callback)
{
    return Row{"chooser", text, callback, ""};
}

// Hands the menu one key press.
inline void Press(Game::Menu& menu, int key)
{
    // The event goes straight to the menu and not through SDL's queue, so the menu has already
    // reacted when Press returns.
    SDL_Event e = TestSupport::keyEvent(key);
    menu.handleEvent(&e);
}

// The label of the selected item, or "<none>".
inline std::wstring SelectedText(const Game::Menu::Page& page)
{
    Game::Item* item = page.selectedItem();
    return item ? item->text : L"<none>";
}

} // namespace MenuTest
