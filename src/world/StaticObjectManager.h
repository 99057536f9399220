// The map's placed objects and rail track pieces, read from its positions
// and track_data elements and kept until the world ends.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace OS {
class Path;
}
namespace XML {
class Element;
}
namespace Game {
class World;
class StaticObject;
}
namespace Rail {
class Piece;
}

namespace Res {

class StaticObjectManager {
public:
    // The geometry of one track model; all zeros (a straight piece of
    // length 0) for a model nobody described.
    struct TrackTemplate {
        std::uint32_t type = 0; // 0 straight, 1 circle
        float length = 0;
        float radius = 0;
        float angle = 0; // radians
    };

    // Reads and places everything below root (the map's root element);
    // model names are relative to mapFile. A failure part-way leaves nothing
    // placed: what was built is removed again before the error leaves.
    StaticObjectManager(Game::World* world, OS::Path* mapFile, XML::Element* root);
    ~StaticObjectManager();
    StaticObjectManager(const StaticObjectManager&) = delete;
    StaticObjectManager& operator=(const StaticObjectManager&) = delete;

    // The reading steps; each first checks the element's name.
    void ReadTrackData(XML::Element& trackData);
    void ReadPositions(XML::Element& positions);
    void PlaceObject(XML::Element& pos);
    void PlaceTrackPiece(XML::Element& track);

    const std::map<std::wstring, TrackTemplate>& GetTemplates() const { return templates; }
    // The objects and the pieces, each in placement order.
    const std::vector<std::unique_ptr<Game::StaticObject>>& GetObjects() const { return objects; }
    const std::vector<std::unique_ptr<Rail::Piece>>& GetPieces() const { return pieces; }
    // The piece placed last under an xml:id, or null.
    Rail::Piece* FindPiece(const std::wstring& id) const;

private:
    void clear();

    std::map<std::wstring, TrackTemplate> templates;
    std::map<std::wstring, Rail::Piece*> piecesById; // not owned
    std::vector<std::unique_ptr<Game::StaticObject>> objects;
    std::vector<std::unique_ptr<Rail::Piece>> pieces;
    Game::World* world = nullptr;
    OS::Path* mapFile = nullptr; // not owned
};

} // namespace Res
