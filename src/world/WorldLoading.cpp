// The map loaded in named steps, at most one a frame, in the order their
// dependencies give, and the work of every step but the map file's.
#include "world/World.h"

#include "core/Error.h"
#include "gra/Renderer.h"
#include "gra/Skybox.h"
#include "net/Controller.h"
#include "world/Ground.h"
#include "world/Helicopter.h"
#include "world/StaticObjectManager.h"
#include "world/WorldHost.h"
#include "world/WorldInternal.h"
#include "xml/Document.h"
#include "xml/Element.h"

#include <algorithm>

using namespace Game::WorldInternal;

namespace Game {

// ---- Loading ------------------------------------------------------------------

World::LoadingInformation::LoadingInformation() = default;
World::LoadingInformation::~LoadingInformation() = default;

// Puts the world back to its state before loading: a new table with no step done, and no
// controller, ground, static objects or sky. It orders nothing, so CalculateStepOrder has to be
// given a final step, "Client" or "Server", before LoadData is called; with an empty order
// LoadData would finish at once.
void World::Setup(WorldHost* game_)
{
    game = game_;
    renderer = game ? game->GetRenderer() : nullptr;
    loadingInformation = std::make_unique<LoadingInformation>();
    struct Declared {
        const char* name;
        void (*function)(World*);
        std::vector<std::string> dependencies;
        const wchar_t* title;
    };
    // A null function marks a step LoadData cannot complete itself: it waits there until done is
    // set from elsewhere. The final steps use SetupNothing instead, so they complete as soon as
    // they are reached. Each dependency must be a name in this table, or CalculateStepOrder
    // throws, and there must be no cycle, or its recursion would not end.
    const Declared declared[] = {
        {"GetMapName", nullptr, {}, L"Waiting for server"},
        {"MapDocument", &World::SetupMapDocument, {"GetMapName"}, L"Reading map file"},
        {"GroundObject", &World::SetupGroundObject, {"MapDocument"}, L"Preparing Ground"},
        {"StaticObjects", &World::SetupStaticObjects, {"MapDocument"}, L"Loading Static Objects"},
        {"GroundGraphics", &World::SetupGroundGraphics, {"GroundObject"}, L"Preparing Ground Graphics"},
        {"GroundPhysics", &World::SetupGroundPhysics, {"GroundObject"}, L"Preparing Ground Physics"},
        {"Skybox", &World::SetupSkyBox, {"MapDocument"}, L"Preparing Sky"},
        {"HeliServer", &World::SetupServerHelicopter, {"StaticObjects"}, L"Preparing Helicopter"},
        {"Client", &World::SetupNothing, {"StaticObjects", "GroundGraphics", "Skybox"}, L"Waiting for server"},
        {"Server",
         &World::SetupNothing,
         {"GroundPhysics", "StaticObjects", "GroundGraphics", "HeliServer", "Skybox"},
         L"Preparing Menus"},
    };
    for (const Declared& d : declared) {
        LoadingStep& s = loadingInformation->steps[d.name];
        s.done = false;
        s.function = d.function;
        s.dependencies = d.dependencies;
        s.title = text(d.title, L"loadscreen");
    }
    controller.reset();
    ownHelicopter = nullptr;
    ground.reset();
    staticObjects.reset();
    skybox.reset();
}

World::LoadingStep* World::step(const std::string& name)
{
    if (!loadingInformation)
        return nullptr;
    auto found = loadingInformation->steps.find(name);
    return found == loadingInformation->steps.end() ? nullptr : &found->second;
}

// Appends the named step behind everything it needs, depth first; loadingInformation must exist.
// With nothing done yet, "Client" gives GetMapName, MapDocument, StaticObjects, GroundObject,
// GroundGraphics, Skybox, Client.
void World::CalculateStepOrder(const std::string& name)
{
    LoadingInformation& info = *loadingInformation;
    LoadingStep* s = step(name);
    if (!s)
        throw VT_ERROR("No loading step named ", name);
    for (const std::string& dependency : s->dependencies) {
        LoadingStep* d = step(dependency);
        // Several steps share a dependency such as MapDocument; one already ordered is not added a
        // second time, and one already done is left out.
        const bool ordered = std::find(info.order.begin(), info.order.end(), dependency) != info.order.end();
        if (!ordered && !(d && d->done))
            CalculateStepOrder(dependency);
    }
    info.order.push_back(name);
    // Nested calls write this too, but the outermost writes last, so the seven steps of "Client"
    // end with 1/7.
    info.progressPerStep = 1.0f / static_cast<float>(info.order.size());
    // LoadData runs a step's function without looking at done, so ordering again once loading has
    // begun would repeat the earlier steps.
    info.current = 0;
}

// Runs at most one step and moves on only when that step is done. A step that throws stays current
// and undone, so the next call tries it again.
void World::LoadData()
{
    if (!loadingInformation)
        return;
    // Setup cleared the controller, so a client must have been given a new one before it gets
    // here. Standing before the check for failure, this keeps a client synchronising even after
    // loading has failed.
    if (mode == ClientMode)
        controller->Synchronise();
    LoadingInformation* info = loadingInformation.get();
    if (info->failed)
        return;
    if (info->current >= info->order.size()) {
        LoadingStep* last = info->order.empty() ? nullptr : step(info->order.back());
        // FinishedLoading destroys what info points to, so nothing may use it after this call.
        if (!last || last->done)
            FinishedLoading();
        return;
    }
    LoadingStep* current = step(info->order[info->current]);
    if (current->function) {
        current->function(this);
        // A step that cannot go on stays where it is.
        if (info->failed)
            return;
        current->done = true;
    }
    if (current->done)
        ++info->current;
}

// The reference points into loadingInformation, so a caller that needs the title after loading has
// finished must copy it.
const std::wstring& World::GetCurrentStepName() const
{
    static const std::wstring none;
    const LoadingInformation* info = loadingInformation.get();
    if (!info || info->current >= info->order.size())
        return none;
    const auto found = info->steps.find(info->order[info->current]);
    return found == info->steps.end() ? none : found->second.title;
}

std::string World::GetCurrentStepId() const
{
    const LoadingInformation* info = loadingInformation.get();
    if (!info || info->current >= info->order.size())
        return std::string();
    return info->order[info->current];
}

// Counts completed steps only: with the nine steps of "Server" and current at 3 it gives 3/9,
// about 0.33. A world that is not loading counts as fully loaded.
float World::LoadingProgress() const
{
    const LoadingInformation* info = loadingInformation.get();
    if (!info || info->order.empty())
        return 1.0f;
    return static_cast<float>(info->current) / static_cast<float>(info->order.size());
}

float World::ProgressPerStep() const
{
    return loadingInformation ? loadingInformation->progressPerStep : 0.0f;
}

void World::FinishedLoading()
{
    // The Document goes with the step table, but the elements handed to the ground, static objects
    // and sky stay valid, because a parsed tree is never freed.
    loadingInformation.reset();
    if (!renderer)
        return;
    // No step behind "Client" creates a helicopter, so there may be none to follow yet.
    if (ownHelicopter)
        renderer->setCamera(ownHelicopter);
    renderer->SetShowsFog(true);
    renderer->setupGLState();
}

void World::SetupGroundObject(World* world)
{
    LoadingInformation& info = *world->loadingInformation;
    XML::ElementArray& landscapes = info.document->root->Children(L"landscape");
    // Without this check a missing landscape would reach Ground as the shared empty element, and a
    // second one would be ignored silently.
    if (landscapes.count() != 1)
        throw VT_ERROR("Has to have exactly one landscape element");
    world->ground = std::make_unique<Ground>(world, info.mapPath, landscapes.Get(0));
}

void World::SetupStaticObjects(World* world)
{
    LoadingInformation& info = *world->loadingInformation;
    world->staticObjects = std::make_unique<Res::StaticObjectManager>(world, info.mapPath, info.document->root);
}

void World::SetupGroundGraphics(World* world)
{
    if (world->ground)
        world->ground->loadGraphics();
}

void World::SetupGroundPhysics(World* world)
{
    if (world->ground)
        world->ground->loadPhysics();
}

void World::SetupSkyBox(World* world)
{
    LoadingInformation& info = *world->loadingInformation;
    XML::ElementArray& skyboxes = info.document->root->Children(L"skybox");
    // Checked before the renderer is, so a faulty map is refused even in a world that draws
    // nothing.
    if (skyboxes.count() != 1)
        throw VT_ERROR("Has to have exactly one skybox element");
    // A world without a renderer (tests that draw nothing) has no sky.
    if (world->renderer)
        world->skybox = std::make_unique<Gra::Skybox>(world->renderer, info.mapPath, skyboxes.Get(0));
}

void World::SetupServerHelicopter(World* world)
{
    Net::Actor* actor = world->CreateActor(HelicopterClass, world->loadingInformation->helicopterId, 0);
    // The cast gives null both when no actor was created and when it is of another class.
    Helicopter* h = dynamic_cast<Helicopter*>(actor);
    if (!h) {
        // Something else registered as a helicopter is still one of ours.
        if (actor)
            world->RemoveActor(actor);
        throw VT_ERROR("Could not create helicopter");
    }
    // Set only after the cast has succeeded, so a failed attempt leaves no pointer to the removed
    // actor.
    world->ownHelicopter = h;
    world->nextStartPosition = 0;
    h->SetPosition(world->GetStartPosition());
}

void World::SetupNothing(World*) {}

} // namespace Game
