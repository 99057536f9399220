// The helicopter and map indexes over package trees written into a
// temporary directory.
#include "world/HelicopterDescription.h"
#include "world/MapDescription.h"

#include "core/Error.h"
#include "support/ErrorText.h"
#include "os/Path.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using Game::HelicopterDescription;
using Game::MapDescription;
using TestSupport::TempDir;

using TestSupport::errorPattern;

// Runs f and hands back the text of the error it threw. The tests further down compare the result
// with "<no exception>" to tell whether f threw at all.
template <class F>
std::string errorOf(F f)
{
    return TestSupport::errorTextOf(f);
}

// The source file expected to be named in the error text. regex_match has to match the whole text,
// so moving one of these sources means changing its path here too.
const char* const heliSource = "src/world/HelicopterDescription.cpp";
const char* const mapSource = "src/world/MapDescription.cpp";
// The context line expected above an error raised while a whole directory is read. A description
// constructed straight from one file is matched against an empty context list instead.
const char* const heliListContext = "Reading overall helicopter file list";
const char* const mapListContext = "Reading overall Map directory";

// Puts body unchanged between the root tags, so each piece passed in brings its own newline and
// any markup in it stays live. The default version is the one the reader accepts.
std::string heliXml(const std::string& body, const std::string& version = "2")
{
    return "<?xml version=\"1.0\"?>\n<helicopter version=\"" + version + "\">\n" + body + "</helicopter>\n";
}

// Everything a helicopter file must have except the id, which each test adds itself. The numbers
// are the ones HelicopterFileReadsEveryField expects back.
const std::string goodParts = "<mainRotor offset=\"0 2 0.5\" />\n"
                              "<heckRotor offset=\"-6 1 0.25\" />\n"
                              "<physics mass=\"1000\" maxLift=\"19620\" handlingForce=\"0.3\" heckRotorForce=\"4000\" />\n"
                              "<mesh src=\"model.vtlm\" />\n";

// An empty name leaves the name element out altogether rather than writing an empty one. The id
// goes in unescaped, so it must not contain characters such as < or &.
std::string goodHeli(const std::string& id, const std::string& name = "")
{
    return heliXml(goodParts + "<id>" + id + "</id>\n" + (name.empty() ? "" : "<name>" + name + "</name>\n"));
}

// The root name can be changed so that a test gets a well-formed file that fails only for being
// the wrong kind of description.
std::string mapXml(const std::string& inner, const std::string& version = "3", const std::string& root = "map")
{
    return "<?xml version=\"1.0\"?>\n<" + root + " version=\"" + version + "\">\n" + inner + "</" + root + ">\n";
}

// Id and name sit inside the description element because the map reader does not count an id
// placed directly under the root.
std::string goodMap(const std::string& id, const std::string& name = "")
{
    return mapXml("<description>\n<id>" + id + "</id>\n" + (name.empty() ? "" : "<name>" + name + "</name>\n") +
                  "</description>\n");
}

// Googletest builds a new fixture for each test, so each starts with its own temporary directory.
// The indexes are reached through static functions instead, so a test reads its own tree before it
// looks anything up.
class Packages : public ::testing::Test {
protected:
    TempDir root;
    // Initialised from root, so it has to stay declared after it: members are constructed in the
    // order of their declaration.
    OS::Path start{root.path().c_str()};

    // Returns the index itself by reference, the same object GetAllDescriptions hands out later.
    // It throws when the directory or a package in it is broken, so tests expecting that call it
    // inside errorOf.
    std::map<std::string, HelicopterDescription*>& readHelicopters()
    {
        return HelicopterDescription::ReadDescriptionsBelow(start);
    }
    MapDescription::Index& readMaps() { return MapDescription::ReadDescriptionsBelow(start); }
};

// ---- one helicopter file ------------------------------------------------

struct HeliCase {
    // A label for the trace only; it tells which case failed and takes no part in the check.
    const char* what;
    std::string xml;
    const char* message;
};

