// The installed content, read back through the game's own readers: every
// package, model, picture and text table that the build put into the
// resources directory.
#include "world/HelicopterDescription.h"
#include "world/MapDescription.h"

#include "core/Error.h"
#include "os/Localisator.h"
#include "os/Path.h"
#include "os/Text.h"
#include "res/Image.h"
#include "res/VTLMFile.h"
#include "res/VTLMXMLFile.h"
#include "xml/Document.h"
#include "support/Environment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Game::HelicopterDescription;
using Game::MapDescription;

// The fixture's start member is built from this before SetUp runs, so an unset variable has to
// give an empty string and not a null pointer. SetUp then turns the empty string into a failure.
std::string resources()
{
    const char* r = std::getenv("VORTELIA_RESOURCES");
    return r ? r : "";
}

std::string narrow(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w)
        s.push_back(c < 128 ? char(c) : '?');
    return s;
}

class Installed : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
        // directory being there.
        ASSERT_FALSE(resources().empty()) << "VORTELIA_RESOURCES is not set";
        ASSERT_TRUE(fs::is_directory(resources()));
    }
    OS::Path start{resources().c_str()};
};

// The physics world's box: x and z within 1500 of the origin, y from -50.
bool insideWorld(float x, float y, float z)
{
    // The bounds themselves count as outside, and so does a NaN, since comparisons with it are
    // false.
    return std::fabs(x) < 1500 && std::fabs(z) < 1500 && y > -50 && y < 1500;
}

TEST_F(Installed, EveryPictureLoads)
{
    // Counted so that an empty or wrongly placed directory, where the loop finds nothing to check,
    // still fails.
    unsigned count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(resources())) {
        if (entry.path().extension() != ".png")
            continue;
        SCOPED_TRACE(entry.path().string());
        Res::Image image(entry.path().c_str());
        EXPECT_GT(image.width, 0u);
        EXPECT_GT(image.height, 0u);
        ++count;
    }
    EXPECT_GE(count, 40u);
}

// ---- helicopters ------------------------------------------------------

// A loaded model: the path object must outlive the model.
struct Model {
    // Members are built in declaration order and destroyed in reverse. path must therefore stay
    // above file: the constructor hands path.get() to the model, which is destroyed first.
    std::unique_ptr<OS::Path> path;
    std::unique_ptr<Res::VTLMFile> file;
    explicit Model(const std::string& p) : path(new OS::Path(p.c_str())), file(new Res::VTLMFile(path.get())) {}
};

// Triangles face the way their normals point (so culling keeps the side
// that is lit), and each mesh's normals point away from its middle.
void expectFacesOutwards(const Res::VTLMFile& model)
{
    // Two separate checks run per mesh: the normals as a whole against the mesh's middle, then
    // each triangle's winding against the normals of its own corners. The first would catch a mesh
    // turned inside out consistently, which the second can't see.
    for (const Res::VTLMMesh* mesh : model.meshes) {
        const std::vector<float>& p = mesh->positions;
        const std::vector<float>& n = mesh->normals;
        double cx = 0, cy = 0, cz = 0;
        for (unsigned v = 0; v < mesh->vertexCount; ++v)
            cx += p[3 * v], cy += p[3 * v + 1], cz += p[3 * v + 2];
        // The middle is the mean of the vertices, not of the surface. max keeps an empty mesh from
        // dividing by zero; its sum below stays 0 and fails the check.
        cx /= std::max(1u, mesh->vertexCount), cy /= std::max(1u, mesh->vertexCount), cz /= std::max(1u, mesh->vertexCount);
        // Adds up normal times offset from the middle. A vertex 2 units out along x adds 2 with
        // normal (1, 0, 0) and takes 2 away with (-1, 0, 0). As only the total counts, a hollow in
        // the shape may have some normals pointing inwards.
        double outwards = 0;
        for (unsigned v = 0; v < mesh->vertexCount; ++v)
            outwards += n[3 * v] * (p[3 * v] - cx) + n[3 * v + 1] * (p[3 * v + 1] - cy) + n[3 * v + 2] * (p[3 * v + 2] - cz);
        EXPECT_GT(outwards, 0);
        unsigned wrong = 0, total = 0;
        for (const auto& g : mesh->groups)
            for (unsigned i = 0; i + 2 < g.indexCount; i += 3) {
                // Three consecutive indices make one triangle, and their order decides which side
                // is its front.
                unsigned a = g.indices[i], b = g.indices[i + 1], c = g.indices[i + 2];
                float e1[3], e2[3], sum[3];
                for (int k = 0; k < 3; ++k) {
                    e1[k] = p[3 * b + k] - p[3 * a + k];
                    e2[k] = p[3 * c + k] - p[3 * a + k];
                    sum[k] = n[3 * a + k] + n[3 * b + k] + n[3 * c + k];
                }
                // The cross product of the two edges. For corners (0, 0, 0), (1, 0, 0) and (0, 1,
                // 0) it is (0, 0, 1), so a triangle wound counter-clockwise faces the viewer.
                float face[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
                // The three normals are summed and not averaged, because just the sign matters. A
                // triangle without area has a zero face vector and counts as wrong too.
                if (face[0] * sum[0] + face[1] * sum[1] + face[2] * sum[2] <= 0)
                    ++wrong;
                ++total;
            }
        EXPECT_GT(total, 0u);
        EXPECT_EQ(wrong, 0u);
    }
}

// Also runs the winding check, so a test that calls this covers both for its model.
void expectTexturesLoad(const Res::VTLMFile& model)
{
    expectFacesOutwards(model);
    for (const Res::VTLMMesh* mesh : model.meshes)
        for (const Res::VTLMMesh::Group& g : mesh->groups) {
            // Guards the dereferences below. ASSERT returns from this helper alone, so the calling
            // test goes on with its remaining checks.
            ASSERT_NE(g.texture, nullptr);
            SCOPED_TRACE(g.texture->CString());
            EXPECT_TRUE(g.texture->Exists());
            EXPECT_NO_THROW(Res::Image(g.texture->CString()));
            EXPECT_GT(g.indexCount, 0u);
        }
}

TEST_F(Installed, ThreeDifferentHelicoptersThatHoverAtHalfLift)
{
    auto& all = HelicopterDescription::ReadDescriptionsBelow(start);
    ASSERT_GE(all.size(), 3u);
    // A set drops equal values. Comparing its size with the number of helicopters at the end shows
    // that no two share a mass or a handling force.
    std::set<float> masses, handling;
    for (auto& [id, d] : all) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(d->name.empty());
        // The lift ratio below divides by this. A mass of 1000 weighs 9810, so its maxLift has to
        // lie within about 19130 and 20110, which is 1.95 to 2.05 times the weight.
        EXPECT_GT(d->mass, 0);
        // Half thrust balances gravity.
        EXPECT_NEAR(d->maxLift / (9.81f * d->mass), 2.0f, 0.05f);
        EXPECT_GT(d->handlingForce, 0);
        EXPECT_GT(d->heckRotorForce, 0);
        // The tail rotor sits behind the main rotor, the main rotor above.
        EXPECT_LT(d->heckRotorOffset.x, -2);
        EXPECT_GT(d->mainRotorOffset.y, 0);
        // No lift torque about the centre.
        EXPECT_EQ(d->mainRotorOffset.x, 0);
        EXPECT_EQ(d->mainRotorOffset.z, 0);
        masses.insert(d->mass);
        handling.insert(d->handlingForce);
    }
    EXPECT_NE(HelicopterDescription::GetDescription(Game::DefaultHelicopterId), nullptr);
    EXPECT_EQ(masses.size(), all.size());
    EXPECT_EQ(handling.size(), all.size());
}

