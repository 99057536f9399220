/*
 * Runs one game session alone, as server or as client. The constructors pick the mode and work out
 * the loading order; LoadData must then be called repeatedly until loading finishes, while Update
 * advances network and physics. The authoritative side owns the physics world and decides which
 * actors exist; a client follows what the server announces through HandleFunctionCall. Networked
 * actors live in the controller's table, those of a single player in the actors list. Tear-down
 * goes against the order of dependence, with the physics world last.
 */
#include "world/World.h"

#include "core/Error.h"
#include "gra/Renderer.h"
#include "gra/Skybox.h"
#include "net/Connection.h"
#include "net/Controller.h"
#include "net/DataStream.h"
#include "os/Localisator.h"
#include "os/Path.h"
#include "os/UserDefaults.h"
#include "physic/Newton.h"
#include "world/Ground.h"
#include "world/Helicopter.h"
#include "world/MapDescription.h"
#include "world/StaticObjectManager.h"
#include "world/WorldHost.h"
#include "xml/Document.h"
#include "xml/Element.h"

#include <algorithm>
#include <cmath>

namespace Game {

namespace {

// World function numbers (the world is object 0 on every side).
enum WorldFunction : unsigned {
    // These numbers travel over the connection and are matched by HandleFunctionCall on the other
    // side, so both sides must agree on each value.
    FunctionClientConnected = 0,
    FunctionServerAccepted = 1,
    FunctionOtherConnectedPlayer = 3,
    FunctionOwnCleanup = 5,
    FunctionPlayerLeft = 6,
    FunctionCreateActor = 7,
    FunctionDeleteActor = 8,
    FunctionLoadMap = 9,
};

const char* const HelicopterClass = "hli";

std::wstring& text(const wchar_t* key, const wchar_t* context)
{
    return OS::Localisator::StandardLocalisator()->getString(key, context);
}

bool isHelicopter(Net::Actor* actor)
{
    Net::ActorClass* c = actor->GetClass();
    return c && c->GetName() == HelicopterClass;
}

void call(Net::Controller& controller, unsigned number, unsigned function, const Net::WriteDataStream& payload)
{
    controller.CallFunction(number, 0, function, payload.GetLength(), payload.GetData());
}

void callAll(Net::Controller& controller, unsigned function, const Net::WriteDataStream& payload)
{
    controller.CallFunction(0, function, payload.GetLength(), payload.GetData());
}

// Write at this end pairs with Read in ServerAccepted and OtherConnectedPlayer. The messages about
// leaving, creating and deleting use varints for their numbers instead, so the two forms must not
// be mixed up.
void callNumber(Net::Controller& controller, unsigned number, unsigned function, unsigned value)
{
    Net::WriteDataStream w;
    w.Write(value);
    call(controller, number, function, w);
}

// The order of these four fields is the message format: the stream version of CreateActor reads
// owner, id, class name and subtype back in the same order.
void writeCreation(Net::WriteDataStream& w, Net::Actor* actor)
{
    w.WriteVarint(actor->owner);
    w.WriteVarint(actor->id);
    Net::ActorClass* c = actor->GetClass();
    w.Write(c ? c->GetName() : std::string());
    w.Write(actor->GetSubType());
}

const Net::Controller::TimeOutCallback timeOutHandler = &World::ClientTimedOut;

} // namespace

// One clock for the whole process, not one per world: time left in the accumulator and the
// starting flag carry over from one game to the next.
World::Clock& World::ProcessClock()
{
    static Clock clock;
    return clock;
}

World::LoadingInformation::LoadingInformation() = default;
World::LoadingInformation::~LoadingInformation() = default;

void World::PhysicsWorldDeleter::operator()(NewtonWorld* w) const
{
    NewtonDestroy(w);
}

void LeaveWorldCallback(const NewtonBody* body)
{
    float matrix[16];
    NewtonBodyGetMatrix(body, matrix);
}

// ---- Construction and destruction -------------------------------------------

World::World(WorldHost* game_, const std::string& helicopterId, const std::string& mapId_, bool isServer,
             unsigned short port)
    : Net::Actor(0, 0)
{
    Setup(game_);
    if (isServer) {
        auto socket = std::make_unique<Net::ServerConnection>(Net::DefaultClientSlots, port);
        // The plain pointer is taken before ownership moves into serverConnection, and is what
        // GetServerPort asks later. A world handed a ready transport does not set it and reports
        // port 0.
        serverSocket = socket.get();
        makeConnection(std::move(socket));
    } else {
        mode = SinglePlayerMode;
    }
    setupAuthoritative(helicopterId, mapId_);
}

World::World(WorldHost* game_, std::unique_ptr<Net::ServerTransport> transport, const std::string& helicopterId,
             const std::string& mapId_)
    : Net::Actor(0, 0)
{
    Setup(game_);
    makeConnection(std::move(transport));
    setupAuthoritative(helicopterId, mapId_);
}

World::World(WorldHost* game_, unsigned serverAddress, const std::string& helicopterId, unsigned short port)
    : Net::Actor(0, 0)
{
    Setup(game_);
    makeConnection(std::make_unique<Net::ClientConnection>(serverAddress, port), helicopterId);
}

World::World(WorldHost* game_, std::unique_ptr<Net::ClientTransport> transport, const std::string& helicopterId)
    : Net::Actor(0, 0)
{
    Setup(game_);
    makeConnection(std::move(transport), helicopterId);
}

// The controller gets a plain pointer to the connection, so the connection must outlive it; the
// destructor resets them in that order. The server registers itself as object 0, where clients
// address their join, and enters itself as player 0.
void World::makeConnection(std::unique_ptr<Net::ServerTransport> transport)
{
    mode = ServerMode;
    serverConnection = std::move(transport);
    controller = std::make_unique<Net::Controller>(serverConnection.get(), timeOutHandler, this);
    controller->SetObjectForActor(this, 0);
    players[0] = Player{playerName, nullptr, 0};
}

// Asks to join before any map is known: the message carries the wished helicopter, and the answers
// bring the player number and the map's name. The load order is computed with GetMapName still
// open, so that becomes the first of seven steps: GetMapName, MapDocument, StaticObjects,
// GroundObject, GroundGraphics, Skybox, Client.
void World::makeConnection(std::unique_ptr<Net::ClientTransport> transport, const std::string& helicopterId)
{
    mode = ClientMode;
    clientConnection = std::move(transport);
    controller = std::make_unique<Net::Controller>(clientConnection.get(), timeOutHandler, this);
    Net::WriteDataStream payload;
    payload.Write(helicopterId);
    callAll(*controller, FunctionClientConnected, payload);
    controller->SetObjectForActor(this, 0);
    CalculateStepOrder("Client");
}

void World::setupAuthoritative(const std::string& helicopterId, const std::string& mapId_)
{
    loadingInformation->helicopterId = helicopterId;
    // The map is already known here, so GetMapName is marked done before the order is worked out
    // and drops out of it. Eight steps remain: MapDocument, GroundObject, GroundPhysics,
    // StaticObjects, GroundGraphics, HeliServer, Skybox, Server.
    step("GetMapName")->done = true;
    CalculateStepOrder("Server");
    mapId = mapId_;

    physicsWorldOwner.reset(NewtonCreate(nullptr, nullptr));
    physicsWorld = physicsWorldOwner.get();
    NewtonSetSolverModel(physicsWorld, 8);
    NewtonSetFrictionModel(physicsWorld, 1);
    NewtonSetBodyLeaveWorldEvent(physicsWorld, LeaveWorldCallback);
    // The box spans 3000 units in x and z and 1550 in y, reaching 50 below zero. Newton reports a
    // body that leaves it through the callback set above.
    const float minimum[3] = {-1500, -50, -1500};
    const float maximum[3] = {1500, 1500, 1500};
    NewtonSetWorldSize(physicsWorld, minimum, maximum);

    std::unique_ptr<wchar_t[]> name(OS::UserDefaults::StandardDefaults()->GetWStringForKey("player_name"));
    if (name)
        playerName = name.get();
}

World::~World()
{
    // Set first, because actors may call back while they are being deleted: CreateActor and
    // RemoveActor do nothing from here on, so the tear-down loops are not disturbed.
    destroying = true;
    if (controller) {
        // Removing objects changes the table: collect first.
        std::vector<unsigned> ids;
        for (const auto& entry : controller->Objects())
            if (entry.second && entry.second != AsActor() && entry.second->GetsReplicated())
                ids.push_back(entry.first);
        for (unsigned id : ids) {
            // Looked up again by id, since deleting one actor may have taken another out of the
            // table.
            Net::Actor* actor = controller->ObjectForActor(id);
            if (!actor)
                continue;
            controller->RemoveActor(id);
            deleteActor(actor);
        }
        controller.reset();
    } else {
        std::vector<Net::Actor*> list;
        list.swap(actors);
        for (Net::Actor* actor : list)
            deleteActor(actor);
    }
    forgetOwnHelicopter();
    // Ground and static objects can have collision bodies in the physics world, so they go while
    // it still exists. The connections follow the controller that points to them.
    ground.reset();
    staticObjects.reset();
    skybox.reset();
    serverConnection.reset();
    clientConnection.reset();
    serverSocket = nullptr;
    loadingInformation.reset();
    physicsWorld = nullptr;
    physicsWorldOwner.reset();
}

void World::deleteActor(Net::Actor* actor)
{
    if (!actor)
        return;
    // The cast brings both pointers to the same base before they are compared, since a helicopter
    // is an actor and a camera at once and the addresses of its bases can differ.
    if (ownHelicopter && static_cast<Net::Actor*>(ownHelicopter) == actor)
        forgetOwnHelicopter();
    // Covers an actor that is the camera without being the own helicopter. The test must come
    // before the delete, or the renderer would be left with a dangling camera.
    if (renderer && renderer->camera && renderer->camera == dynamic_cast<Gra::Camera*>(actor))
        renderer->setCamera(nullptr);
    delete actor;
}

void World::adoptOwnHelicopter(Helicopter* h)
{
    ownHelicopter = h;
    if (renderer && h)
        renderer->setCamera(h);
}

void World::forgetOwnHelicopter()
{
    if (ownHelicopter && renderer && renderer->camera == static_cast<Gra::Camera*>(ownHelicopter))
        renderer->setCamera(nullptr);
    ownHelicopter = nullptr;
}

unsigned short World::GetServerPort() const
{
    return serverSocket ? serverSocket->GetPort() : 0;
}

// ---- Net::Actor ---------------------------------------------------------------

Net::ActorClass* World::GetClass()
{
    return nullptr;
}

// False keeps the world out of the loops that announce or delete replicated objects, although it
// sits in the same table as object 0.
bool World::GetsReplicated()
{
    return false;
}

// ---- Frames -------------------------------------------------------------------

void World::Update(float seconds)
{
    if (controller)
        controller->Synchronise();
    if (mode == ClientMode || !physicsWorld)
        return;

    Clock& clock = ProcessClock();
    if (clock.starting) {
        clock.starting = false;
        return;
    }
    // A clock that runs backwards or reports nothing usable would poison
    // the time every later game steps through.
    if (std::isnan(seconds) || seconds < 0)
        return;
    // A gap of over two seconds is dropped whole and opens the menu, so no long run of physics
    // steps has to be caught up in a single frame.
    if (seconds > 2.0f) {
        if (game)
            game->OpenMenu();
        return;
    }
    clock.accumulator += seconds;
    // Physics advances in equal steps whatever the frame rate. What is left below one step stays
    // in the accumulator: with 2.5 steps' worth of time, two are run and half a one waits for the
    // next frame.
    while (clock.accumulator >= StepSeconds) {
        NewtonUpdate(physicsWorld, 1.0f / 120.0f);
        ++stepCount;
        clock.accumulator -= StepSeconds;
    }
}

void World::RequestFireMissile()
{
    if (!ownHelicopter)
        return;
    if (mode == ClientMode)
        ownHelicopter->FireMissileClient();
    else
        ownHelicopter->FireMissileServer(0);
}

void World::RequestHeliRestart()
{
    if (!ownHelicopter)
        return;
    if (mode == ClientMode) {
        // Addressed to number 0, the server, as function 0 of the helicopter's own object with an
        // empty payload; nothing is restarted locally at this point.
        if (controller)
            controller->CallFunction(0, static_cast<Net::Actor*>(ownHelicopter)->id, 0, 0, nullptr);
    } else {
        ownHelicopter->restart();
    }
}

const Math::Matrix& World::GetStartPosition()
{
    // A loaded map always has one (MapDocument refuses a map without);
    // this only keeps a world that never loaded from dividing by zero.
    static const Math::Matrix origin;
    if (startPositions.empty())
        return origin;
    if (nextStartPosition >= startPositions.size())
        nextStartPosition = 0;
    const Math::Matrix& m = startPositions[nextStartPosition];
    // The positions are handed out in turn and start over at the end: with three of them,
    // successive calls give 0, 1, 2, 0. A fourth helicopter therefore gets the same place as the
    // first.
    nextStartPosition = (nextStartPosition + 1) % static_cast<unsigned>(startPositions.size());
    return m;
}

// ---- Objects on the authoritative side ------------------------------------------

Net::Actor* World::CreateActor(const std::string& className, const std::string& subType, unsigned owner_)
{
    // Null is also the answer while the world is being destroyed, so callers must be ready for it.
    // A client gets its actors through the stream version instead.
    if (mode == ClientMode || destroying)
        return nullptr;
    Net::ActorClass* actorClass = Net::ActorClass::ClassWithName(className);
    if (!actorClass)
        return nullptr;
    if (mode == SinglePlayerMode) {
        Net::Actor* actor = actorClass->newActor(this, subType, 0, 0);
        if (actor)
            actors.push_back(actor);
        return actor;
    }
    const unsigned id = controller->FreeActorID();
    Net::Actor* actor = actorClass->newActor(this, subType, owner_, id);
    if (!actor)
        return nullptr;
    // The factory is handed the id; the announcement carries what the
    // object itself says.
    actor->id = id;
    // The payload is written once the id is set, and the actor is registered before it is
    // announced, so its id is already taken in the table when the message goes out.
    Net::WriteDataStream payload;
    writeCreation(payload, actor);
    controller->SetObjectForActor(actor, id);
    callAll(*controller, FunctionCreateActor, payload);
    return actor;
}

void World::RemoveActor(Net::Actor* actor)
{
    if (!actor || mode == ClientMode || destroying)
        return;
    if (mode == SinglePlayerMode) {
        // An actor not in the list is ignored, which makes a second removal harmless. It leaves
        // the list before it is deleted, so a nested call from its destructor finds nothing.
        auto found = std::find(actors.begin(), actors.end(), actor);
        if (found == actors.end())
            return;
        actors.erase(found);
        deleteActor(actor);
        return;
    }
    // Only what this controller knows under that id: an object removing
    // itself twice must not be deleted twice.
    if (actor == AsActor() || controller->ObjectForActor(actor->id) != actor)
        return;
    // Once out of the table the actor fails the test above, should its destructor call back. The
    // payload has to be filled before deleteActor, as it reads the actor's owner and id.
    controller->RemoveActor(actor->id);
    Net::WriteDataStream payload;
    payload.WriteVarint(actor->owner);
    payload.WriteVarint(actor->id);
    callAll(*controller, FunctionDeleteActor, payload);
    deleteActor(actor);
}

// ---- World functions ------------------------------------------------------------

bool World::HandleFunctionCall(unsigned function, Net::ReadDataStream& stream, unsigned from)
{
    // A server takes only joins from its clients; a client takes the rest,
    // and only from the server.
    const bool fromServer = mode == ClientMode && from == 0;
    // A known function arriving on the wrong side has no effect, yet counts as handled, apart from
    // FunctionPlayerLeft, which returns false in either case.
    switch (function) {
    case FunctionClientConnected:
        if (mode == ServerMode)
            ClientConnected(stream, from);
        return true;
    case FunctionServerAccepted:
        if (fromServer)
            ServerAccepted(stream, from);
        return true;
    case FunctionOtherConnectedPlayer:
        if (fromServer)
            OtherConnectedPlayer(stream, from);
        return true;
    case FunctionOwnCleanup:
        if (fromServer)
            ClientDisconnecting(stream, from);
        return true;
    case FunctionPlayerLeft:
        // A departed player leaves the table, so that it stays as long as
        // the players actually there.
        if (fromServer) {
            unsigned number;
            stream.ReadVarint(number);
            if (number != owner)
                players.erase(number);
        }
        return false;
    case FunctionCreateActor:
        if (fromServer)
            CreateActor(stream, from);
        return true;
    case FunctionDeleteActor:
        if (fromServer)
            DeleteActor(stream, from);
        return true;
    case FunctionLoadMap:
        if (fromServer)
            LoadMap(stream, from);
        return true;
    default:
        return false;
    }
}

void World::ClientConnected(Net::ReadDataStream& stream, unsigned from)
{
    std::string helicopterId;
    stream.Read(helicopterId);
    // One join per player: a repeated function 0 must not spawn helicopters.
    if (from == 0 || players.count(from))
        return;
    // From here on the count test above turns away a second join, until ClientTimedOut removes the
    // entry.
    players[from] = Player{};

    // The newcomer learns its number first, then the map, the players and the objects that already
    // exist. With its number known, the client can recognise its own helicopter as soon as that is
    // announced.
    callNumber(*controller, from, FunctionServerAccepted, from);
    Net::WriteDataStream map;
    map.Write(mapId);
    call(*controller, from, FunctionLoadMap, map);
    Net::WriteDataStream joined;
    joined.Write(from);
    controller->CallFunctionExcept(from, 0, FunctionOtherConnectedPlayer, joined.GetLength(), joined.GetData());
    for (const auto& entry : players)
        callNumber(*controller, from, FunctionOtherConnectedPlayer, entry.first);
    callNumber(*controller, from, FunctionOtherConnectedPlayer, 0);
    for (const auto& entry : controller->Objects()) {
        if (!entry.second || !entry.second->GetsReplicated())
            continue;
        Net::WriteDataStream creation;
        writeCreation(creation, entry.second);
        call(*controller, from, FunctionCreateActor, creation);
    }

    // Created after the loop over existing objects, because CreateActor announces it by itself;
    // any earlier, the newcomer would be told of it twice.
    Net::Actor* actor = CreateActor(HelicopterClass, helicopterId, from);
    if (Helicopter* h = dynamic_cast<Helicopter*>(actor)) {
        h->SetPosition(GetStartPosition());
        h->SetIsOwned(false);
    }
}

void World::ServerAccepted(Net::ReadDataStream& stream, unsigned)
{
    unsigned number;
    stream.Read(number);
    // 0 is the server and 1 nobody's; the first number given stands.
    if (accepted || number <= 1)
        return;
    accepted = true;
    owner = number;
    Helicopter* own = nullptr;
    unsigned id = 0;
    // The helicopter may have been announced before the number was known, so the table is searched
    // for one that already belongs to this player. If none is there yet, CreateActor adopts it on
    // arrival.
    for (const auto& entry : controller->Objects()) {
        Net::Actor* actor = entry.second;
        if (!actor || actor == AsActor() || actor->owner != number || !isHelicopter(actor))
            continue;
        if ((own = dynamic_cast<Helicopter*>(actor))) {
            id = entry.first;
            break;
        }
    }
    if (own) {
        // Registered again once owned, so that the controller counts it
        // among the objects this client writes.
        controller->RemoveActor(id);
        own->SetIsOwned(true);
        controller->SetObjectForActor(own, id);
        adoptOwnHelicopter(own);
    }
    players[number] = Player{playerName, nullptr, 0};
}

void World::OtherConnectedPlayer(Net::ReadDataStream& stream, unsigned)
{
    unsigned number;
    stream.Read(number);
    if (!players.count(number) && players.size() >= MaximumPlayers)
        return;
    players[number] = Player{};
}

void World::CreateActor(Net::ReadDataStream& stream, unsigned)
{
    unsigned actorOwner, id;
    std::string className, subType;
    stream.ReadVarint(actorOwner);
    stream.ReadVarint(id);
    stream.Read(className);
    stream.Read(subType);
    // Id 0 is the world; a known id is an object this side already has.
    if (id == 0 || controller->ObjectForActor(id))
        return;
    // The table also holds the world itself, so the comparison leaves room for the full maximum of
    // other objects: with a limit of 3, the world plus 3 makes 4, and the next one is refused.
    if (controller->Objects().size() > MaximumReplicatedObjects)
        return;
    Net::ActorClass* actorClass = Net::ActorClass::ClassWithName(className);
    if (!actorClass)
        return;
    Net::Actor* actor = actorClass->newActor(this, subType, actorOwner, id);
    if (!actor)
        return;
    // What the server announces is replicated; anything else would be
    // nobody's to delete.
    if (!actor->GetsReplicated()) {
        delete actor;
        return;
    }
    actor->owner = actorOwner;
    actor->id = id;
    Helicopter* own = nullptr;
    if (accepted && actorOwner == owner && isHelicopter(actor)) {
        own = dynamic_cast<Helicopter*>(actor);
        // Owned before it is registered, so that the controller counts it
        // among the objects this client writes.
        if (own)
            own->SetIsOwned(true);
    }
    controller->SetObjectForActor(actor, id);
    if (own)
        adoptOwnHelicopter(own);
}

void World::DeleteActor(Net::ReadDataStream& stream, unsigned)
{
    unsigned actorOwner, id;
    // The owner is not used, but has to be read to reach the id behind it.
    stream.ReadVarint(actorOwner);
    stream.ReadVarint(id);
    if (id == 0)
        return;
    Net::Actor* actor = controller->ObjectForActor(id);
    if (!actor || actor == AsActor() || !actor->GetsReplicated())
        return;
    controller->RemoveActor(id);
    deleteActor(actor);
}

void World::LoadMap(Net::ReadDataStream& stream, unsigned)
{
    std::string id;
    stream.Read(id);
    if (!loadingInformation)
        return;
    // GetMapName has no function of its own and finishes only here on a client, which lets
    // LoadData move on. A second name is ignored, as the first may already be loading.
    LoadingStep* waiting = step("GetMapName");
    if (!waiting || waiting->done)
        return;
    mapId = id;
    waiting->done = true;
}

void World::ClientLeft(Net::ReadDataStream& stream, unsigned)
{
    unsigned number;
    stream.ReadVarint(number);
    if (mode == ClientMode && number == owner && game)
        game->ShowGameEndingMessage(text(L"Disconnected", L"errorbox"),
                                    text(L"The server decided to disconnect you", L"errorbox"));
    players.erase(number);
}

void World::ClientDisconnecting(Net::ReadDataStream&, unsigned)
{
    ClientLeftCleanup(owner);
}

// ---- Leaving --------------------------------------------------------------------

void World::ClientTimedOut(unsigned number, void* world)
{
    static_cast<World*>(world)->ClientTimedOut(number);
}

void World::ClientTimedOut(unsigned number)
{
    if (mode == ServerMode) {
        if (number == 0 || !players.count(number))
            return;
        // The cleanup tells the clients and removes the player's helicopters. The entry goes
        // afterwards, and a repeated timeout for the same number then finds nothing to do.
        ClientLeftCleanup(number);
        players.erase(number);
        return;
    }
    if (mode == ClientMode && !disconnectShown) {
        disconnectShown = true;
        if (game)
            game->ShowGameEndingMessage(text(L"Disconnected", L"errorbox"),
                                        text(L"The server stopped talking to us", L"errorbox"));
    }
}

void World::ClientLeftCleanup(unsigned number)
{
    if (!controller)
        return;
    // A client leaves once: a server asking again and again, and never
    // acknowledging, would otherwise fill the queue with the same answer.
    if (mode != ServerMode) {
        if (departureAnnounced)
            return;
        departureAnnounced = true;
    }
    Net::WriteDataStream payload;
    payload.WriteVarint(number);
    callAll(*controller, FunctionPlayerLeft, payload);
    if (mode != ServerMode)
        return;
    // RemoveActor changes the table, so the helicopters are collected first. Anything else the
    // player owned stays in the world.
    std::vector<Net::Actor*> departed;
    for (const auto& entry : controller->Objects()) {
        Net::Actor* actor = entry.second;
        if (actor && actor != AsActor() && actor->GetsReplicated() && actor->owner == number && isHelicopter(actor))
            departed.push_back(actor);
    }
    for (Net::Actor* actor : departed)
        RemoveActor(actor);
}

// ---- Loading ------------------------------------------------------------------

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
    // Dependencies are names of other steps in this table. Client and Server are end points whose
    // dependencies pull in what each side needs, so GroundPhysics and HeliServer run only on the
    // authoritative side.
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

// Walks the dependencies depth first and appends a step after everything it needs. A step already
// ordered or done is skipped, so MapDocument, needed by several, appears once. The dependencies
// must contain no cycle, or the recursion would not end.
void World::CalculateStepOrder(const std::string& name)
{
    LoadingInformation& info = *loadingInformation;
    LoadingStep* s = step(name);
    if (!s)
        throw VT_ERROR("No loading step named ", name);
    for (const std::string& dependency : s->dependencies) {
        LoadingStep* d = step(dependency);
        const bool ordered = std::find(info.order.begin(), info.order.end(), dependency) != info.order.end();
        if (!ordered && !(d && d->done))
            CalculateStepOrder(dependency);
    }
    info.order.push_back(name);
    // Recomputed as each level of the recursion returns; the outermost call leaves the final
    // value, 0.125 for eight steps.
    info.progressPerStep = 1.0f / static_cast<float>(info.order.size());
    info.current = 0;
}

// Does at most one step per call, so the caller can show name and progress in between. A step that
// throws is not marked done and stays the current one. Finishing takes a call of its own after the
// last step: eight steps need nine calls.
void World::LoadData()
{
    if (!loadingInformation)
        return;
    // The map's name arrives as a message, so a client that is loading has to handle messages here
    // as well.
    if (mode == ClientMode && controller)
        controller->Synchronise();
    LoadingInformation* info = loadingInformation.get();
    if (!info || info->failed)
        return;
    if (info->current >= info->order.size()) {
        LoadingStep* last = info->order.empty() ? nullptr : step(info->order.back());
        if (!last || last->done)
            FinishedLoading();
        return;
    }
    LoadingStep* current = step(info->order[info->current]);
    // A step without a function is finished from outside; until then each call ends here with
    // nothing changed.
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

// Counts finished steps: three of eight give 0.375. Once loading is over its information is gone
// and the answer is 1.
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
    // Ends loading for good: LoadData returns at once from now on and a late map name is ignored.
    loadingInformation.reset();
    if (!renderer)
        return;
    // SetupServerHelicopter stores the helicopter without touching the camera, so the view of the
    // authoritative side is set here.
    if (ownHelicopter)
        renderer->setCamera(ownHelicopter);
    renderer->SetShowsFog(true);
    renderer->setupGLState();
}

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
        return;
    }
    info.mapPath = description->file;
    // The document is kept in loadingInformation because later steps read their elements from it;
    // FinishedLoading releases it with the rest.
    info.document = std::make_unique<XML::Document>(description->file->CString());
    XML::Element* root = info.document->root;
    if (!root)
        throw VT_ERROR("The map file has no root element");

    XML::ElementArray& starts = root->Children(L"starts").Get(0)->Children(L"pos");
    const Math::Vector zero(0, 0, 0, 1);
    for (unsigned i = 0; i < starts.count(); ++i) {
        const XML::AttributeArray& a = starts.Get(i)->Attribs();
        const Math::Vector r = a.Vector(L"rotation", zero);
        const Math::Vector p = a.Vector(L"position", zero);
        world->startPositions.push_back(Math::EulerMatrix(r.x, r.y, r.z, p.x, p.y, p.z, Math::Degrees));
    }
    // Every helicopter, the server's own and each joining client's, takes
    // a start position.
    if (world->startPositions.empty())
        throw VT_ERROR("Has to have at least one start position");

    const XML::AttributeArray& fog = root->Children(L"fog").Get(0)->Attribs();
    const float begin = fog.Float(L"begin", 100);
    const float end = fog.Float(L"end", 200);
    const Math::Vector c = fog.Vector(L"color", zero);
    const float colour[4] = {c.x, c.y, c.z, 1};
    if (world->renderer)
        world->renderer->SetFogAttributes(begin, end, colour);
}

