// Placed objects and track pieces in a world: what each mode builds for the
// shipped map, the placing order and transform, a reading that fails part
// way, and the collision a helicopter lands on.
#include "StaticObjectTestWorld.h"

#include "core/Error.h"
#include "os/Path.h"
#include "support/ErrorText.h"
#include "world/Helicopter.h"
#include "world/HelicopterDescription.h"
#include "world/RailCircularPiece.h"
#include "world/RailStraightPiece.h"
#include "world/StaticObject.h"
#include "world/StaticObjectManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using namespace StaticObjectTest;
using Res::StaticObjectManager;

// Compares each component on its own, so a failure names the axis that is off. The tolerance of
// 0.001 absorbs the rounding of rotations: the cosine of 90 degrees comes out of float arithmetic
// as a tiny number and not as an exact 0.
void expectAt(const Math::Vector& v, Math::Vector expected, float tolerance = 1e-3f)
{
    EXPECT_NEAR(v.x, expected.x, tolerance);
    EXPECT_NEAR(v.y, expected.y, tolerance);
    EXPECT_NEAR(v.z, expected.z, tolerance);
}

// The parameter is the mode of the world, so the test below runs once for each value given to the
// instantiation.
class StaticObjectsOnShippedMap : public ::testing::TestWithParam<Mode> {};

TEST_P(StaticObjectsOnShippedMap, PlacesEveryObjectAndPieceWithCollisionWherePhysicsRuns)
{
    TestWorld w(GetParam());
    // A client world has no physics world. Every expectation about bodies below depends on this
    // flag, while those about drawing are the same in all three modes.
    const bool physics = GetParam() != Mode::Client;
    EXPECT_EQ(w.physics() != nullptr, physics);
    OS::Path map(greenvaleFile().c_str());
    XML::Document doc(map.CString());
    {
        // The manager gets its own scope because its destructor is under test too: it has to run
        // while the world and the renderer are still alive, so that the last two checks can look
        // at what it left in them.
        StaticObjectManager manager(w.get(), &map, doc.root);
        // Fatal checks, since fixed indexes into both lists are used further down.
        ASSERT_EQ(manager.GetObjects().size(), 4u);
        ASSERT_EQ(manager.GetPieces().size(), 5u);
        for (const auto& object : manager.GetObjects()) {
            EXPECT_EQ(object->GetBody() != nullptr, physics);
            ASSERT_NE(object->GetDrawable(), nullptr);
            EXPECT_TRUE(isDrawn(*w.renderer(), object->GetDrawable()));
            if (object->GetBody()) {
                // Newton hands collision code only the body, so the user data is the way back from
                // a body to its object. It must be the same address that the manager's list holds.
                EXPECT_EQ(NewtonBodyGetUserData(object->GetBody()), object.get());
            }
        }
        for (const auto& piece : manager.GetPieces()) {
            EXPECT_EQ(piece->GetBody() != nullptr, physics);
            EXPECT_TRUE(isDrawn(*w.renderer(), piece->GetDrawable()));
        }
        // Four objects and five pieces make 9 bodies, one for each. On a client bodies() answers 0
        // because there is no physics world to count in.
        EXPECT_EQ(w.bodies(), physics ? 9 : 0);

        const wchar_t* sidings[] = {L"siding1", L"siding2", L"siding3", L"siding4"};
        for (int i = 0; i < 4; ++i) {
            auto* siding = dynamic_cast<Rail::StraightPiece*>(manager.FindPiece(sidings[i]));
            ASSERT_NE(siding, nullptr) << i;
            // The name lookup must give the very piece that the list owns, not a copy, and the
            // sidings must be the first four pieces in the list.
            EXPECT_EQ(siding, manager.GetPieces()[i].get());
            EXPECT_EQ(siding->GetHalfLength(), 10);
            // Row 3 of a matrix is its translation. The sidings stand at x = -50, -30, -10 and 10:
            // their spacing of 20 is twice the half length of 10, the full length of one piece.
            expectAt(siding->GetMatrix().row(3), Math::Vector(-50 + 20 * i, 20, 60));
        }
        auto* bend = dynamic_cast<Rail::CircularPiece*>(manager.FindPiece(L"bend"));
        ASSERT_NE(bend, nullptr);
        EXPECT_EQ(bend->GetRadius(), 50);
        // A quarter turn in radians, pi / 2 rounded to float, and compared exactly.
        EXPECT_EQ(bend->GetAngle(), 1.5707964f);
        // Row 0 is the direction in which the model's own x axis points. A turn by a about y makes
        // it (cos a, 0, -sin a), so 90 degrees gives (0, 0, -1) here and 45 degrees gives (0.7071,
        // 0, -0.7071) for the tower below.
        expectAt(bend->GetMatrix().row(0), Math::Vector(0, 0, -1));
        // The tower stands turned 45 degrees about y.
        expectAt(manager.GetObjects()[1]->GetMatrix().row(0), Math::Vector(0.7071f, 0, -0.7071f));
    }
    // Destroying the manager must take its meshes out of the renderer's list and its bodies out of
    // the physics world, or both would keep pointers to deleted objects.
    EXPECT_TRUE(w.renderer()->meshes.empty());
    EXPECT_EQ(w.bodies(), 0);
}