TEST_F(Installed, HelicopterModelsHaveRotorsCanopyAndConvexParts)
{
    for (auto& [id, d] : HelicopterDescription::ReadDescriptionsBelow(start)) {
        SCOPED_TRACE(id);
        std::string meshPath = d->mesh->CString();
        EXPECT_EQ(fs::path(meshPath).extension(), ".vtlm");
        Model m(meshPath);
        const Res::VTLMFile& model = *m.file;
        ASSERT_GE(model.meshes.size(), 4u);
        EXPECT_EQ(model.meshes[0]->parent, nullptr);
        unsigned transparent = 0;
        const Res::VTLMMesh* mainRotor = nullptr;
        const Res::VTLMMesh* tailRotor = nullptr;
        for (const Res::VTLMMesh* mesh : model.meshes) {
            if (mesh->alpha)
                ++transparent;
            // Behaviour 1 with a positive speed marks a rotor here, and the axis tells the two
            // apart: y for the main rotor, z for the tail rotor. The component is compared
            // exactly, so an axis such as 0.999 isn't recognised. With several matches the last
            // one wins.
            if (mesh->behaviour == 1 && mesh->speed > 0 && mesh->axis.y == 1)
                mainRotor = mesh;
            if (mesh->behaviour == 1 && mesh->speed > 0 && mesh->axis.z == 1)
                tailRotor = mesh;
        }
        EXPECT_GE(transparent, 1u);
        // Fatal, because both pointers are dereferenced from here on.
        ASSERT_NE(mainRotor, nullptr);
        ASSERT_NE(tailRotor, nullptr);
        // Hanging directly from the first mesh, which has no parent, a rotor has no further joint
        // between it and the root whose offset the position checks below would miss.
        EXPECT_EQ(mainRotor->parent, model.meshes[0]);
        EXPECT_EQ(tailRotor->parent, model.meshes[0]);
        // The description's force points are where the rotors are drawn.
        EXPECT_NEAR(mainRotor->matrix(3, 1), d->mainRotorOffset.y, 0.01f);
        // Row 3 of the matrix holds the translation, with x in column 0 and y in column 1.
        EXPECT_NEAR(tailRotor->matrix(3, 0), d->heckRotorOffset.x, 0.01f);
        EXPECT_NEAR(tailRotor->matrix(3, 1), d->heckRotorOffset.y, 0.01f);
        ASSERT_GE(model.collisions.size(), 1u);
        for (const auto& c : model.collisions) {
            // Fewer than 4 points can't enclose a volume.
            EXPECT_GE(c.pointCount, 4u);
            EXPECT_EQ(c.points.size(), 3u * c.pointCount);
        }
        expectTexturesLoad(model);

        // The description it was compiled from reads to the same tree.
        std::string prep = meshPath.substr(0, meshPath.size() - 5) + ".vtlmprep";
        // The last 5 characters, ".vtlm", were swapped for ".vtlmprep", so the source is expected
        // beside the compiled model.
        OS::Path prepPath(prep.c_str());
        Res::VTLMXMLFile source(&prepPath);
        EXPECT_EQ(source.meshes.size(), model.meshes.size());
        EXPECT_EQ(source.collisions.size(), model.collisions.size());
        // Bounded by both lists, so a difference in count, reported above, doesn't lead to reading
        // past the shorter one.
        for (size_t i = 0; i < source.meshes.size() && i < model.meshes.size(); ++i)
            EXPECT_EQ(source.meshes[i]->vertexCount, model.meshes[i]->vertexCount);
    }
}