void World::SetupGroundObject(World* world)
{
    LoadingInformation& info = *world->loadingInformation;
    XML::ElementArray& landscapes = info.document->root->Children(L"landscape");
    if (landscapes.count() != 1)
        throw VT_ERROR("Has to have exactly one landscape element");
    // Only the object is made here. Graphics and physics are loaded by steps of their own, so a
    // client can leave out the physics.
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
    if (skyboxes.count() != 1)
        throw VT_ERROR("Has to have exactly one skybox element");
    // A world without a renderer (tests that draw nothing) has no sky.
    if (world->renderer)
        world->skybox = std::make_unique<Gra::Skybox>(world->renderer, info.mapPath, skyboxes.Get(0));
}

void World::SetupServerHelicopter(World* world)
{
    Net::Actor* actor = world->CreateActor(HelicopterClass, world->loadingInformation->helicopterId, 0);
    Helicopter* h = dynamic_cast<Helicopter*>(actor);
    if (!h) {
        // Something else registered as a helicopter is still one of ours.
        if (actor)
            world->RemoveActor(actor);
        throw VT_ERROR("Could not create helicopter");
    }
    world->ownHelicopter = h;
    // Back to the first position, whatever was handed out before; the next helicopter to be placed
    // then gets the second one, if there is one.
    world->nextStartPosition = 0;
    h->SetPosition(world->GetStartPosition());
}

// Client and Server need a function, even an empty one: LoadData marks a step done only after
// running its function, so with a null one loading would never end.
void World::SetupNothing(World*) {}

} // namespace Game