// Each file goes through two routes, the constructor alone and then the index, and must give the
// same message with a different context.
TEST_F(Packages, EveryBrokenHelicopterFileNamesItsFault)
{
    const std::string rotors = "<mainRotor />\n<heckRotor />\n";
    const std::string physics = "<physics />\n";
    const std::string mesh = "<mesh src=\"m.vtlm\" />\n";
    // Apart from the one under test, the required parts are present, so the message can only come
    // from that part. "version before rotors" is the exception: it has a wrong version and no
    // parts at all, and must still report the version, which fixes the order of the checks.
    const std::vector<HeliCase> cases = {
        {"map root", mapXml("<id>x</id>\n"), "Not a helicopter description file"},
        {"version 3", heliXml(goodParts + "<id>x</id>\n", "3"), "Wrong version, should be 2"},
        {"no version", "<?xml version=\"1.0\"?>\n<helicopter>\n" + goodParts + "<id>x</id>\n</helicopter>\n",
         "Wrong version, should be 2"},
        {"version before rotors", heliXml("", "1"), "Wrong version, should be 2"},
        {"no main rotor", heliXml("<heckRotor />\n" + physics + mesh + "<id>x</id>\n"),
         "Has to have exactly one mainRotor element"},
        {"two main rotors", heliXml("<mainRotor />\n" + rotors + physics + mesh + "<id>x</id>\n"),
         "Has to have exactly one mainRotor element"},
        {"no tail rotor", heliXml("<mainRotor />\n" + physics + mesh + "<id>x</id>\n"),
         "Has to have exactly one heckRotor element"},
        {"two tail rotors", heliXml(rotors + "<heckRotor />\n" + physics + mesh + "<id>x</id>\n"),
         "Has to have exactly one heckRotor element"},
        {"no physics", heliXml(rotors + mesh + "<id>x</id>\n"), "Has to have exactly one physics element"},
        {"two physics", heliXml(rotors + physics + physics + mesh + "<id>x</id>\n"),
         "Has to have exactly one physics element"},
        {"no mesh", heliXml(rotors + physics + "<id>x</id>\n"), "Has to have exactly one mesh element"},
        {"two good meshes", heliXml(rotors + physics + mesh + mesh + "<id>x</id>\n"),
         "Has to have exactly one mesh element"},
        {"mesh without src", heliXml(rotors + physics + "<mesh />\n<id>x</id>\n"), "No filename for mesh given"},
        {"mesh with empty src", heliXml(rotors + physics + "<mesh src=\"\" />\n<id>x</id>\n"),
         "No filename for mesh given"},
        {"no id", heliXml(rotors + physics + mesh), "Has to have exactly one id element"},
        {"two ids", heliXml(rotors + physics + mesh + "<id>a</id>\n<id>b</id>\n"),
         "Has to have exactly one id element"},
        {"empty id", heliXml(rotors + physics + mesh + "<id></id>\n"), "No GUID given"},
        {"id as empty element", heliXml(rotors + physics + mesh + "<id />\n"), "No GUID given"},
    };
    for (const HeliCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The same name is written over in each round. It lies outside helicopters/, so the
        // listing further down does not see it.
        std::string file = root.write("h.xml", c.xml);
        OS::Path path(file.c_str());
        // The file's own context line is withdrawn before it is read.
        EXPECT_TRUE(std::regex_match(errorOf([&] { HelicopterDescription d(&path); }),
                                     std::regex(errorPattern(heliSource, {}, c.message))))
            << errorOf([&] { HelicopterDescription d(&path); });
        // In the index the listing's context line stands above it.
        root.write("helicopters/pkg/data.xml", c.xml);
        // The single package pkg is overwritten in each round, so the listing meets just this one
        // broken file. A failed round must not leave the index counted as read, or the next case
        // would not be reported.
        EXPECT_TRUE(std::regex_match(errorOf([&] { readHelicopters(); }),
                                     std::regex(errorPattern(heliSource, {heliListContext}, c.message))))
            << errorOf([&] { readHelicopters(); });
    }
}

TEST_F(Packages, HelicopterFileReadsEveryField)
{
    std::string file = root.write("helicopters/a/data.xml", goodHeli("scout", "Little Scout"));
    OS::Path path(file.c_str());
    HelicopterDescription d(&path);
    EXPECT_EQ(d.id, "scout");
    EXPECT_EQ(d.name, L"Little Scout");
    EXPECT_FLOAT_EQ(d.mass, 1000);
    EXPECT_FLOAT_EQ(d.maxLift, 19620);
    EXPECT_FLOAT_EQ(d.handlingForce, 0.3f);
    EXPECT_FLOAT_EQ(d.heckRotorForce, 4000);
    EXPECT_FLOAT_EQ(d.mainRotorOffset.y, 2);
    EXPECT_FLOAT_EQ(d.mainRotorOffset.z, 0.5f);
    EXPECT_FLOAT_EQ(d.heckRotorOffset.x, -6);
    EXPECT_FLOAT_EQ(d.heckRotorOffset.z, 0.25f);
    ASSERT_NE(d.mesh, nullptr);
    // The src is resolved against the directory of the description file: "model.vtlm" in
    // helicopters/a/data.xml becomes helicopters/a/model.vtlm below the root. No such mesh is
    // written here, so reading a description must not need it to exist.
    EXPECT_EQ(std::string(d.mesh->CString()), root.path() + "/helicopters/a/model.vtlm");
}

