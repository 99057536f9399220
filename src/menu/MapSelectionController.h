// The start screen's list of installed maps, in the map index's order, with
// one of them selected.
#pragma once

#include <string>
#include <vector>

namespace Game {

class MapDescription;
class MenuHost;

class MapSelectionController {
public:
    // Takes every map of the index (reading it if need be). The host is not
    // used.
    explicit MapSelectionController(MenuHost* host = nullptr);
    MapSelectionController(const MapSelectionController&) = delete;
    MapSelectionController& operator=(const MapSelectionController&) = delete;

    // Raises Error "Index for map selection is out of bounds" for an index
    // past the list, keeping the selection.
    void SelectMap(unsigned int index);
    // The map with that id; an id no map has changes nothing.
    void SelectMap(const std::string& id);
    // The selected map's id; empty when no map is installed.
    const std::string& GetSelectedMapID() const;
    bool HasMaps() const { return !maps.empty(); }
    unsigned SelectedIndex() const { return selectedIndex; }

    // Not owned: the index keeps the descriptions until the process ends.
    std::vector<MapDescription*> maps;

private:
    unsigned selectedIndex = 0;
};

} // namespace Game
