// The shipped maps through the world's own loading steps: the terrain loads,
// registers for drawing, keeps a collision body, and a helicopter dropped
// over the first start position lands on it and comes to rest.
#include "GroundTestMap.h"

#include "world/Ground.h"
#include "world/Helicopter.h"
#include "world/HelicopterDescription.h"
#include "world/MapDescription.h"

#include "os/Path.h"
#include "physic/Newton.h"
#include "res/Image.h"
#include "support/GlWindow.h"
#include "xml/Document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

std::string resources()
{
    const char* r = std::getenv("VORTELIA_RESOURCES");
    return r != nullptr ? r : "";
}

// The terrain's height under (x, z) on the untranslated tile, from the map's
// own height map: the lowest and highest corner of the cell there.
struct CellHeights {
    float low, high;
};
CellHeights heightsUnder(const std::string& mapId, float x, float z)
{
    const std::string dir = resources() + "/maps/" + mapId + "/";
    XML::Document document((dir + "data.xml").c_str());
    XML::Element* landscape = document.root->Children(L"landscape").Get(0);
    const XML::AttributeArray& scale = landscape->Children(L"scale").Get(0)->Attribs();
    const XML::AttributeArray& origin = landscape->Children(L"origin").Get(0)->Attribs();
    const std::wstring heightName = landscape->Children(L"images").Get(0)->Attribs()[L"height"];
    Res::Image height((dir + std::string(heightName.begin(), heightName.end())).c_str());
    const float sx = scale.Float(L"x", 1), sy = scale.Float(L"y", 1), sz = scale.Float(L"z", 1);
    const float n1 = float(height.width - 1);
    const float fi = (x + n1 * sx * origin.Float(L"x", 0)) / sx, fj = (z + n1 * sz * origin.Float(L"z", 0)) / sz;
    CellHeights h{1e9f, -1e9f};
    for (unsigned i : {unsigned(std::floor(fi)), unsigned(std::floor(fi)) + 1})
        for (unsigned j : {unsigned(std::floor(fj)), unsigned(std::floor(fj)) + 1}) {
            unsigned char r, b, g, a;
            height.GetPixel(i, j, r, b, g, a);
            const float y = Game::GroundGrid::Height(r, sy, origin.Float(L"y", 0) * sy);
            h.low = std::min(h.low, y);
            h.high = std::max(h.high, y);
        }
    return h;
}

class ShippedMap : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(resources().empty()) << "VORTELIA_RESOURCES is not set";
        renderer = &TestSupport::CleanRenderer(160, 120);
        GroundTest::RegisterFurEffect();
        OS::Path start(resources().c_str());
        Game::MapDescription::ReadDescriptionsBelow(start);
        Game::HelicopterDescription::ReadDescriptionsBelow(start);
        Game::RegisterWorldActorClasses();
    }
    void TearDown() override { TestSupport::ResetRenderer(*renderer); }

    Gra::Renderer* renderer = nullptr;
};

TEST_P(ShippedMap, LoadsThroughTheWorldAndAHelicopterDroppedOnItComesToRest)
{
    GroundTest::RecordingHost host(renderer);
    Game::World world(&host, "hornet", GetParam(), false);
    host.world = &world;
    for (int frame = 0; frame < 20 && world.IsLoading(); ++frame)
        world.LoadData();
    ASSERT_FALSE(world.IsLoading());

    Game::Ground* ground = world.GetGround();
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(renderer->ground, ground);
    EXPECT_EQ(ground->GetLoadingInformation(), nullptr);
    ASSERT_NE(ground->GetBody(), nullptr);
    EXPECT_EQ(ground->GetTileSize().x, ground->GetTileSize().z);
    EXPECT_GT(ground->GetBaseIndexCount(), 0u);

    Game::Helicopter* helicopter = world.GetOwnHelicopter();
    ASSERT_NE(helicopter, nullptr);
    // Ten metres above the first start position, rotors idle.
    Math::Matrix drop = world.GetStartPositions().at(0);
    drop.m[13] += 10;
    helicopter->SetPosition(drop);
    const float x = drop.m[12], z = drop.m[14];
    const CellHeights under = heightsUnder(GetParam(), x, z);

    auto height = [&] {
        float m[16];
        NewtonBodyGetMatrix(helicopter->GetBody(), m);
        return m[13];
    };
    float previousY = 1e9f;
    for (int frame = 0; frame < 600; ++frame) {
        world.Update(1.0f / 60.0f);
        if (frame == 479)
            previousY = height();
    }
    const float y = height();
    float velocity[3];
    NewtonBodyGetVelocity(helicopter->GetBody(), velocity);
    const float speed = std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2]);
    EXPECT_LT(speed, 0.05f);
    EXPECT_NEAR(y, previousY, 0.02f) << "still moving in the last two seconds";
    // Resting on the ground: below where it was dropped, and no lower than
    // the terrain under it (its origin sits a little above its skids).
    EXPECT_LT(y, drop.m[13] - 5);
    EXPECT_GT(y, under.low - 0.5f);
    EXPECT_LT(y, under.high + 5.0f);
}

INSTANTIATE_TEST_SUITE_P(Maps, ShippedMap, ::testing::Values("greenvale", "highlands"));

} // namespace