// The lambda turns the mode into the end of the test's name. GoogleTest accepts only letters,
// digits and underscores there, which the results of name() keep to.
INSTANTIATE_TEST_SUITE_P(Modes, StaticObjectsOnShippedMap,
                         ::testing::Values(Mode::SinglePlayer, Mode::Server, Mode::Client),
                         [](const ::testing::TestParamInfo<Mode>& info) { return std::string(name(info.param)); });

TEST(StaticObjectPlacement, EveryShippedMapPlacesAllItsObjectsAndTrackWithCollision)
{
    for (const char* id : {"greenvale", "highlands"}) {
        SCOPED_TRACE(id);
        // A server without a renderer: collision is built and nothing is drawn, so the body count
        // is the measure here.
        TestWorld w(Mode::Server, false);
        OS::Path map((resources() + "/maps/" + id + "/data.xml").c_str());
        XML::Document doc(map.CString());
        XML::Element* positions = doc.root->Children(L"positions").Get(0);
        // The expected numbers are counted from the same XML that the manager reads, so adding an
        // object to a map needs no change here.
        const unsigned objects = positions->Children(L"pos").count();
        const unsigned pieces = positions->Children(L"track").count();
        Res::StaticObjectManager manager(w.get(), &map, doc.root);
        // Keeps the test from passing on a map whose elements were not found, where 0 would equal
        // 0 in the checks below.
        EXPECT_GE(objects, 2u);
        EXPECT_EQ(manager.GetObjects().size(), objects);
        EXPECT_EQ(manager.GetPieces().size(), pieces);
        EXPECT_EQ(w.bodies(), int(objects + pieces));
    }
}

TEST(StaticObjectPlacement, TurnsAndMovesTheModel)
{
    TestWorld w(Mode::SinglePlayer, false);
    OS::Path map(greenvaleFile().c_str());
    StaticObjectManager manager(w.get(), &map,
                                parseMap("<positions><pos src=\"tank.vtlm\" rotation=\"0 90 0\" position=\"10 0 5\" />"
                                         "</positions>\n"));
    ASSERT_EQ(manager.GetObjects().size(), 1u);
    // A reference into an object the manager owns, valid only while the manager lives.
    const Math::Matrix& m = manager.GetObjects()[0]->GetMatrix();
    expectAt(m.row(0), Math::Vector(0, 0, -1));
    expectAt(m.row(1), Math::Vector(0, 1, 0));
    // The position comes through unturned, so the model is rotated first and moved afterwards. In
    // the other order the quarter turn would carry (10, 0, 5) to (5, 0, -10).
    expectAt(m.row(3), Math::Vector(10, 0, 5));
    EXPECT_NE(manager.GetObjects()[0]->GetBody(), nullptr);
    EXPECT_EQ(manager.GetObjects()[0]->GetDrawable(), nullptr); // no renderer, nothing shown
}

