// The world as replicated object 0: the objects it creates and removes on the
// authoritative side, the world functions peers call on it, and players
// leaving or falling silent.
#include "world/World.h"

#include "gra/Renderer.h"
#include "net/Controller.h"
#include "net/DataStream.h"
#include "world/Helicopter.h"
#include "world/WorldHost.h"
#include "world/WorldInternal.h"

#include <algorithm>

using namespace Game::WorldInternal;

namespace Game {

namespace {

bool isHelicopter(Net::Actor* actor)
{
    Net::ActorClass* c = actor->GetClass();
    return c && c->GetName() == HelicopterClass;
}

void call(Net::Controller& controller, unsigned number, unsigned function, const Net::WriteDataStream& payload)
{
    controller.CallFunction(number, 0, function, payload.GetLength(), payload.GetData());
}

void callNumber(Net::Controller& controller, unsigned number, unsigned function, unsigned value)
{
    Net::WriteDataStream w;
    w.Write(value);
    call(controller, number, function, w);
}

void writeCreation(Net::WriteDataStream& w, Net::Actor* actor)
{
    w.WriteVarint(actor->owner);
    w.WriteVarint(actor->id);
    Net::ActorClass* c = actor->GetClass();
    w.Write(c ? c->GetName() : std::string());
    w.Write(actor->GetSubType());
}

} // namespace

// ---- Objects on the authoritative side ------------------------------------------

Net::Actor* World::CreateActor(const std::string& className, const std::string& subType, unsigned owner_)
{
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
    players[from] = Player{};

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
    std::vector<Net::Actor*> departed;
    for (const auto& entry : controller->Objects()) {
        Net::Actor* actor = entry.second;
        if (actor && actor != AsActor() && actor->GetsReplicated() && actor->owner == number && isHelicopter(actor))
            departed.push_back(actor);
    }
    for (Net::Actor* actor : departed)
        RemoveActor(actor);
}

} // namespace Game