TEST_F(Installed, CanopyGlassIsSeeThroughYetPassesTheAlphaTest)
{
    for (auto& [id, d] : HelicopterDescription::ReadDescriptionsBelow(start)) {
        SCOPED_TRACE(id);
        Model m(d->mesh->CString());
        for (const Res::VTLMMesh* mesh : m.file->meshes) {
            if (!mesh->alpha)
                continue;
            for (const auto& g : mesh->groups) {
                Res::Image glass(g.texture->CString());
                for (unsigned i = 0; i < glass.width * glass.height; ++i) {
                    // The fourth byte of a texel is its alpha.
                    unsigned char a = glass.data[4 * i + 3];
                    // Alpha has to lie between 129 and 229. The fatal form stops at the first bad
                    // texel; otherwise one wrong picture would report a failure for each of its
                    // texels.
                    ASSERT_GT(a, 128);
                    ASSERT_LT(a, 230);
                }
            }
        }
    }
}

TEST_F(Installed, SharedPackageHoldsTheMissileAndNoDescription)
{
    fs::path shared = fs::path(resources()) / "helicopters" / Game::SharedHelicopterPackage;
    ASSERT_TRUE(fs::is_directory(shared));
    EXPECT_FALSE(fs::exists(shared / "data.xml"));
    Model m((shared / "missile.vtlm").string());
    ASSERT_GE(m.file->meshes.size(), 1u);
    // The limits start crossed over, so the first vertex sets both. Positions are taken as stored,
    // without any mesh's matrix.
    float minX = 1e9f, maxX = -1e9f;
    for (const Res::VTLMMesh* mesh : m.file->meshes)
        for (unsigned v = 0; v < mesh->vertexCount; ++v) {
            float x = mesh->positions[3 * v], y = mesh->positions[3 * v + 1], z = mesh->positions[3 * v + 2];
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            // Within the reach of its collision cylinder and fins.
            EXPECT_LT(std::hypot(y, z), 0.25f);
        }
    // Along x, as long as the collision cylinder (1.556) and centred on it.
    EXPECT_NEAR(maxX - minX, 1.556f, 0.01f);
    // Ends at -0.778 and 0.778 add up to 0; a missile shifted by 0.01 along x would add up to 0.02
    // and fail.
    EXPECT_NEAR(maxX + minX, 0.0f, 0.01f);
    expectTexturesLoad(*m.file);
}

// ---- maps -------------------------------------------------------------

struct Terrain {
    std::unique_ptr<Res::Image> height;
    unsigned n = 0;
    // A sample's world x is its column times sx minus ox, z likewise, and its height is red times
    // sy / 255 plus oy. The offsets are kept in world units, already multiplied by the scale.
    float sx = 1, sy = 1, sz = 1, ox = 0, oy = 0, oz = 0;

    float at(float x, float z) const
    {
        // Picks the nearest sample without interpolating. With sx 10 and ox 640, x = 13 gives 65.3
        // and so column 65.
        long i = std::lround((x + ox) / sx), j = std::lround((z + oz) / sz);
        // A point beyond the low edge is reported here, and the clamp below then keeps the
        // negative index from wrapping to a huge unsigned one.
        EXPECT_GE(i, 0);
        EXPECT_GE(j, 0);
        unsigned char r, g, b, a;
        height->GetPixel(unsigned(std::max(0L, i)), unsigned(std::max(0L, j)), r, b, g, a);
        // Red alone carries the height: 51 with sy 100 and oy -10 gives 20 - 10 = 10.
        return r * sy / 255 + oy;
    }
};

// Names in a map file are relative to that file. The path that comes back is a new object, owned
// by the caller through the unique_ptr.
std::unique_ptr<OS::Path> resolve(const OS::Path& mapFile, const std::wstring& name)
{
    return std::unique_ptr<OS::Path>(mapFile.RelativePath(name.c_str()));
}

