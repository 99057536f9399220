/*
 * Turns the map's XML into placed models. Track descriptions are first gathered into templates;
 * then each pos element becomes a plain object and each track element a rail piece shaped by the
 * template of its model name. The constructor drives the reading in that order, because a track
 * piece looks up its template while it is placed. The manager owns what it builds, and the id
 * index only points into the owned pieces. An error on the way empties everything and is thrown
 * on.
 */
#include "world/StaticObjectManager.h"

#include "core/Error.h"
#include "core/Math.h"
#include "os/Path.h"
#include "world/RailCircularPiece.h"
#include "world/RailStraightPiece.h"
#include "world/StaticObject.h"
#include "xml/Element.h"

#include <memory>

namespace Res {

namespace {

// Angles are read in degrees. A missing attribute counts as zero, so an element with neither
// stands unrotated at the map's origin.
Math::Matrix placement(const XML::Element& element)
{
    const Math::Vector rotation = element.Attribs().Vector(L"rotation", Math::Vector(0, 0, 0));
    const Math::Vector position = element.Attribs().Vector(L"position", Math::Vector(0, 0, 0));
    return Math::EulerMatrix(rotation.x, rotation.y, rotation.z, position.x, position.y, position.z, Math::Degrees);
}

} // namespace

StaticObjectManager::StaticObjectManager(Game::World* world_, OS::Path* mapFile_, XML::Element* root)
    : world(world_), mapFile(mapFile_)
{
    ScopedErrorPrefix context("Reading map file %s - objects", mapFile ? mapFile->CString() : "");
    try {
        XML::Element& map = root ? *root : *XML::FakeElement::GetFake();
        XML::ElementArray& trackData = map.Children(L"track_data");
        if (trackData.count() > 1)
            throw VT_ERROR("Not more than one track_data element allowed");
        if (trackData.count() == 1)
            ReadTrackData(*trackData.Get(0));
        ReadPositions(*map.Children(L"positions").Get(0));
    } catch (...) {
        // The destructor does not run for a failed construction; nothing
        // placed so far may stay drawn or colliding.
        clear();
        throw;
    }
}

StaticObjectManager::~StaticObjectManager()
{
    clear();
}

void StaticObjectManager::clear()
{
    objects.clear();
    // The index goes before the pieces it points to, so that no entry outlives its piece.
    piecesById.clear();
    pieces.clear();
    templates.clear();
}

void StaticObjectManager::ReadTrackData(XML::Element& trackData)
{
    ScopedErrorPrefix context("Reading track geometry information");
    if (trackData.Name() != L"track_data")
        throw VT_ERROR("Not a track_data element");
    XML::ElementArray& descriptions = trackData.Children(L"track_description");
    for (unsigned i = 0; i < descriptions.count(); ++i) {
        const XML::AttributeArray& a = descriptions.Get(i)->Attribs();
        TrackTemplate t;
        const std::wstring& src = a[L"src"];
        t.length = a.Float(L"length", 0);
        t.angle = a.Float(L"angle", 0);
        t.radius = a.Float(L"radius", 0);
        // The result is the position in the list of names, straight 0 and circle 1, which is what
        // TrackTemplate stores; a name outside the list comes back negative.
        const int type = a.Enum(L"type", L"straight", L"circle", static_cast<const wchar_t*>(nullptr));
        if (type < 0)
            throw VT_ERROR("Unknown rail track type");
        t.type = std::uint32_t(type);
        // A second description of the same model replaces the first.
        templates[src] = t;
    }
}

void StaticObjectManager::ReadPositions(XML::Element& positions)
{
    if (positions.Name() != L"positions")
        throw VT_ERROR("Not a positions element");
    XML::ElementArray& pos = positions.Children(L"pos");
    for (unsigned i = 0; i < pos.count(); ++i)
        PlaceObject(*pos.Get(i));
    XML::ElementArray& track = positions.Children(L"track");
    for (unsigned i = 0; i < track.count(); ++i)
        PlaceTrackPiece(*track.Get(i));
}

void StaticObjectManager::PlaceObject(XML::Element& pos)
{
    ScopedErrorPrefix context("Placing an object");
    if (pos.Name() != L"pos")
        throw VT_ERROR("Not a pos element");
    const std::wstring& src = pos[L"src"];
    if (src.empty())
        throw VT_ERROR("No filename given");
    std::unique_ptr<OS::Path> path(mapFile->RelativePath(src.c_str()));
    // The path lives only until this function returns, so the object must not hold on to it.
    objects.push_back(std::make_unique<Game::StaticObject>(world, path.get(), placement(pos)));
}

void StaticObjectManager::PlaceTrackPiece(XML::Element& track)
{
    ScopedErrorPrefix context("Placing a track piece");
    if (track.Name() != L"track")
        throw VT_ERROR("Not a track element");
    const std::wstring& src = track[L"src"];
    const std::wstring& id = track[L"xml:id"];
    if (src.empty())
        throw VT_ERROR("No filename given");
    // Looking up a model nobody described adds an all-zero template, which GetTemplates then lists
    // as well.
    const TrackTemplate t = templates[src];
    std::unique_ptr<OS::Path> path(mapFile->RelativePath(src.c_str()));
    const Math::Matrix transform = placement(track);
    if (t.type == 0)
        pieces.push_back(std::make_unique<Rail::StraightPiece>(world, path.get(), transform, t.length));
    else
        pieces.push_back(std::make_unique<Rail::CircularPiece>(world, path.get(), transform, t.radius, t.angle));
    // A repeated id points to the newest piece, while the earlier one stays placed and is still
    // found through GetPieces. A piece without an id is reachable only there.
    if (!id.empty())
        piecesById[id] = pieces.back().get();
}

Rail::Piece* StaticObjectManager::FindPiece(const std::wstring& id) const
{
    auto found = piecesById.find(id);
    return found == piecesById.end() ? nullptr : found->second;
}

} // namespace Res
