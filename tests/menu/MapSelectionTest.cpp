// The map list over scratch map packages.
#include "menu/MapSelectionController.h"

#include "core/Error.h"
#include "os/Path.h"
#include "support/TempDir.h"
#include "world/MapDescription.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Game::MapSelectionController;
using TestSupport::TempDir;

// The id doubles as the display name, so a test needs only one string per package.
std::string mapXml(const std::string& id)
{
    return "<?xml version=\"1.0\"?>\n<map version=\"3\">\n<description>\n<id>" + id + "</id>\n<name>" + id +
           "</name>\n</description>\n</map>\n";
}

class MapList : public ::testing::Test {
protected:
    // Packages must be on disk before this runs, and a controller is built after it, since its
    // list is compared with the descriptions read here.
    void read()
    {
        // Puts a maps directory under the root even when a test has written no package.
        root.write("maps/.keep", "");
        OS::Path start(root.path().c_str());
        Game::MapDescription::ReadDescriptionsBelow(start);
    }
    TempDir root;
};

TEST_F(MapList, SelectsByIndexAndById)
{
    for (const char* id : {"alpine", "canyon", "coast"})
        root.write(std::string("maps/") + id + "/data.xml", mapXml(id));
    read();
    MapSelectionController maps;
    ASSERT_TRUE(maps.HasMaps());
    ASSERT_EQ(maps.maps.size(), 3u);
    // The index's order, whatever it is.
    auto it = Game::MapDescription::GetAllDescriptions().begin();
    // Pointers are compared, not ids: the controller must list the index's own description
    // objects.
    for (Game::MapDescription* map : maps.maps)
        EXPECT_EQ(map, (it++)->second);
    EXPECT_EQ(maps.SelectedIndex(), 0u);
    EXPECT_EQ(maps.GetSelectedMapID(), maps.maps[0]->id);

    const std::string secondId = maps.maps[1]->id;
    maps.SelectMap(secondId);
    EXPECT_EQ(maps.SelectedIndex(), 1u);
    EXPECT_EQ(maps.GetSelectedMapID(), secondId);

    try {
        // With three maps, 3 is the first index past the end. The error is caught by hand because
        // its text is checked too.
        maps.SelectMap(3u);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Index for map selection is out of bounds"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("src/menu/MapSelectionController.cpp"), std::string::npos);
    }
    // The failed call must leave the earlier selection, 1, in place.
    EXPECT_EQ(maps.SelectedIndex(), 1u);

    // Unlike a bad index, an unknown id raises no error and keeps the selection.
    maps.SelectMap(std::string("no such map"));
    EXPECT_EQ(maps.SelectedIndex(), 1u);
    maps.SelectMap(2u);
    EXPECT_EQ(maps.GetSelectedMapID(), maps.maps[2]->id);
}

TEST_F(MapList, NoMapInstalled)
{
    read();
    MapSelectionController maps;
    EXPECT_FALSE(maps.HasMaps());
    EXPECT_EQ(maps.GetSelectedMapID(), "");
    // In an empty list even index 0 is out of bounds.
    EXPECT_THROW(maps.SelectMap(0u), Error);
    maps.SelectMap(std::string(""));
    EXPECT_EQ(maps.GetSelectedMapID(), "");
}

} // namespace
