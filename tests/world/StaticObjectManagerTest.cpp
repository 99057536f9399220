// Reading the objects part of a map: its element errors with their context
// lines, and the track descriptions. Nothing here loads a model, so these
// run without a window or a world.
#include "world/StaticObjectManager.h"

#include "core/Error.h"
#include "os/Path.h"
#include "support/ErrorText.h"
#include "xml/Document.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Res::StaticObjectManager;

// The error text is expected to name this source file, so moving the manager's code to another
// path means changing it here too.
const char* const source = "src/world/StaticObjectManager.cpp";
// The elements are parsed from strings, so this path serves as the name that shows up in the
// context line below.
const char* const mapName = "/maps/testvale/data.xml";
const std::string objectsContext = std::string("Reading map file ") + mapName + " - objects";

// Wraps the given elements in a map element and returns that element, so a test writes just the
// children it is about.
XML::Element* parse(const std::string& inner)
{
    std::istringstream in("<?xml version=\"1.0\"?>\n<map version=\"3\">\n" + inner + "</map>\n");
    XML::Document doc(in);
    return doc.root;
}

// The contexts stand from the outermost step to the innermost, as in "objects" before "Placing an
// object".
struct MapError {
    const char* name;
    std::string inner;
    std::vector<std::string> contexts;
    const char* message;
};

std::ostream& operator<<(std::ostream& out, const MapError& e)
{
    return out << e.name;
}

class StaticObjectManagerError : public ::testing::TestWithParam<MapError> {};

TEST_P(StaticObjectManagerError, StopsTheReadingWithItsContext)
{
    const MapError& e = GetParam();
    XML::Element* root = parse(e.inner);
    OS::Path map(mapName);
    // The constructor does the whole reading, so building a temporary is enough to raise the
    // error.
    const std::string text = TestSupport::errorTextOf([&] { StaticObjectManager(nullptr, &map, root); });
    EXPECT_TRUE(TestSupport::errorTextIs(text, source, e.contexts, e.message));
}

// A map without a positions element is an error itself. Cases about track_data add this empty one
// so that the expected error is the only one they can meet.
const std::string ok = "<positions />\n";
const std::string geometry = "Reading track geometry information";

// In "type_unknown" the first description is valid and the second is not, so the check must reach
// past the first. "type_case" shows that the type is compared with its case, and an empty src
// counts the same as a missing one.
INSTANTIATE_TEST_SUITE_P(
    Cases, StaticObjectManagerError,
    ::testing::Values(
        MapError{"two_track_data", "<track_data />\n<track_data />\n" + ok, {objectsContext},
                 "Not more than one track_data element allowed"},
        MapError{"no_positions", "<track_data />\n", {objectsContext}, "Not a positions element"},
        MapError{"positions_misspelt", "<position />\n", {objectsContext}, "Not a positions element"},
        MapError{"type_missing", "<track_data><track_description src=\"a.vtlm\" length=\"4\" /></track_data>\n" + ok,
                 {objectsContext, geometry}, "Unknown rail track type"},
        MapError{"type_unknown",
                 "<track_data><track_description src=\"a.vtlm\" type=\"straight\" />"
                 "<track_description src=\"b.vtlm\" type=\"curve\" /></track_data>\n" + ok,
                 {objectsContext, geometry}, "Unknown rail track type"},
        MapError{"type_case", "<track_data><track_description src=\"a.vtlm\" type=\"Straight\" /></track_data>\n" + ok,
                 {objectsContext, geometry}, "Unknown rail track type"},
        MapError{"pos_without_src", "<positions><pos position=\"1 2 3\" /></positions>\n",
                 {objectsContext, "Placing an object"}, "No filename given"},
        MapError{"pos_with_empty_src", "<positions><pos src=\"\" /></positions>\n",
                 {objectsContext, "Placing an object"}, "No filename given"},
        MapError{"track_without_src", "<positions><track xml:id=\"t\" /></positions>\n",
                 {objectsContext, "Placing a track piece"}, "No filename given"}),
    [](const ::testing::TestParamInfo<MapError>& info) { return std::string(info.param.name); });