// The rotor and physics elements are required, but their attributes are not: a missing one reads
// as zero. A repeated name is accepted and the first wins, unlike a repeated id, which is an
// error.
TEST_F(Packages, HelicopterDefaultsAndFirstName)
{
    std::string file = root.write("h.xml", heliXml("<mainRotor />\n<heckRotor />\n<physics />\n<mesh src=\"m.vtlm\" />\n"
                                                   "<id>x</id>\n<name>First</name>\n<name>Second</name>\n"));
    OS::Path path(file.c_str());
    HelicopterDescription d(&path);
    EXPECT_EQ(d.name, L"First");
    EXPECT_EQ(d.mass, 0);
    EXPECT_EQ(d.maxLift, 0);
    EXPECT_EQ(d.handlingForce, 0);
    EXPECT_EQ(d.heckRotorForce, 0);
    EXPECT_EQ(d.mainRotorOffset.x, 0);
    EXPECT_EQ(d.mainRotorOffset.y, 0);
    EXPECT_EQ(d.heckRotorOffset.x, 0);

    std::string unnamed = root.write("u.xml", goodHeli("u"));
    OS::Path unnamedPath(unnamed.c_str());
    // The temporary description lives until the end of the full expression, so its name is still
    // valid while it is compared.
    EXPECT_EQ(HelicopterDescription(&unnamedPath).name, L"");
}

// The file lacks the XML declaration, so it fails in the parser before any helicopter check runs.
// Here the line naming the file is still in place, below the listing's line, whereas errors about
// the content come without it.
TEST_F(Packages, ParseErrorsOfAPackageCarryTheFileContext)
{
    std::string file = root.write("helicopters/bad/data.xml", "<helicopter version=\"2\" />\n");
    std::string message = errorOf([&] { readHelicopters(); });
    EXPECT_TRUE(std::regex_match(message, std::regex(errorPattern("src/xml/Document.cpp",
                                                                  {heliListContext, "Parsing file " + file},
                                                                  "File doesn't have an XML declaration at the beginning"))))
        << message;
}

// ---- identifiers ----------------------------------------------------------

struct IdCase {
    // The id as written in the file; the member after it is what the description must make of it.
    std::string text;
    std::string id;
};

// Letters, digits, "_", "-" and "." pass through, and every other code point in these cases
// becomes one "_". A run is not collapsed: in "My Heli #2" the space and the "#" give two, so the
// id is "My_Heli__2". Slashes go while dots stay, so "../../etc/passwd" becomes
// ".._.._etc_passwd", a single path component.
TEST_F(Packages, IdsKeepOnlyTheSafeCharacters)
{
    // The literal "\xE2\x82\xAC" "5" is split on purpose: a hex escape takes in as many hex digits
    // as follow, so joined up the 5 would become part of the last escape.
    const std::vector<IdCase> cases = {
        {"My Heli #2", "My_Heli__2"},
        {"alpine valley", "alpine_valley"},
        {"A-z_0.9", "A-z_0.9"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"H\xC3\xA9lico", "H_lico"},               // one code point, one "_"
        {"\xE2\x82\xAC" "5", "_5"},                // three bytes, one code point
        {"a/b\\c:d", "a_b_c_d"},
        {"tab\there", "tab_here"},
    };
    for (const IdCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string h = root.write("h.xml", goodHeli(c.text));
        OS::Path hp(h.c_str());
        EXPECT_EQ(HelicopterDescription(&hp).id, c.id);
        std::string m = root.write("m.xml", goodMap(c.text));
        // The map constructor is given a path from the heap, while the helicopter one gets the
        // address of a local. Nothing here deletes it once construction has succeeded; only a
        // throwing constructor leaves that to the caller, as in EveryBrokenMapFileNamesItsFault.
        OS::Path* mp = new OS::Path(m.c_str());
        MapDescription md(mp);
        EXPECT_EQ(md.id, c.id);
    }
}

// ---- the helicopter index -------------------------------------------------