// Since it returns a value, the fatal ASSERT forms can't be used in here: failures are recorded
// and reading goes on. The result lets the caller look up ground heights.
Terrain readLandscape(const OS::Path& mapFile, XML::Element* landscape)
{
    Terrain t;
    // Enum gives the position of the attribute's value in the list that nullptr ends, so 0 means
    // "repeat" and 1 "mirror"; a negative result means no match.
    EXPECT_GE(landscape->Attribs().Enum(L"repeatMode", L"repeat", L"mirror", nullptr), 0);
    XML::Element* images = landscape->Children(L"images").Get(0);
    auto heightPath = resolve(mapFile, (*images)[L"height"]);
    auto terrainPath = resolve(mapFile, (*images)[L"terrain"]);
    t.height.reset(new Res::Image(heightPath->CString()));
    Res::Image terrain(terrainPath->CString());
    t.n = t.height->width;
    // Mirrored tiles are left out: each meets its own reflection, so the edges agree by
    // construction. The index arithmetic below takes n for both sides, hence the test for a square
    // picture.
    if (landscape->Attribs().Enum(L"repeatMode", L"repeat", nullptr) == 0 && t.height->height == t.n) {
        // A tile that repeats plainly meets its neighbours: its last row
        // and column lie where the next tile's first ones do.
        const unsigned char* d = t.height->data;
        unsigned n = t.n, seams = 0;
        // Compares red in the first and last row at column k, and in the first and last column at
        // row k. With n = 3 and k = 1 those are texels 1 and 7, then 3 and 5. A k where both pairs
        // differ counts once.
        for (unsigned k = 0; k < n; ++k)
            seams += d[4 * k] != d[4 * ((n - 1) * n + k)] || d[4 * (k * n)] != d[4 * (k * n + n - 1)];
        EXPECT_EQ(seams, 0u);
    }
    // One more than a power of two, because n samples in a row bound n - 1 cells: 128 or 256 of
    // them.
    EXPECT_TRUE(t.n == 129 || t.n == 257) << t.n;
    EXPECT_EQ(t.height->height, t.n);
    EXPECT_EQ(terrain.width, t.n);
    EXPECT_EQ(terrain.height, t.n);
    const XML::AttributeArray& scale = landscape->Children(L"scale").Get(0)->Attribs();
    const XML::AttributeArray& origin = landscape->Children(L"origin").Get(0)->Attribs();
    t.sx = scale.Float(L"x", 1), t.sy = scale.Float(L"y", 1), t.sz = scale.Float(L"z", 1);
    // The origin's x and z are fractions of the tile's length. For 129 samples 10 apart, 0.5 gives
    // 128 * 10 * 0.5 = 640, which puts the tile's middle at x = 0. The y origin is a fraction of
    // the height range instead.
    t.ox = (t.n - 1) * t.sx * origin.Float(L"x", 0);
    t.oy = origin.Float(L"y", 0) * t.sy;
    t.oz = (t.n - 1) * t.sz * origin.Float(L"z", 0);
    // The whole tile and every height lie inside the physics world.
    EXPECT_TRUE(insideWorld(-t.ox, t.oy, -t.oz));
    // Red 0 lies at oy and red 255 at sy + oy, so with positive scales these two opposite corners
    // enclose the whole tile, and checking them is enough.
    EXPECT_TRUE(insideWorld((t.n - 1) * t.sx - t.ox, t.sy + t.oy, (t.n - 1) * t.sz - t.oz));
    // Base and layer textures load; every layer is picked somewhere.
    auto base = resolve(mapFile, landscape->Children(L"texture").Get(0)->Attribs()[L"src"]);
    EXPECT_NO_THROW(Res::Image(base->CString()));
    XML::ElementArray& layers = landscape->Children(L"layer");
    EXPECT_GE(layers.count(), 2u);
    for (unsigned k = 0; k < layers.count(); ++k) {
        XML::Element* layer = layers.Get(k);
        auto tex = resolve(mapFile, layer->Children(L"texture").Get(0)->Attribs()[L"src"]);
        SCOPED_TRACE(tex->CString());
        EXPECT_NO_THROW(Res::Image(tex->CString()));
        const XML::AttributeArray& range = layer->Children(L"colorrange").Get(0)->Attribs();
        // A missing limit leaves that end of the range open, and a layer with neither would take
        // every texel.
        int lo = range.Int(L"min", 0), hi = range.Int(L"max", 255);
        // Counts the texels whose red value falls in the layer's range, both ends included. None
        // would mean a layer that is described but has no place on this map. The loop relies on
        // the terrain picture being n by n, as compared above.
        unsigned hits = 0;
        for (unsigned i = 0; i < t.n * t.n; ++i)
            if (terrain.data[4 * i] >= lo && terrain.data[4 * i] <= hi)
                ++hits;
        EXPECT_GT(hits, 0u);
    }
    return t;
}

void checkSkybox(const OS::Path& mapFile, XML::Element* skybox, float fogEnd)
{
    EXPECT_GE(skybox->Attribs().Enum(L"verticalOrientation", L"-x", L"-z", L"+x", L"+z", nullptr), 0);
    // A missing size reads as 0 and fails. A cube of size 400 has its corners at 200 * 1.732 =
    // 346; with the fog ending at 250 the far plane is at 433. The factor 1.732 stands on both
    // sides, so half the size can be compared with the fog end directly.
    float size = skybox->Attribs().Float(L"size", 0);
    EXPECT_GT(size, 10);
    // Its corners stay inside the far plane (the square root of 3 times
    // the fog end).
    EXPECT_LT(size * 0.5f, fogEnd);
    std::set<int> sides;
    XML::ElementArray& textures = skybox->Children(L"texture");
    for (unsigned k = 0; k < textures.count(); ++k) {
        XML::Element* t = textures.Get(k);
        // The list has no "-y": a sky box has no floor, which is why five sides are expected and
        // not six.
        int side = t->Attribs().Enum(L"side", L"+x", L"-x", L"+z", L"-z", L"+y", nullptr);
        EXPECT_GE(side, 0);
        // insert reports false in second when the side was there already, so a side given twice
        // fails.
        EXPECT_TRUE(sides.insert(side).second);
        auto path = resolve(mapFile, (*t)[L"src"]);
        Res::Image face(path->CString());
        EXPECT_EQ(face.width, face.height);
    }
    EXPECT_EQ(sides.size(), 5u);
}

