// What the helicopter and missile tests share: a host that records what the
// world asks of it, the shipped helicopter descriptions, a flat static
// ground, and a world whose physics the test steps itself.
#pragma once

#include "core/Math.h"
#include "net/Actor.h"
#include "net/Controller.h"
#include "os/Path.h"
#include "physic/Body.h"
#include "physic/Newton.h"
#include "world/Helicopter.h"
#include "world/HelicopterDescription.h"
#include "world/Missile.h"
#include "world/World.h"
#include "world/WorldHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace HeliTest {

class RecordingHost : public Game::WorldHost {
public:
    Gra::Renderer* GetRenderer() override { return renderer; }
    Game::World* GetWorld() override { return world; }
    void OpenMenu() override { ++menus; }
    void ShowGameEndingMessage(const std::wstring& title, const std::wstring& message) override
    {
        messages.emplace_back(title, message);
    }

    Gra::Renderer* renderer = nullptr;
    Game::World* world = nullptr;
    int menus = 0;
    std::vector<std::pair<std::wstring, std::wstring>> messages;
};

inline std::string resourcesDir()
{
    const char* dir = std::getenv("VORTELIA_RESOURCES");
    return dir ? dir : "";
}

// The helicopters installed with the build, read afresh for this process.
inline void readShippedHelicopters()
{
    Game::RegisterWorldActorClasses();
    Game::HelicopterDescription::ReadDescriptionsBelow(OS::Path(resourcesDir()));
}

const char* const kShippedHelicopters[] = {"kestrel", "goliath", "hornet"};

// A static square of half-size `size` at height y, as the terrain builds it.
inline void addFlatGround(NewtonWorld* w, float size, float y)
{
    NewtonCollision* tree = NewtonCreateTreeCollision(w, nullptr);
    NewtonTreeCollisionBeginBuild(tree);
    const float faces[2][9] = {{-size, y, size, size, y, -size, -size, y, -size},
                               {size, y, -size, -size, y, size, size, y, size}};
    for (const float* corners : faces)
        NewtonTreeCollisionAddFace(tree, 3, corners, 12, 1);
    NewtonTreeCollisionEndBuild(tree, 1);
    NewtonBody* ground = NewtonCreateBody(w, tree);
    NewtonReleaseCollision(w, tree);
    NewtonBodySetMassMatrix(ground, 0, 0, 0, 0);
}

// A single-player or server world on the flat ground; the test steps it.
struct TestWorld {
    RecordingHost host;
    std::unique_ptr<Game::World> world;

    explicit TestWorld(bool isServer = false, Gra::Renderer* renderer = nullptr)
    {
        host.renderer = renderer;
        readShippedHelicopters();
        world = std::make_unique<Game::World>(&host, "kestrel", "flat", isServer, 0);
        host.world = world.get();
        addFlatGround(world->GetPhysicsWorld(), 1400, 0);
    }
    ~TestWorld()
    {
        world.reset();
        host.world = nullptr;
    }

    Game::Helicopter* spawn(const std::string& id, const Math::Matrix& at, unsigned owner = 0)
    {
        Net::Actor* actor = world->CreateActor("hli", id, owner);
        EXPECT_NE(actor, nullptr) << id;
        if (!actor)
            return nullptr;
        EXPECT_EQ(actor->GetClass(), &Game::heliClass);
        auto* helicopter = static_cast<Game::Helicopter*>(actor);
        helicopter->SetPosition(at);
        return helicopter;
    }

    void step(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            NewtonUpdate(world->GetPhysicsWorld(), Physic::kStepSeconds);
    }
    void seconds(float s) { step(int(std::lround(s * 120))); }

    // The missiles alive: in the actor list, or known to the controller.
    std::vector<Game::Missile*> missiles() const
    {
        std::vector<Game::Missile*> out;
        auto take = [&](Net::Actor* a) {
            if (a && a->GetClass() == &Game::missileClass)
                out.push_back(static_cast<Game::Missile*>(a));
        };
        if (world->GetController())
            for (const auto& entry : world->GetController()->Objects())
                take(entry.second);
        else
            for (Net::Actor* a : world->GetActors())
                take(a);
        return out;
    }
};

inline float speedOf(NewtonBody* body)
{
    float v[3];
    NewtonBodyGetVelocity(body, v);
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

} // namespace HeliTest
