// The world's making in each of its modes, its taking apart, and its frames:
// the fixed physics steps and the player's requests.
#include "world/World.h"

#include "gra/Renderer.h"
#include "gra/Skybox.h"
#include "net/Connection.h"
#include "net/Controller.h"
#include "net/DataStream.h"
#include "os/UserDefaults.h"
#include "physic/Body.h"
#include "physic/Newton.h"
#include "world/Ground.h"
#include "world/Helicopter.h"
#include "world/StaticObjectManager.h"
#include "world/WorldHost.h"
#include "world/WorldInternal.h"

#include <cmath>

using namespace Game::WorldInternal;

namespace Game {

namespace {

// ClientTimedOut is overloaded; the pointer type selects the static version, which receives the
// world as its second argument.
const Net::Controller::TimeOutCallback timeOutHandler = &World::ClientTimedOut;

} // namespace

World::Clock& World::ProcessClock()
{
    static Clock clock;
    return clock;
}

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
        // Taken before the move empties socket. Only this constructor sets it, so over a handed-in
        // transport GetServerPort gives 0.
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

void World::makeConnection(std::unique_ptr<Net::ServerTransport> transport)
{
    mode = ServerMode;
    serverConnection = std::move(transport);
    // The controller works on a bare pointer to the connection, so it must be destroyed before the
    // connection is.
    controller = std::make_unique<Net::Controller>(serverConnection.get(), timeOutHandler, this);
    controller->SetObjectForActor(this, 0);
    players[0] = Player{playerName, nullptr, 0};
}

void World::makeConnection(std::unique_ptr<Net::ClientTransport> transport, const std::string& helicopterId)
{
    mode = ClientMode;
    clientConnection = std::move(transport);
    controller = std::make_unique<Net::Controller>(clientConnection.get(), timeOutHandler, this);
    Net::WriteDataStream payload;
    payload.Write(helicopterId);
    // The server answers this join in ClientConnected, which reads the helicopter id and creates
    // that helicopter for the new player.
    callAll(*controller, FunctionClientConnected, payload);
    controller->SetObjectForActor(this, 0);
    CalculateStepOrder("Client");
}

void World::setupAuthoritative(const std::string& helicopterId, const std::string& mapId_)
{
    loadingInformation->helicopterId = helicopterId;
    // The map name is already known here. On a client this step stays open until the server's
    // LoadMap call marks it done.
    step("GetMapName")->done = true;
    CalculateStepOrder("Server");
    mapId = mapId_;

    // Only server and single-player worlds come through here, which is why a null physicsWorld
    // marks a client elsewhere.
    physicsWorldOwner.reset(NewtonCreate(nullptr, nullptr));
    physicsWorld = physicsWorldOwner.get();
    NewtonSetSolverModel(physicsWorld, 8);
    NewtonSetFrictionModel(physicsWorld, 1);
    NewtonSetBodyLeaveWorldEvent(physicsWorld, LeaveWorldCallback);
    const float minimum[3] = {-1500, -50, -1500};
    const float maximum[3] = {1500, 1500, 1500};
    // The box is 3000 wide along x and z and reaches from -50 to 1500 along y.
    NewtonSetWorldSize(physicsWorld, minimum, maximum);

    // The string arrives as an array this side must free. Without a stored name playerName stays
    // as it was.
    std::unique_ptr<wchar_t[]> name(OS::UserDefaults::StandardDefaults()->GetWStringForKey("player_name"));
    if (name)
        playerName = name.get();
}

World::~World()
{
    // Must come first: while it is set, CreateActor and RemoveActor return at once, so an object
    // that removes itself or others from its destructor cannot cause a second delete.
    destroying = true;
    if (controller) {
        // Removing objects changes the table: collect first.
        std::vector<unsigned> ids;
        // The world sits in this table too, as object 0, and must not delete itself.
        for (const auto& entry : controller->Objects())
            if (entry.second && entry.second != AsActor() && entry.second->GetsReplicated())
                ids.push_back(entry.first);
        for (unsigned id : ids) {
            // Looked up again, because deleting an earlier object may have taken this one out of
            // the table.
            Net::Actor* actor = controller->ObjectForActor(id);
            if (!actor)
                continue;
            // Out of the table before the delete, so that the controller never holds a dangling
            // pointer.
            controller->RemoveActor(id);
            deleteActor(actor);
        }
        controller.reset();
    } else {
        std::vector<Net::Actor*> list;
        // The member list is emptied first, so nothing reached from a deletion finds half-deleted
        // actors in it.
        list.swap(actors);
        for (Net::Actor* actor : list)
            deleteActor(actor);
    }
    forgetOwnHelicopter();
    ground.reset();
    staticObjects.reset();
    skybox.reset();
    serverConnection.reset();
    clientConnection.reset();
    serverSocket = nullptr;
    loadingInformation.reset();
    physicsWorld = nullptr;
    // Last, because the placed objects destroy their bodies through this physics world when
    // staticObjects goes.
    physicsWorldOwner.reset();
}

void World::deleteActor(Net::Actor* actor)
{
    if (!actor)
        return;
    if (ownHelicopter && static_cast<Net::Actor*>(ownHelicopter) == actor)
        forgetOwnHelicopter();
    // The null test on the camera matters: the cast gives null for an actor that is no camera, and
    // that would match an unset one.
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
    // The camera is released only if it still follows this helicopter; one set to something else
    // stays.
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
    // Having no class, the world is never taken for a helicopter by code that compares class
    // names.
    return nullptr;
}

bool World::GetsReplicated()
{
    // Keeps the world out of the creations announced to a joining client, and makes a client
    // refuse to delete it.
    return false;
}

// ---- Frames -------------------------------------------------------------------

void World::Update(float seconds)
{
    // Runs ahead of all the early returns below, so the network is served even in frames that step
    // no physics.
    if (controller)
        controller->Synchronise();
    // A client has no physics world: it stops here.
    if (!physicsWorld)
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
    // A longer gap opens the menu and its time is dropped instead of caught up: 2.5 s would mean
    // 300 steps in a single frame.
    if (seconds > 2.0f) {
        if (game)
            game->OpenMenu();
        return;
    }
    clock.accumulator += seconds;
    // Whole steps only; the rest waits for the next frame. With an empty accumulator, 0.02 s gives
    // two steps of 1/120 s and leaves about 0.0033 s.
    while (clock.accumulator >= Physic::kStepSeconds) {
        NewtonUpdate(physicsWorld, Physic::kStepSeconds);
        ++stepCount;
        clock.accumulator -= Physic::kStepSeconds;
    }
}

void World::RequestFireMissile()
{
    if (!ownHelicopter)
        return;
    // Single player takes the server's path, since it has no peer to ask.
    if (mode == ClientMode)
        ownHelicopter->FireMissileClient();
    else
        ownHelicopter->FireMissileServer(0);
}

void World::RequestHeliRestart()
{
    if (!ownHelicopter)
        return;
    // A client does not restart its helicopter itself: it calls the function on the server's
    // object with the same id.
    if (mode == ClientMode) {
        // To the server, player 0.
        controller->CallFunction(0, static_cast<Net::Actor*>(ownHelicopter)->id, Helicopter::FunctionRestart, 0,
                                 nullptr);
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
    // Guards against an index left over from a longer list.
    if (nextStartPosition >= startPositions.size())
        nextStartPosition = 0;
    const Math::Matrix& m = startPositions[nextStartPosition];
    // Positions are handed out in turn and reused: with three, the calls give 0, 1, 2, then 0
    // again. The returned reference holds only until startPositions changes.
    nextStartPosition = (nextStartPosition + 1) % static_cast<unsigned>(startPositions.size());
    return m;
}

} // namespace Game