TEST_F(Installed, MapsHaveTerrainSkyFogStartsAndObjects)
{
    auto& all = MapDescription::ReadDescriptionsBelow(start);
    ASSERT_GE(all.size(), 2u);
    EXPECT_NE(MapDescription::GetDescription(Game::DefaultMapId), nullptr);
    // Gathered over all maps: each kind of track has to be placed somewhere, but no single map
    // needs both.
    bool straight = false, circle = false;
    for (auto& [id, d] : all) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(d->name.empty());
        XML::Document doc(d->file->CString());
        XML::Element* root = doc.root;
        // Fatal, since the element is fetched right after this.
        ASSERT_EQ(root->Children(L"landscape").count(), 1u);
        ASSERT_EQ(root->Children(L"skybox").count(), 1u);
        Terrain terrain = readLandscape(*d->file, root->Children(L"landscape").Get(0));

        const XML::AttributeArray& fog = root->Children(L"fog").Get(0)->Attribs();
        // Asked for explicitly, because the default of 200 below would hide a missing attribute.
        ASSERT_TRUE(fog.hasAttrib(L"end"));
        float fogBegin = fog.Float(L"begin", 100), fogEnd = fog.Float(L"end", 200);
        EXPECT_LT(fogBegin, fogEnd);
        checkSkybox(*d->file, root->Children(L"skybox").Get(0), fogEnd);

        // Start positions: at least four, a little above the ground, apart.
        XML::ElementArray& starts = root->Children(L"starts").Get(0)->Children(L"pos");
        EXPECT_GE(starts.count(), 4u);
        std::vector<Math::Vector> placed;
        for (unsigned k = 0; k < starts.count(); ++k) {
            // A start without a position reads as the origin, and two such starts would lie 0
            // apart and fail the spacing check.
            Math::Vector p = starts.Get(k)->Attribs().Vector(L"position", Math::Vector(0, 0, 0, 1));
            EXPECT_TRUE(insideWorld(p.x, p.y, p.z));
            float ground = terrain.at(p.x, p.z);
            EXPECT_GT(p.y, ground + 1);
            EXPECT_LT(p.y, ground + 10);
            // Compares with the starts placed so far, so each pair is looked at once. Distance is
            // measured on the ground plane; a difference in height doesn't count as being apart.
            for (const Math::Vector& q : placed)
                EXPECT_GT(std::hypot(p.x - q.x, p.z - q.z), 15);
            placed.push_back(p);
        }

        // Placed objects stand on the ground and collide.
        std::map<std::wstring, std::pair<int, XML::Element*>> tracks;
        XML::ElementArray& trackData = root->Children(L"track_data");
        EXPECT_LE(trackData.count(), 1u);
        XML::ElementArray& described = trackData.Get(0)->Children(L"track_description");
        for (unsigned k = 0; k < described.count(); ++k) {
            XML::Element* t = described.Get(k);
            int type = t->Attribs().Enum(L"type", L"straight", L"circle", nullptr);
            EXPECT_GE(type, 0);
            // Keyed by the src text exactly as written, so a placed track has to spell its file
            // the same way as its description does.
            tracks[(*t)[L"src"]] = {type, t};
        }
        ASSERT_EQ(root->Children(L"positions").count(), 1u);
        XML::Element* positions = root->Children(L"positions").Get(0);
        // Both kinds go through the same placement and model checks. They differ in two places:
        // two "pos" objects are required, and a "track" needs a matching description.
        for (const wchar_t* kind : {L"pos", L"track"}) {
            XML::ElementArray& objects = positions->Children(kind);
            if (std::wstring(kind) == L"pos") {
                EXPECT_GE(objects.count(), 2u);
            }
            for (unsigned k = 0; k < objects.count(); ++k) {
                XML::Element* o = objects.Get(k);
                const std::wstring& src = (*o)[L"src"];
                SCOPED_TRACE(narrow(src));
                ASSERT_FALSE(src.empty());
                Math::Vector p = o->Attribs().Vector(L"position", Math::Vector(0, 0, 0, 1));
                EXPECT_TRUE(insideWorld(p.x, p.y, p.z));
                // The object's origin is measured against the nearest height sample, so on a slope
                // part of the 0.6 goes to the distance from that sample.
                EXPECT_NEAR(p.y, terrain.at(p.x, p.z), 0.6f);
                auto path = resolve(*d->file, src);
                Model m(path->CString());
                EXPECT_GT(m.file->treeIndexCount, 0u);
                // The collision indices come in threes, one triangle each.
                EXPECT_EQ(m.file->treeIndexCount % 3, 0u);
                expectTexturesLoad(*m.file);
                // The count is checked first because indexing the map with an unknown src would
                // add an empty entry. The conditional then chooses which flag to set: straight for
                // type 0, circle otherwise.
                if (std::wstring(kind) == L"track") {
                    ASSERT_EQ(tracks.count(src), 1u);
                    (tracks[src].first == 0 ? straight : circle) = true;
                }
            }
        }
    }
    EXPECT_TRUE(straight);
    EXPECT_TRUE(circle);
}

// The track models lie where their descriptions say the rails run.
TEST_F(Installed, TrackModelsFollowTheirDescriptions)
{
    // Counted so that maps without any track description don't pass by checking nothing.
    unsigned checked = 0;
    for (auto& [id, d] : MapDescription::ReadDescriptionsBelow(start)) {
        XML::Document doc(d->file->CString());
        XML::ElementArray& described = doc.root->Children(L"track_data").Get(0)->Children(L"track_description");
        for (unsigned k = 0; k < described.count(); ++k) {
            XML::Element* t = described.Get(k);
            SCOPED_TRACE(narrow((*t)[L"src"]));
            auto path = resolve(*d->file, (*t)[L"src"]);
            Model m(path->CString());
            const XML::AttributeArray& a = t->Attribs();
            int type = a.Enum(L"type", L"straight", L"circle", nullptr);
            for (const Res::VTLMMesh* mesh : m.file->meshes)
                for (unsigned v = 0; v < mesh->vertexCount; ++v) {
                    float x = mesh->positions[3 * v], z = mesh->positions[3 * v + 2];
                    if (type == 0) {
                        // A straight track is centred on its origin along x: a length of 40 allows
                        // x from -20.01 to 20.01. A missing length reads as 0 and fails.
                        EXPECT_LE(std::fabs(x), a.Float(L"length", 0) / 2 + 0.01f);
                        EXPECT_LT(std::fabs(z), 2);
                    } else {
                        // An arc is centred on the origin and runs from +x towards +z, with its
                        // angle in radians. At radius 50 the vertex x = 0, z = 50 gives 1.571, a
                        // quarter turn. atan2 turns negative past half a turn, so longer arcs
                        // would fail the lower bound.
                        float angle = std::atan2(z, x);
                        EXPECT_NEAR(std::hypot(x, z), a.Float(L"radius", 0), 2);
                        // Vertices may lie up to 2 to either side of the radius, matching the half
                        // width allowed for a straight track.
                        EXPECT_GE(angle, -0.05f);
                        EXPECT_LE(angle, a.Float(L"angle", 0) + 0.05f);
                    }
                }
            ++checked;
        }
    }
    EXPECT_GE(checked, 2u);
}