// The steps are called directly here, not through the constructor, so the context line about the
// objects part is absent from what is expected.
TEST(StaticObjectReading, EachStepChecksTheNameOfItsElement)
{
    OS::Path map(mapName);
    StaticObjectManager manager(nullptr, &map, parse(ok));
    // What is handed over is the map element, whose name fits none of the four steps. Its pos and
    // track children carry a src, so a step that skipped the name check would find something to
    // work on.
    XML::Element& wrong = *parse("<pos src=\"x\" />\n<track src=\"y\" />\n");
    struct Step {
        void (StaticObjectManager::*call)(XML::Element&);
        std::vector<std::string> contexts;
        const char* message;
    };
    const Step steps[] = {
        {&StaticObjectManager::ReadTrackData, {geometry}, "Not a track_data element"},
        {&StaticObjectManager::ReadPositions, {}, "Not a positions element"},
        {&StaticObjectManager::PlaceObject, {"Placing an object"}, "Not a pos element"},
        {&StaticObjectManager::PlaceTrackPiece, {"Placing a track piece"}, "Not a track element"},
    };
    for (const Step& step : steps) {
        // The parentheses around manager.*step.call are needed, because a call binds tighter than
        // the member pointer operator.
        const std::string text = TestSupport::errorTextOf([&] { (manager.*step.call)(wrong); });
        EXPECT_TRUE(TestSupport::errorTextIs(text, source, step.contexts, step.message));
    }
    // The name is checked before anything is stored, so the four failures leave both lists empty.
    EXPECT_TRUE(manager.GetObjects().empty());
    EXPECT_TRUE(manager.GetPieces().empty());
}

// Five descriptions give four templates, since swap.vtlm occurs twice. The key is the src text
// itself, so "curve.vtlm" and "./curve.vtlm" stay apart although they name the same file.
TEST(StaticObjectReading, ReadsTrackDescriptionsByTheirSourceAsWritten)
{
    OS::Path map(mapName);
    StaticObjectManager manager(
        nullptr, &map,
        parse("<track_data>\n"
              "<track_description src=\"curve.vtlm\" type=\"circle\" radius=\"50\" angle=\"1.5\" />\n"
              "<track_description src=\"straight.vtlm\" type=\"straight\" length=\"20\" radius=\"3\" />\n"
              "<track_description src=\"./curve.vtlm\" type=\"straight\" length=\"7\" />\n"
              "<track_description src=\"swap.vtlm\" type=\"circle\" radius=\"30\" angle=\"1\" />\n"
              "<track_description src=\"swap.vtlm\" type=\"straight\" length=\"12\" />\n"
              "</track_data>\n" +
              ok));
    // Type 0 is straight and 1 is circle. Attributes that are not given read as 0, and those the
    // type has no use for are kept, such as radius 3 on the straight piece.
    struct Expected {
        const wchar_t* src;
        unsigned type;
        float length, radius, angle;
    };
    // For swap.vtlm the radius 30 and angle 1 of the first description must be gone; merging the
    // two would leave them beside the length 12.
    const Expected expected[] = {
        {L"curve.vtlm", 1, 0, 50, 1.5f},
        {L"straight.vtlm", 0, 20, 3, 0},
        {L"./curve.vtlm", 0, 7, 0, 0}, // not resolved: another key
        {L"swap.vtlm", 0, 12, 0, 0},   // the later description replaces the earlier whole
    };
    const auto& templates = manager.GetTemplates();
    ASSERT_EQ(templates.size(), 4u);
    for (const Expected& e : expected) {
        auto found = templates.find(e.src);
        // This has to stop the test, because the lines below read through the iterator.
        ASSERT_NE(found, templates.end());
        EXPECT_EQ(found->second.type, e.type);
        EXPECT_EQ(found->second.length, e.length);
        EXPECT_EQ(found->second.radius, e.radius);
        EXPECT_EQ(found->second.angle, e.angle);
    }
}

// An element of an unknown name inside positions is passed over without an error, and its src is
// not loaded. A wrong name for the positions element itself does stop the reading.
TEST(StaticObjectReading, EmptyPositionsPlaceNothing)
{
    OS::Path map(mapName);
    StaticObjectManager manager(nullptr, &map, parse("<positions>\n<other src=\"x.vtlm\" />\n</positions>\n"));
    EXPECT_TRUE(manager.GetObjects().empty());
    EXPECT_TRUE(manager.GetPieces().empty());
    EXPECT_TRUE(manager.GetTemplates().empty());
    // With no pieces placed, the search answers null and does not throw.
    EXPECT_EQ(manager.FindPiece(L""), nullptr);
}

} // namespace