TEST_F(Packages, HelicopterIndexIsOrderedByteWiseAndSkipsOtherEntries)
{
    root.write("helicopters/one/data.xml", goodHeli("a"));
    root.write("helicopters/two/data.xml", goodHeli("B"));
    root.write("helicopters/three/data.xml", goodHeli("_c"));
    root.write("helicopters/common/missile.vtlm", "OVRR");  // no data.xml: skipped
    root.write("helicopters/readme.txt", "not a package");
    auto& all = readHelicopters();
    std::vector<std::string> ids;
    for (auto& [id, d] : all) {
        EXPECT_EQ(id, d->id);
        ids.push_back(id);
    }
    // Byte order puts "B" (0x42) before "_c" (0x5F) before "a" (0x61). An order that ignored case,
    // or the order of the directory names, would differ.
    EXPECT_EQ(ids, (std::vector<std::string>{"B", "_c", "a"}));
    // operator[] on a map inserts a null entry for an unknown key, so it is used only with an id
    // already known to be there. The lookups that must fail go through GetDescription.
    EXPECT_EQ(HelicopterDescription::GetDescription("B"), all["B"]);
    EXPECT_EQ(HelicopterDescription::GetDescription("b"), nullptr);
    EXPECT_EQ(HelicopterDescription::GetDescription("missing"), nullptr);
    // Later calls hand out the same index.
    EXPECT_EQ(&HelicopterDescription::GetAllDescriptions(), &all);
}

// The directory names are chosen so that a_first sorts before b_second, which makes "later" mean
// later by name.
TEST_F(Packages, LaterPackageWithTheSameIdReplacesTheEarlier)
{
    root.write("helicopters/a_first/data.xml", goodHeli("same", "First"));
    root.write("helicopters/b_second/data.xml", goodHeli("same", "Second"));
    auto& all = readHelicopters();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all["same"]->name, L"Second");
    // The mesh path shows that the whole description was replaced, not just its name.
    EXPECT_EQ(std::string(all["same"]->mesh->CString()), root.path() + "/helicopters/b_second/model.vtlm");
}

// The order of the two halves matters: the fresh root has no helicopters entry, and only because
// of that can a plain file of this name be written afterwards.
TEST_F(Packages, HelicopterDirectoryMustExistAndBeADirectory)
{
    EXPECT_TRUE(std::regex_match(errorOf([&] { readHelicopters(); }),
                                 std::regex(errorPattern(heliSource, {heliListContext}, "Helicopter path does not exist"))));
    root.write("helicopters", "a file");
    EXPECT_TRUE(std::regex_match(errorOf([&] { readHelicopters(); }),
                                 std::regex(errorPattern(heliSource, {heliListContext},
                                                         "Helicopter path does not name a directory"))));
}

// Package a is good and b has none of its required parts. One broken package must fail the listing
// as a whole, so that a half-filled index is not taken for a finished one.
TEST_F(Packages, FailedHelicopterListingIsReadAgainOnTheNextCall)
{
    root.write("helicopters/a/data.xml", goodHeli("good"));
    root.write("helicopters/b/data.xml", heliXml("<id>x</id>\n"));
    EXPECT_NE(errorOf([&] { readHelicopters(); }), "<no exception>");
    // Still unread: the next call tries again and fails again.
    EXPECT_NE(errorOf([] { HelicopterDescription::GetAllDescriptions(); }), "<no exception>");
    // Mending the file on disk is enough. GetAllDescriptions gets no path, so it has to look again
    // in the directory given to the earlier, failed read.
    root.write("helicopters/b/data.xml", goodHeli("mended"));
    auto& all = HelicopterDescription::GetAllDescriptions();
    EXPECT_EQ(all.size(), 2u);
    EXPECT_NE(HelicopterDescription::GetDescription("mended"), nullptr);
    EXPECT_NE(HelicopterDescription::GetDescription("good"), nullptr);
}

// ---- maps ---------------------------------------------------------------

struct MapCase {
    const char* what;
    std::string xml;
    const char* message;
};