TEST(StaticObjectPlacement, EveryObjectComesBeforeEveryPieceWhateverTheFileOrder)
{
    TestWorld w(Mode::SinglePlayer);
    OS::Path map(greenvaleFile().c_str());
    StaticObjectManager manager(w.get(), &map,
                                parseMap("<positions>\n"
                                         "<track src=\"track_straight.vtlm\" xml:id=\"a\" position=\"0 0 0\" />\n"
                                         "<pos src=\"tank.vtlm\" position=\"30 0 0\" />\n"
                                         "<track src=\"track_straight.vtlm\" xml:id=\"a\" position=\"0 0 9\" />\n"
                                         "<pos src=\"tower.vtlm\" position=\"60 0 0\" />\n"
                                         "</positions>\n"));
    ASSERT_EQ(manager.GetObjects().size(), 2u);
    ASSERT_EQ(manager.GetPieces().size(), 2u);
    // The checks read the renderer's list as a record of the placing order. The file has track,
    // object, track, object; the list must have tank, tower and then the two tracks in their file
    // order.
    const auto& drawn = w.renderer()->meshes;
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[0], &manager.GetObjects()[0]->GetDrawable()->getRoot());
    EXPECT_EQ(drawn[1], &manager.GetObjects()[1]->GetDrawable()->getRoot());
    EXPECT_EQ(drawn[2], &manager.GetPieces()[0]->GetDrawable()->getRoot());
    EXPECT_EQ(drawn[3], &manager.GetPieces()[1]->GetDrawable()->getRoot());
    // The later piece with an id takes the name.
    EXPECT_EQ(manager.FindPiece(L"a"), manager.GetPieces()[1].get());
}

// The only description is for another model, so its type and radius must not leak into this piece.
// The word curve in the file name has no influence either.
TEST(StaticObjectPlacement, UndescribedTrackIsAStraightPieceOfLengthZero)
{
    TestWorld w(Mode::SinglePlayer, false);
    OS::Path map(greenvaleFile().c_str());
    StaticObjectManager manager(
        w.get(), &map,
        parseMap("<track_data><track_description src=\"other.vtlm\" type=\"circle\" radius=\"5\" /></track_data>\n"
                 "<positions><track src=\"track_curve.vtlm\" /></positions>\n"));
    ASSERT_EQ(manager.GetPieces().size(), 1u);
    auto* piece = dynamic_cast<Rail::StraightPiece*>(manager.GetPieces()[0].get());
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->GetHalfLength(), 0);
    // The model still has an entry in the template table, with type 0 and length 0, which agrees
    // with the straight piece of half length 0 above.
    auto found = manager.GetTemplates().find(L"track_curve.vtlm");
    ASSERT_NE(found, manager.GetTemplates().end());
    EXPECT_EQ(found->second.type, 0u);
    EXPECT_EQ(found->second.length, 0);
}

// One map that fails while it is being placed. The positions are the XML between the positions
// tags, and the context is the step that the error text must mention.
struct PartWay {
    const char* name;
    const char* positions;
    const char* context;
    const char* message; // empty: the model loader's own error
};

// GoogleTest prints a parameter with this operator; without it a failing case would be shown as
// the raw bytes of its pointers.
std::ostream& operator<<(std::ostream& out, const PartWay& p)
{
    return out << p.name;
}

class StaticObjectFailedReading : public ::testing::TestWithParam<PartWay> {};