// Gives the highest y instead when the flag is set. Positions are taken as stored, without the
// meshes' matrices, and a model without vertices gives the starting value of plus or minus 1e9.
float lowest(const Res::VTLMFile& model, bool highest = false)
{
    float y = highest ? -1e9f : 1e9f;
    for (const Res::VTLMMesh* mesh : model.meshes)
        for (unsigned v = 0; v < mesh->vertexCount; ++v)
            y = highest ? std::max(y, mesh->positions[3 * v + 1]) : std::min(y, mesh->positions[3 * v + 1]);
    return y;
}

// The locomotive's wheels stand on the rails of the track models.
TEST_F(Installed, LocomotiveStandsOnTheRails)
{
    Model loco(resources() + "/emdf3a.vtlm");
    ASSERT_EQ(loco.file->collisions.size(), 1u);
    EXPECT_TRUE(loco.file->singleConvex);
    expectTexturesLoad(*loco.file);
    Model track(resources() + "/maps/greenvale/track_straight.vtlm");
    // The engine's lowest vertex has to meet the top of the rails, as both models are placed at
    // the same origin height.
    EXPECT_NEAR(lowest(*loco.file), lowest(*track.file, true), 0.01f);
}

// ---- interface pictures -------------------------------------------------

struct Atlas {
    Res::Image image;
    explicit Atlas(const std::string& path) : image(path.c_str()) {}
    // The texel at texture coordinates (u, v), v as GL receives it.
    const unsigned char* texel(float u, float v) const
    {
        // u = 1 would give a column one past the end, so it is held to the last: 64 becomes 63 in
        // a picture 64 wide. Negative coordinates are not catered for.
        unsigned col = std::min(unsigned(u * image.width), image.width - 1);
        unsigned row = std::min(unsigned(v * image.height), image.height - 1);
        return image.data + 4 * (size_t(row) * image.width + col);
    }
    // The upper ends are left out, so neighbouring cells share no texel: in a 64-wide atlas 0 to
    // 0.25 covers columns 0 to 15. Texels with alpha of 128 or less don't count.
    unsigned opaqueIn(float u0, float u1, float v0, float v1) const
    {
        unsigned n = 0;
        for (unsigned row = unsigned(v0 * image.height); row < unsigned(v1 * image.height); ++row)
            for (unsigned col = unsigned(u0 * image.width); col < unsigned(u1 * image.width); ++col)
                if (image.data[4 * (size_t(row) * image.width + col) + 3] > 128)
                    ++n;
        return n;
    }
};

TEST_F(Installed, AtlasHasEveryCellAndNothingElse)
{
    Atlas atlas(resources() + "/hudbackground.png");
    ASSERT_EQ(atlas.image.width, atlas.image.height);
    // The flat texel that lines and fills use, with its neighbourhood, is
    // opaque white, so linear filtering keeps it white.
    for (float du : {-0.01f, 0.0f, 0.01f})
        for (float dv : {-0.01f, 0.0f, 0.01f}) {
            // In a 64 by 64 atlas the nine lookups fall on columns 23 and 24 and rows 7 and 8, the
            // four texels that meet at the sampled point.
            const unsigned char* t = atlas.texel(0.375f + du, 0.125f + dv);
            EXPECT_EQ(t[0], 255);
            EXPECT_EQ(t[1], 255);
            EXPECT_EQ(t[2], 255);
            EXPECT_EQ(t[3], 255);
        }
    // Each cell shows something...
    EXPECT_GT(atlas.opaqueIn(0, 0.5f, 0.5f, 1), 0u);          // frame
    EXPECT_GT(atlas.opaqueIn(0, 0.25f, 0, 0.25f), 0u);        // check box
    EXPECT_GT(atlas.opaqueIn(0.25f, 0.5f, 0, 0.25f), 0u);     // tick
    EXPECT_GT(atlas.opaqueIn(0.5f, 0.75f, 0, 0.25f), 0u);     // arrow
    EXPECT_GT(atlas.opaqueIn(0, 0.5f, 0.25f, 0.5f), 0u);      // battery
    EXPECT_GT(atlas.opaqueIn(0.75f, 0.875f, 0, 0.125f), 0u);  // mains
    EXPECT_GT(atlas.opaqueIn(0.875f, 1, 0, 0.125f), 0u);      // no battery
    // ...and the rest is clear.
    EXPECT_EQ(atlas.opaqueIn(0.5f, 1, 0.25f, 1), 0u);
    // Together with the cells above, these two rectangles cover the whole atlas, so an opaque mark
    // outside the known cells is found. opaqueIn passes over faint texels.
    EXPECT_EQ(atlas.opaqueIn(0.75f, 1, 0.125f, 0.25f), 0u);
    // The frame's middle, which the boxes stretch, is filled, and its
    // corners are rounded off.
    EXPECT_GT(atlas.texel(0.25f, 0.75f)[3], 128);
    // With v counted from the first row, this is the last row's first texel, the outer corner of
    // the frame cell.
    EXPECT_EQ(atlas.texel(0.001f, 0.999f)[3], 0);
    // The battery's inside is clear where the charge bar and marks go.
    EXPECT_EQ(atlas.opaqueIn(6 / 64.0f, 28 / 64.0f, 0.25f + 4 / 64.0f, 0.25f + 13 / 64.0f), 0u);
    // The arrow points left: its right side is the taller.
    EXPECT_GT(atlas.opaqueIn(0.68f, 0.70f, 0, 0.25f), atlas.opaqueIn(0.55f, 0.57f, 0, 0.25f));
}

