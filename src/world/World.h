// The running game: its mode (server, client or single player), the network
// connection and controller, the physics world stepped at 1/120 s, the map's
// terrain, placed objects and sky, the map loaded in named steps, and the
// world functions peers call on replicated object 0.
#pragma once

#include "core/Math.h"
#include "core/hash.h"
#include "net/Actor.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct NewtonWorld;
struct NewtonBody;

namespace OS {
class Path;
}
namespace XML {
class Document;
}
namespace Gra {
class Renderer;
class Skybox;
}
namespace Net {
class Controller;
class ServerConnection;
class ClientConnection;
class ServerTransport;
class ClientTransport;
class ReadDataStream;
}
namespace Res {
class StaticObjectManager;
}

namespace Game {

class WorldHost;
class ErrorBox;
class Ground;
class Helicopter;

class World : private Net::Actor {
public:
    enum Mode : unsigned { ServerMode = 0, ClientMode = 1, SinglePlayerMode = 2 };

    struct Player {
        std::wstring name;
        Helicopter* helicopter = nullptr;
        unsigned state = 0;
    };

    struct LoadingStep {
        bool done = false;
        void (*function)(World*) = nullptr;
        std::vector<std::string> dependencies;
        std::wstring title;
    };

    struct LoadingInformation {
        LoadingInformation();
        ~LoadingInformation();
        LoadingInformation(const LoadingInformation&) = delete;
        LoadingInformation& operator=(const LoadingInformation&) = delete;

        std::unordered_map<std::string, LoadingStep, hash::hashString> steps;
        std::vector<std::string> order;
        std::unique_ptr<XML::Document> document;
        OS::Path* mapPath = nullptr; // borrowed from the map index
        std::size_t current = 0;
        float progressPerStep = 0;
        std::string helicopterId;
        // A step could not go on (a client lacks the map): from then on
        // loading only keeps the connection alive.
        bool failed = false;
    };

    // What every world of a program run shares: the first authoritative
    // update of a run steps nothing, and time below one step carries over
    // from one game to the next.
    struct Clock {
        bool starting = true;
        float accumulator = 0;
    };
    static Clock& ProcessClock();

    // What a server can make a client keep: entries of the player table and
    // replicated objects.
    static constexpr std::size_t MaximumPlayers = 256;
    static constexpr std::size_t MaximumReplicatedObjects = 1024;

    // A server (isServer) or single-player world for the local helicopter on
    // the map. The port is the game's own unless a test picks another (0 lets
    // the system choose; see GetServerPort).
    World(WorldHost* game, const std::string& helicopterId, const std::string& mapId, bool isServer,
          unsigned short port = DefaultGamePort);
    // A client world; serverAddress in host byte order, as Net::IPFromString
    // gives it.
    World(WorldHost* game, unsigned serverAddress, const std::string& helicopterId,
          unsigned short port = DefaultGamePort);
    // The same two worlds over transports of their own (tests hand in
    // in-memory ones); the world owns the transport.
    World(WorldHost* game, std::unique_ptr<Net::ServerTransport> transport, const std::string& helicopterId,
          const std::string& mapId);
    World(WorldHost* game, std::unique_ptr<Net::ClientTransport> transport, const std::string& helicopterId);
    ~World() override;
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static constexpr unsigned short DefaultGamePort = 43021;

    // One frame of a loaded world.
    void Update(float seconds);
    // One loading frame: at most one step.
    void LoadData();
    bool IsLoading() const { return loadingInformation != nullptr; }
    const std::wstring& GetCurrentStepName() const;
    std::string GetCurrentStepId() const;
    float LoadingProgress() const;
    float ProgressPerStep() const;

    void RequestFireMissile();
    void RequestHeliRestart();
    const Math::Matrix& GetStartPosition();

    // Replicated objects, on the authoritative side.
    Net::Actor* CreateActor(const std::string& className, const std::string& subType, unsigned owner);
    void RemoveActor(Net::Actor* actor);

    void ClientTimedOut(unsigned number);
    static void ClientTimedOut(unsigned number, void* world);
    void ClientLeftCleanup(unsigned number);