// As for helicopters, each file is tried alone and then through the index. Only the first
// description element counts: an id in a second one, or directly under the root, gives the same
// message as no id at all.
TEST_F(Packages, EveryBrokenMapFileNamesItsFault)
{
    const std::vector<MapCase> cases = {
        {"helicopter root", mapXml("<description>\n<id>x</id>\n</description>\n", "3", "helicopter"),
         "Not a map description file"},
        {"version 2", mapXml("<description>\n<id>x</id>\n</description>\n", "2"), "Wrong version, should be 3"},
        {"no version", "<?xml version=\"1.0\"?>\n<map>\n<description>\n<id>x</id>\n</description>\n</map>\n",
         "Wrong version, should be 3"},
        {"no description", mapXml(""), "Has to have exactly one id element"},
        {"id and name under the root", mapXml("<id>x</id>\n<name>X</name>\n"), "Has to have exactly one id element"},
        {"two ids", mapXml("<description>\n<id>x</id>\n<id>y</id>\n</description>\n"),
         "Has to have exactly one id element"},
        {"id only in a second description", mapXml("<description />\n<description>\n<id>x</id>\n</description>\n"),
         "Has to have exactly one id element"},
        {"empty id", mapXml("<description>\n<id></id>\n</description>\n"), "No GUID given"},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = root.write("m.xml", c.xml);
        EXPECT_TRUE(std::regex_match(errorOf([&] {
                                         OS::Path* p = new OS::Path(file.c_str());
                                         // When the constructor throws, the path still belongs to
                                         // the caller, so it is deleted here. The exception is
                                         // then thrown on unchanged for errorOf to turn into text.
                                         try {
                                             MapDescription d(p);
                                         } catch (...) {
                                             delete p;
                                             throw;
                                         }
                                     }),
                                     std::regex(errorPattern(mapSource, {}, c.message))));
        root.write("maps/pkg/data.xml", c.xml);
        // Read once and kept, so that the text printed on a failure is the very one that was
        // matched.
        std::string listed = errorOf([&] { readMaps(); });
        EXPECT_TRUE(std::regex_match(listed, std::regex(errorPattern(mapSource, {mapListContext}, c.message))))
            << listed;
    }
}

// Only directories holding a data.xml become entries, so four entries under maps/ give two maps.
// The id is reduced to its permitted characters, while the name keeps its space.
TEST_F(Packages, MapIndexKeepsFileIdAndName)
{
    std::string alpine = root.write("maps/alpine/data.xml", goodMap("alpine valley", "Alpine Valley"));
    root.write("maps/desert/data.xml", goodMap("Desert"));
    root.write("maps/empty/readme.txt", "no map here");
    root.write("maps/loose.xml", "not a package");
    auto& all = readMaps();
    ASSERT_EQ(all.size(), 2u);
    MapDescription* a = MapDescription::GetDescription("alpine_valley");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->id, "alpine_valley");
    EXPECT_EQ(a->name, L"Alpine Valley");
    // The description keeps the path of its own data.xml, not that of the package directory.
    EXPECT_EQ(std::string(a->file->CString()), alpine);
    ASSERT_NE(MapDescription::GetDescription("Desert"), nullptr);
    EXPECT_EQ(MapDescription::GetDescription("Desert")->name, L"");
    // Ids compare byte for byte.
    EXPECT_EQ(MapDescription::GetDescription("desert"), nullptr);
    // A lookup does not convert its argument: the spelling in the file, with a space, finds
    // nothing, and only the converted id does.
    EXPECT_EQ(MapDescription::GetDescription("alpine valley"), nullptr);
    EXPECT_EQ(&MapDescription::GetAllDescriptions(), &all);
}

TEST_F(Packages, LaterMapWithTheSameIdReplacesTheEarlier)
{
    root.write("maps/a/data.xml", goodMap("same", "First"));
    std::string second = root.write("maps/b/data.xml", goodMap("same", "Second"));
    auto& all = readMaps();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all["same"]->name, L"Second");
    // The file has to follow the replacement too, or the second map's name would stand beside the
    // first map's path.
    EXPECT_EQ(std::string(all["same"]->file->CString()), second);
}

// The missing directory has to be tried first, since the file written next takes its name.
TEST_F(Packages, MapDirectoryMustExistAndBeADirectory)
{
    EXPECT_TRUE(std::regex_match(errorOf([&] { readMaps(); }),
                                 std::regex(errorPattern(mapSource, {mapListContext}, "Map path does not exist"))));
    root.write("maps", "a file");
    EXPECT_TRUE(std::regex_match(errorOf([&] { readMaps(); }),
                                 std::regex(errorPattern(mapSource, {mapListContext}, "Map path does not name a directory"))));
}

TEST_F(Packages, FailedMapListingIsReadAgainOnTheNextCall)
{
    root.write("maps/a/data.xml", goodMap("good"));
    // Both the version and the id are wrong here, but only the fact that reading fails matters to
    // this test.
    root.write("maps/b/data.xml", mapXml("", "9"));
    EXPECT_NE(errorOf([&] { readMaps(); }), "<no exception>");
    EXPECT_NE(errorOf([] { MapDescription::GetAllDescriptions(); }), "<no exception>");
    root.write("maps/b/data.xml", goodMap("mended"));
    // Both packages must be present after the retry, the good one read before the failure as well
    // as the mended one.
    EXPECT_EQ(MapDescription::GetAllDescriptions().size(), 2u);
    EXPECT_NE(MapDescription::GetDescription("mended"), nullptr);
}

} // namespace