TEST_F(Installed, FrameCellIsSymmetricBothWays)
{
    Atlas atlas(resources() + "/hudbackground.png");
    const Res::Image& im = atlas.image;
    unsigned w = im.width / 2, h = im.height / 2;  // the frame region
    for (unsigned row = 0; row < h; ++row)
        for (unsigned col = 0; col < w; ++col) {
            // The frame fills the atlas' first half in columns and second half in rows, so h is
            // added to the row while the column is used as it is.
            auto px = [&](unsigned c, unsigned r) { return im.data + 4 * (size_t(h + r) * im.width + c); };
            const unsigned char* a = px(col, row);
            // Column 0 pairs with w - 1 and column 1 with w - 2; the flipped row works the same
            // way with h.
            const unsigned char* mirrored = px(w - 1 - col, row);
            const unsigned char* flipped = px(col, h - 1 - row);
            // Colour counts where the texel shows at all.
            for (int k = a[3] ? 0 : 3; k < 4; ++k) {
                // Where alpha is 0 the loop starts at channel 3, so the hidden colour of a clear
                // texel may differ. A difference of 1 passes.
                ASSERT_NEAR(a[k], mirrored[k], 1) << col << "," << row;
                ASSERT_NEAR(a[k], flipped[k], 1) << col << "," << row;
            }
        }
}

TEST_F(Installed, SplashAndMirrorPictures)
{
    Res::Image splash((resources() + "/splashscreen.png").c_str());
    EXPECT_EQ(splash.width, 512u);
    EXPECT_EQ(splash.height, 512u);
    for (unsigned i = 0; i < splash.width * splash.height; ++i)
        ASSERT_EQ(splash.data[4 * i + 3], 255);
    Res::Image mirror((resources() + "/mirror.png").c_str());
    // With at least 3 columns, the middle one is neither of the two outer ones sampled below.
    ASSERT_GT(mirror.width, 2u);
    auto alpha = [&](unsigned col, unsigned row) { return mirror.data[4 * (size_t(row) * mirror.width + col) + 3]; };
    EXPECT_GT(alpha(mirror.width / 2, mirror.height / 2), 128);
    EXPECT_LT(alpha(0, 0), 10);
    EXPECT_LT(alpha(mirror.width - 1, mirror.height - 1), 10);
}

// ---- text tables -----------------------------------------------------------

// Every text the game looks up, with its context.
const std::vector<std::pair<std::wstring, std::wstring>> lookedUp = {
    {L"Back", L"menu"},
    {L"Pause", L"pause_menu"}, {L"Graphic settings", L"pause_menu"}, {L"Game settings", L"pause_menu"},
    {L"End current game", L"pause_menu"}, {L"Restart", L"pause_menu"}, {L"Go on", L"pause_menu"},
    {L"Quit", L"pause_menu"},
    {L"Really", L"quit"}, {L"Yes", L"quit"}, {L"No", L"quit"},
    {L"Game Settings", L"gamesettings"}, {L"Difficulty", L"gamesettings"}, {L"Mouse sensitivity", L"gamesettings"},
    {L"Roll +", L"gamesettings"}, {L"Roll -", L"gamesettings"}, {L"Pitch +", L"gamesettings"},
    {L"Pitch -", L"gamesettings"}, {L"Yaw +", L"gamesettings"}, {L"Yaw -", L"gamesettings"},
    {L"Thrust", L"gamesettings"}, {L"Change view", L"gamesettings"},
    {L"Video settings", L"graphicsettings"}, {L"Video mode", L"graphicsettings"},
    {L"Resolution", L"graphicsettings"}, {L"Fullscreen", L"graphicsettings"},
    {L"Apply videomode", L"graphicsettings"},
    {L"%u x %u", L"displaymode"},
    {L"Debug Options", L"debugmenu"}, {L"Show physics geometry", L"debugmenu"},
    {L"Gras fur", L"effect_names"}, {L"Mirror effect", L"effect_names"},
    {L"Press any key to continue", L"errorbox"}, {L"Don't have map", L"errorbox"},
    {L"The map you want to play is not installed here", L"errorbox"}, {L"Disconnected", L"errorbox"},
    {L"The server stopped talking to us", L"errorbox"}, {L"The server decided to disconnect you", L"errorbox"},
    {L"Cannot start game", L"errorbox"}, {L"The network port is taken or not available", L"errorbox"},
    {L"Starting to load", L"loadscreen"}, {L"Waiting for server", L"loadscreen"},
    {L"Reading map file", L"loadscreen"}, {L"Preparing Ground", L"loadscreen"},
    {L"Loading Static Objects", L"loadscreen"}, {L"Preparing Ground Graphics", L"loadscreen"},
    {L"Preparing Ground Physics", L"loadscreen"}, {L"Preparing Sky", L"loadscreen"},
    {L"Preparing Helicopter", L"loadscreen"}, {L"Preparing Menus", L"loadscreen"},
    {L"Vortelia cannot start", L"extension_error"},
    {L"Your graphics driver lacks some features Vortelia needs. This is usually solved by installing the latest "
     L"drivers.",
     L"extension_error"},
    {L"Mouse Axis %S %S", L"input_device_name"}, {L"Mouse Button %u", L"input_device_name"},
    {L"Keyboard %s", L"input_device_name"}, {L"Joystick Axis %u %S", L"input_device_name"},
    {L"Joystick Trackball %S %S", L"input_device_name"}, {L"Joystick Button %u", L"input_device_name"},
    {L"X", L"input_device_axis"}, {L"Y", L"input_device_axis"},
    {L"Negative", L"input_axis_part"}, {L"Positive", L"input_axis_part"},
    {L"Vortelia", L"start_menu"}, {L"Start Multiplayer Game", L"start_menu"},
    {L"Join Multiplayer Game", L"start_menu"}, {L"Start Single Player", L"start_menu"},
    {L"Start Server", L"start_server"}, {L"Start game", L"start_server"},
    {L"Singleplayer", L"single_player"}, {L"Start game", L"single_player"},
    {L"Join Server", L"join_server"}, {L"Server IP", L"join_server"}, {L"Join game", L"join_server"},
    {L"Player name", L"multiplayer"},
    {L"Helicopter", L"choose_heli"},
    {L"Map", L"choose_map"},
    {L"Unnamed", L"player_default_name"},
};