    // What the objects of the world read.
    unsigned GetMode() const { return mode; }
    bool HasPhysics() const { return physicsWorld != nullptr; }
    NewtonWorld* GetPhysicsWorld() const { return physicsWorld; }
    Gra::Renderer* GetRenderer() const { return renderer; }
    WorldHost* GetHost() const { return game; }
    // The application's error box, as the host gives it (null without one).
    ErrorBox* GetErrorBox() const;
    Net::Controller* GetController() const { return controller.get(); }
    unsigned GetOwnPlayerNumber() const { return owner; }
    Helicopter* GetOwnHelicopter() const { return ownHelicopter; }
    Ground* GetGround() const { return ground.get(); }
    Res::StaticObjectManager* GetStaticObjects() const { return staticObjects.get(); }
    Gra::Skybox* GetSkybox() const { return skybox.get(); }
    const std::string& GetMapId() const { return mapId; }
    // The "player_name" preference as the server or single-player world read it.
    const std::wstring& GetPlayerName() const { return playerName; }
    const std::vector<Math::Matrix>& GetStartPositions() const { return startPositions; }
    const std::unordered_map<unsigned, Player>& GetPlayers() const { return players; }
    const std::vector<Net::Actor*>& GetActors() const { return actors; }
    const LoadingInformation* GetLoadingInformation() const { return loadingInformation.get(); }
    // Tests replace a step's work through this; null once loading has ended.
    LoadingInformation* GetLoadingInformation() { return loadingInformation.get(); }
    // Loading stopped at a step that cannot go on (a client lacks the map).
    bool LoadingFailed() const { return loadingInformation && loadingInformation->failed; }
    // The port a server world listens on (0 for other worlds).
    unsigned short GetServerPort() const;
    // Physics steps taken by this world.
    unsigned long StepCount() const { return stepCount; }

    // The world as the controller's object 0.
    Net::Actor* AsActor() { return this; }

    // The loading steps.
    static void SetupMapDocument(World* world);
    static void SetupGroundObject(World* world);
    static void SetupStaticObjects(World* world);
    static void SetupGroundGraphics(World* world);
    static void SetupGroundPhysics(World* world);
    static void SetupSkyBox(World* world);
    static void SetupServerHelicopter(World* world);
    static void SetupNothing(World* world);

private:
    // Net::Actor
    Net::ActorClass* GetClass() override;
    bool GetsReplicated() override;
    bool HandleFunctionCall(unsigned function, Net::ReadDataStream& stream, unsigned from) override;

    void Setup(WorldHost* game);
    void CalculateStepOrder(const std::string& name);
    void FinishedLoading();

    void ClientConnected(Net::ReadDataStream& stream, unsigned from);
    void ServerAccepted(Net::ReadDataStream& stream, unsigned from);
    void OtherConnectedPlayer(Net::ReadDataStream& stream, unsigned from);
    void CreateActor(Net::ReadDataStream& stream, unsigned from);
    void DeleteActor(Net::ReadDataStream& stream, unsigned from);
    void LoadMap(Net::ReadDataStream& stream, unsigned from);
    void ClientLeft(Net::ReadDataStream& stream, unsigned from);
    void ClientDisconnecting(Net::ReadDataStream& stream, unsigned from);

    // Makes h the own helicopter and lets the camera follow it.
    void adoptOwnHelicopter(Helicopter* h);
    void forgetOwnHelicopter();
    // Deletes a replicated object or one of the actor list, first taking it
    // away from the camera and the own-helicopter field.
    void deleteActor(Net::Actor* actor);
    void makeConnection(std::unique_ptr<Net::ServerTransport> transport);
    void makeConnection(std::unique_ptr<Net::ClientTransport> transport, const std::string& helicopterId);
    void setupAuthoritative(const std::string& helicopterId, const std::string& mapId);
    LoadingStep* step(const std::string& name);

    struct PhysicsWorldDeleter {
        void operator()(NewtonWorld* w) const;
    };

    // Members are declared so that, should a constructor throw, they go in
    // the reverse of the order the destructor would take them apart.
    WorldHost* game = nullptr;
    NewtonWorld* physicsWorld = nullptr;
    std::unique_ptr<NewtonWorld, PhysicsWorldDeleter> physicsWorldOwner;
    Gra::Renderer* renderer = nullptr;
    std::unique_ptr<Res::StaticObjectManager> staticObjects;
    std::unique_ptr<Ground> ground;
    std::vector<Math::Matrix> startPositions;
    unsigned nextStartPosition = 0;
    std::wstring playerName;
    Helicopter* ownHelicopter = nullptr;
    std::unique_ptr<Gra::Skybox> skybox;
    std::string mapId;
    std::unordered_map<unsigned, Player> players;
    std::unique_ptr<Net::ServerTransport> serverConnection;
    std::unique_ptr<Net::ClientTransport> clientConnection;
    // The real socket behind serverConnection, when it is one.
    Net::ServerConnection* serverSocket = nullptr;
    std::unique_ptr<Net::Controller> controller;
    unsigned mode = SinglePlayerMode;
    std::vector<Net::Actor*> actors;
    std::unique_ptr<LoadingInformation> loadingInformation;
    unsigned long stepCount = 0;
    // The server announced this client's number (function 1 is taken once).
    bool accepted = false;
    // The destructor is taking objects apart; removals from them are no-ops.
    bool destroying = false;
    // A client tells its player once that the server went silent.
    bool disconnectShown = false;
    // A client announces its own departure once.
    bool departureAnnounced = false;
};

// The physics world's leave-world handler: reads the body's matrix, nothing more.
void LeaveWorldCallback(const NewtonBody* body);

// Registers the world's actor classes ("hli", "msl"); call before the first game.
void RegisterWorldActorClasses();

} // namespace Game
