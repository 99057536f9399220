// The installed helicopters: one package directory each below
// "helicopters", described by its data.xml (name, identifier, model and the
// constants of the flight model). The index is read once per process and its
// descriptions live until the process ends.
#pragma once

#include "core/Math.h"

#include <map>
#include <string>
#include <vector>

namespace OS {
class Path;
}

namespace Game {

// The directory below "helicopters" with what all helicopters share (the
// missile's model). It has no data.xml, so the index passes over it.
extern const char* const SharedHelicopterPackage;
// The helicopter chosen until the player picks another; installed with the game.
extern const char* const DefaultHelicopterId;

class HelicopterDescription {
public:
    // Reads and checks one data.xml; raises Error at the first problem.
    explicit HelicopterDescription(OS::Path* file);
    ~HelicopterDescription();
    HelicopterDescription(const HelicopterDescription&) = delete;
    HelicopterDescription& operator=(const HelicopterDescription&) = delete;

    // The index by id, read from "helicopters" below the start path at the
    // first call (and again after a failed reading).
    static std::map<std::string, HelicopterDescription*>& GetAllDescriptions();
    // The description with that id, or null.
    static HelicopterDescription* GetDescription(const std::string& id);
    // Reads the index afresh from "helicopters" below `start` (which must
    // name a directory); from then on GetAllDescriptions
    // returns it and, after a failed reading, reads again from there.
    static std::map<std::string, HelicopterDescription*>& ReadDescriptionsBelow(const OS::Path& start);

    std::wstring name;
    OS::Path* mesh = nullptr;  // owned
    std::string id;
    float mass = 0;
    float maxLift = 0;
    float handlingForce = 0;
    float heckRotorForce = 0;
    Math::Vector heckRotorOffset{0, 0, 0, 1};
    Math::Vector mainRotorOffset{0, 0, 0, 1};
};

} // namespace Game