using Table = std::map<std::pair<std::wstring, std::wstring>, std::wstring>;

// An independent reading of the table format, so that a key is known to be
// present even where its text equals it (as in English).
Table readTable(const std::string& path)
{
    const std::wstring text = OS::WideFromUTF8(TestSupport::readFile(path));
    Table table;
    // Keys before the first # line belong to this context.
    std::wstring context = L"default";
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'"') {
            size_t keyEnd = text.find(L'"', i + 1);
            size_t open = text.find(L'"', keyEnd + 1);
            size_t close = text.find(L'"', open + 1);
            // An entry cut off at the end of the file is left out instead of being stored with a
            // wrong text.
            if (close == std::wstring::npos)
                break;
            table[{text.substr(i + 1, keyEnd - i - 1), context}] = text.substr(open + 1, close - open - 1);
            // Moves to the closing quote, and the loop's own step goes past it; otherwise it would
            // be taken for the start of the next key.
            i = close;
        } else if (text[i] == L'#') {
            size_t end = text.find_first_of(L" \t\n\v\f\r", i + 1);
            // The context is the word right after the #, up to the next white space, and holds
            // until another # changes it.
            context = text.substr(i + 1, end - i - 1);
            i = end;
        }
    }
    return table;
}

// Lists each percent sign with the character after it: "%u x %u" gives "%u", "%u". Stepping over
// that character makes "%%" one entry. Flags or widths aren't understood, so "%02u" would come out
// as "%0".
std::vector<std::wstring> formats(const std::wstring& s)
{
    std::vector<std::wstring> f;
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == L'%')
            f.push_back(s.substr(i, 2)), ++i;
    return f;
}

TEST_F(Installed, TextTablesHoldEveryLookedUpText)
{
    Table en = readTable(resources() + "/strings.en");
    Table de = readTable(resources() + "/strings.de");
    std::ifstream enFile(resources() + "/strings.en"), deFile(resources() + "/strings.de");
    OS::Localisator enReader(enFile), deReader(deFile);
    for (const auto& key : lookedUp) {
        SCOPED_TRACE(narrow(key.first) + " / " + narrow(key.second));
        // Checked before the [] lookups below, which would add an empty entry for a missing key
        // and so spoil the size comparison at the end.
        ASSERT_EQ(en.count(key), 1u);
        ASSERT_EQ(de.count(key), 1u);
        // The game's own reader finds the same texts.
        EXPECT_EQ(enReader.getString(key.first, key.second), en[key]);
        EXPECT_EQ(deReader.getString(key.first, key.second), de[key]);
        // The reader comparison above would pass with an empty text on both sides, so this is
        // asked separately.
        EXPECT_FALSE(en[key].empty());
        EXPECT_FALSE(de[key].empty());
        // Texts that are formatted keep their conversions, in order.
        EXPECT_EQ(formats(en[key]), formats(key.first));
        EXPECT_EQ(formats(de[key]), formats(key.first));
    }
    // Nothing stray: the tables hold exactly the looked-up keys.
    std::set<std::pair<std::wstring, std::wstring>> keys(lookedUp.begin(), lookedUp.end());
    EXPECT_EQ(en.size(), keys.size());
    EXPECT_EQ(de.size(), keys.size());
}

TEST_F(Installed, GermanTableIsFoundAndUsed)
{
    // The environment guard lives just as long as the lambda, so the reader must choose its
    // language while it is being constructed; the lookups below run after the guard is gone.
    OS::Localisator german = [] {
        TestSupport::ScopedEnvironment language({"LANGUAGE"});
        setenv("LANGUAGE", "de", 1);
        return OS::Localisator(resources());
    }();
    EXPECT_EQ(german.Language(), "de");
    EXPECT_EQ(german.getString(L"Back", L"menu"), L"Zur\u00fcck");
    EXPECT_EQ(german.getString(L"Quit", L"pause_menu"), L"Beenden");
    EXPECT_EQ(german.getString(L"Start game", L"single_player"), L"Spiel starten");

    std::ifstream english(resources() + "/strings.en");
    // Reads the English file directly, so the LANGUAGE setting has no part in this check.
    OS::Localisator table(english);
    // English shows every interface text as the game names it, exactly.
    for (const auto& key : lookedUp)
        EXPECT_EQ(table.getString(key.first, key.second), key.first);
}

} // namespace
