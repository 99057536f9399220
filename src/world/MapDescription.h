// The installed maps: one package directory each below "maps" with a
// data.xml. The index keeps what the map list and the world's loading need
// to find a map: its file, identifier and display name. Read once per
// process; descriptions live until the process ends.
#pragma once

#include "core/hash.h"

#include <string>
#include <unordered_map>

namespace OS {
class Path;
}

namespace Game {

// The map chosen until the player picks another; installed with the game.
extern const char* const DefaultMapId;

class MapDescription {
public:
    using Index = std::unordered_map<std::string, MapDescription*, hash::hashString>;

    // Reads and checks the identity part of one data.xml and keeps `file`
    // (owned from then on); raises Error at the first problem.
    explicit MapDescription(OS::Path* file);
    ~MapDescription();
    MapDescription(const MapDescription&) = delete;
    MapDescription& operator=(const MapDescription&) = delete;

    // The index by id, read from "maps" below the start path at the first
    // call (and again after a failed reading).
    static Index& GetAllDescriptions();
    // The description with that id (compared byte for byte), or null.
    static MapDescription* GetDescription(const std::string& id);
    // Reads the index afresh from "maps" below `start` (which must name a
    // directory); from then on GetAllDescriptions
    // returns it and, after a failed reading, reads again from there.
    static Index& ReadDescriptionsBelow(const OS::Path& start);

    OS::Path* file = nullptr;  // the package's data.xml
    std::string id;
    std::wstring name;
};

} // namespace Game
