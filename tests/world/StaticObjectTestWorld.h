// What the placed-object and rail tests share: a world of each mode that has
// not loaded a map (tests place what they need in it), over the shared
// test renderer or over none, with the resources directory as working
// directory, and the shipped map with rail track.
#pragma once

#include "WorldTestSupport.h"

#include "gra/ComplexObject.h"
#include "physic/Body.h"
#include "physic/Newton.h"
#include "support/GlWindow.h"
#include "world/World.h"
#include "xml/Document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace StaticObjectTest {

inline std::string resources()
{
    const char* r = std::getenv("VORTELIA_RESOURCES");
    if (r == nullptr || *r == 0)
        throw std::runtime_error("VORTELIA_RESOURCES must name the built resources directory");
    return r;
}

// The shipped map with rail track.
inline std::string greenvaleFile()
{
    return resources() + "/maps/greenvale/data.xml";
}

enum class Mode { SinglePlayer, Server, Client };

inline const char* name(Mode m)
{
    return m == Mode::SinglePlayer ? "SinglePlayer" : m == Mode::Server ? "Server" : "Client";
}

class TestWorld {
public:
    // draws: over the shared renderer (a window), else over none.
    explicit TestWorld(Mode mode, bool draws = true)
        : host(draws ? &TestSupport::CleanRenderer() : nullptr)
    {
        if (chdir(resources().c_str()) != 0)
            throw std::runtime_error("cannot enter the resources directory");
        switch (mode) {
        case Mode::SinglePlayer:
            world = std::make_unique<Game::World>(&host, "kestrel", "greenvale", false);
            break;
        case Mode::Server:
            world = std::make_unique<Game::World>(&host, "kestrel", "greenvale", true, 0);
            break;
        case Mode::Client:
            // Never updated, so it sends nothing.
            world = std::make_unique<Game::World>(&host, 0x7F000001u, "kestrel", 43021);
            break;
        }
        host.world = world.get();
    }

    Game::World* get() const { return world.get(); }
    NewtonWorld* physics() const { return world->GetPhysicsWorld(); }
    Gra::Renderer* renderer() const { return host.renderer; }
    int bodies() const { return physics() ? NewtonWorldGetBodyCount(physics()) : 0; }
    void step(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            NewtonUpdate(physics(), Physic::kStepSeconds);
    }

    WorldTest::RecordingHost host;
    std::unique_ptr<Game::World> world;
};

// A map root around the given children; the tree lives to the end of the
// process, like every document's.
inline XML::Element* parseMap(const std::string& inner)
{
    std::istringstream in("<?xml version=\"1.0\"?>\n<map version=\"3\">\n" + inner + "</map>\n");
    XML::Document doc(in);
    return doc.root;
}

// Whether the drawable's opaque root is in the renderer's opaque list.
inline bool isDrawn(Gra::Renderer& renderer, Gra::ComplexObject* drawable)
{
    Gra::Object3D* root = &drawable->getRoot();
    return std::find(renderer.meshes.begin(), renderer.meshes.end(), root) != renderer.meshes.end();
}

inline Math::Vector bodyPosition(const NewtonBody* body)
{
    float m[16];
    NewtonBodyGetMatrix(body, m);
    return Math::Vector(m[12], m[13], m[14]);
}

inline Math::Vector bodyVelocity(const NewtonBody* body)
{
    float v[3];
    NewtonBodyGetVelocity(body, v);
    return Math::Vector(v[0], v[1], v[2]);
}

} // namespace StaticObjectTest