TEST_P(StaticObjectFailedReading, LeavesNothingDrawnOrColliding)
{
    TestWorld w(Mode::SinglePlayer);
    OS::Path map(greenvaleFile().c_str());
    XML::Element* root = parseMap(std::string("<positions>\n") + GetParam().positions + "</positions>\n");
    // The exception leaves the manager's constructor, so the manager's own destructor does not
    // run. What was already placed has to be cleaned up by the destructors of the members and
    // objects that were complete by then.
    const std::string text = TestSupport::errorTextOf([&] { StaticObjectManager manager(w.get(), &map, root); });
    const std::string objects = "Reading map file " + greenvaleFile() + " - objects";
    // When the model loader raised the error, only the two context texts are checked, so the
    // loader may change its wording without breaking these cases.
    if (*GetParam().message) {
        EXPECT_TRUE(TestSupport::errorTextIs(text, "src/world/StaticObjectManager.cpp", {objects, GetParam().context},
                                             GetParam().message));
    } else {
        EXPECT_NE(text.find(objects), std::string::npos) << text;
        EXPECT_NE(text.find(GetParam().context), std::string::npos) << text;
    }
    EXPECT_TRUE(w.renderer()->meshes.empty());
    EXPECT_TRUE(w.renderer()->alphaMeshes.empty());
    EXPECT_TRUE(w.renderer()->animatedObjects.empty());
    EXPECT_EQ(w.bodies(), 0);
}

// Each case has something placed before it fails. As objects go first, missing_model fails with
// the hangar standing and no track yet, track_without_src fails after the hangar and one straight
// piece, and missing_track_model fails after the tank.
INSTANTIATE_TEST_SUITE_P(
    Cases, StaticObjectFailedReading,
    ::testing::Values(
        PartWay{"missing_model",
                "<pos src=\"hangar.vtlm\" />\n<track src=\"track_straight.vtlm\" />\n<pos src=\"nothere.vtlm\" />\n",
                "Placing an object", ""},
        PartWay{"track_without_src",
                "<pos src=\"hangar.vtlm\" />\n<track src=\"track_straight.vtlm\" />\n<track xml:id=\"x\" />\n",
                "Placing a track piece", "No filename given"},
        PartWay{"missing_track_model", "<pos src=\"tank.vtlm\" />\n<track src=\"nothere.vtlm\" />\n",
                "Placing a track piece", ""}),
    [](const ::testing::TestParamInfo<PartWay>& info) { return std::string(info.param.name); });

TEST(StaticObjectCollision, HelicopterDroppedOnTheShippedHangarRestsOnItsRoof)
{
    TestWorld w(Mode::SinglePlayer);
    OS::Path map(greenvaleFile().c_str());
    XML::Document doc(map.CString());
    StaticObjectManager manager(w.get(), &map, doc.root);
    const Game::HelicopterDescription* kestrel = Game::HelicopterDescription::GetDescription("kestrel");
    ASSERT_NE(kestrel, nullptr);

    // The hangar stands at (-110, 20, -70); its arched roof tops out 13 above.
    Game::Helicopter onRoof(w.get(), kestrel, 0, 1);
    // The control: the same helicopter dropped from the same height, but 30 further along z.
    // Without it, a helicopter that did not fall at all could be taken for one that is held up.
    Game::Helicopter beside(w.get(), kestrel, 0, 2);
    ASSERT_NE(onRoof.GetBody(), nullptr);
    onRoof.SetPosition(Math::EulerMatrix(0, 0, 0, -110, 40, -70, Math::Degrees));
    beside.SetPosition(Math::EulerMatrix(0, 0, 0, -110, 40, -40, Math::Degrees));
    // Four seconds at 120 steps a second. Only Newton is stepped, not the world, so no controls or
    // game logic act on the helicopters between the steps.
    w.step(4 * 120);

    const Math::Vector resting = bodyPosition(onRoof.GetBody());
    EXPECT_NEAR(resting.x, -110, 2);
    EXPECT_NEAR(resting.z, -70, 2);
    // The roof tops out at y = 20 + 13 = 33. The range from 32.5 to 36 leaves room for the
    // distance between the helicopter's origin and its lowest point, and still excludes the
    // starting height of 40.
    EXPECT_GT(resting.y, 32.5f);
    EXPECT_LT(resting.y, 36);
    // Nearly at rest, so the height above is where it came to lie and not a point it was passing
    // through.
    EXPECT_LT(bodyVelocity(onRoof.GetBody()).length(), 0.5f);
    // Clear of the hangar nothing holds it (the terrain has no collision here).
    EXPECT_LT(bodyPosition(beside.GetBody()).y, 0);
}

} // namespace
