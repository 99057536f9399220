/*
 * Collects the installed maps once, at construction, and remembers the chosen one by its index in
 * that list.
 */
#include "menu/MapSelectionController.h"

#include "core/Error.h"
#include "world/MapDescription.h"

namespace Game {

MapSelectionController::MapSelectionController(MenuHost*)
{
    for (auto& entry : MapDescription::GetAllDescriptions())
        maps.push_back(entry.second);
}

void MapSelectionController::SelectMap(unsigned int index)
{
    // With no maps even index 0 is refused.
    if (index >= maps.size())
        throw VT_ERROR("Index for map selection is out of bounds");
    selectedIndex = index;
}

void MapSelectionController::SelectMap(const std::string& id)
{
    // The first match wins if two maps share an id.
    for (std::size_t i = 0; i < maps.size(); ++i)
        if (maps[i]->id == id) {
            SelectMap(static_cast<unsigned>(i));
            return;
        }
}

const std::string& MapSelectionController::GetSelectedMapID() const
{
    // Static, so the returned reference outlives the call.
    static const std::string none;
    return selectedIndex < maps.size() ? maps[selectedIndex]->id : none;
}

} // namespace Game
