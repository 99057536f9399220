// The loading step that reads the map file: its start positions and its fog.
#include "world/World.h"

#include "core/Error.h"
#include "gra/Renderer.h"
#include "os/Path.h"
#include "world/MapDescription.h"
#include "world/WorldHost.h"
#include "world/WorldInternal.h"
#include "xml/Document.h"
#include "xml/Element.h"

using namespace Game::WorldInternal;

namespace Game {

// Looks the map up by world->mapId, which must be set by the time GetMapName is marked done. The
// steps after this one rely on the mapPath and document it stores.
void World::SetupMapDocument(World* world)
{
    LoadingInformation& info = *world->loadingInformation;
    MapDescription* description = MapDescription::GetDescription(world->mapId);
    ScopedErrorPrefix prefix("Loading map with ID \"%s\"", world->mapId.c_str());
    if (!description) {
        // Loading cannot go on; the message's dismissal ends the game.
        info.failed = true;
        if (world->game)
            world->game->ShowGameEndingMessage(text(L"Don't have map", L"errorbox"),
                                               text(L"The map you want to play is not installed here", L"errorbox"));
        // With failed set, LoadData does not mark this step done, so no later step runs without a
        // document.
        return;
    }
    info.mapPath = description->file;
    info.document = std::make_unique<XML::Document>(description->file->CString());
    XML::Element* root = info.document->root;
    if (!root)
        throw VT_ERROR("The map file has no root element");

    // A missing starts element yields an empty list, not null, so the loop is skipped and the
    // check after it reports the map.
    XML::ElementArray& starts = root->Children(L"starts").Get(0)->Children(L"pos");
    const Math::Vector zero(0, 0, 0, 1);
    for (unsigned i = 0; i < starts.count(); ++i) {
        const XML::AttributeArray& a = starts.Get(i)->Attribs();
        const Math::Vector r = a.Vector(L"rotation", zero);
        const Math::Vector p = a.Vector(L"position", zero);
        // A pos without attributes still counts: it is the origin without rotation.
        world->startPositions.push_back(Math::EulerMatrix(r.x, r.y, r.z, p.x, p.y, p.z, Math::Degrees));
    }
    // Every helicopter, the server's own and each joining client's, takes
    // a start position.
    if (world->startPositions.empty())
        throw VT_ERROR("Has to have at least one start position");

    // The fog element is optional: without it the fog runs from 100 to 200 in black. A color of
    // "0.5 0.6" leaves blue at 0.
    const XML::AttributeArray& fog = root->Children(L"fog").Get(0)->Attribs();
    const float begin = fog.Float(L"begin", 100);
    const float end = fog.Float(L"end", 200);
    const Math::Vector c = fog.Vector(L"color", zero);
    const float colour[4] = {c.x, c.y, c.z, 1};
    // Only the values are set here; FinishedLoading switches the fog on.
    if (world->renderer)
        world->renderer->SetFogAttributes(begin, end, colour);
}

} // namespace Game
