/*
 * Writes small OBJ and MTL texts into a temporary directory, parses them and compares the
 * resulting arrays, groups and materials with literal values. The OBJ texts mostly go through one
 * helper that writes the file and constructs the parser on it, while a second helper flattens
 * vectors so that a whole vector fits in one assertion. Materials are tested twice, through the
 * mtllib and usemtl lines of an OBJ and directly on the library class. Both classes do their work
 * in the constructor, so a test has to write its files first, and a file that cannot be read shows
 * up as an exception from construction.
 */
#include "res/WavefrontFile.h"
#include "res/WavefrontMaterialLibrary.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "core/Error.h"
#include "support/ErrorText.h"
#include "os/Path.h"
#include "support/TempDir.h"

using TestSupport::errorTextIs;
using TestSupport::errorTextOf;

using Res::WavefrontFile;
using Res::WavefrontMaterialLibrary;

namespace {

// Writes the text and parses it in one step. The path object lives only until the helper returns,
// so callers look only at what construction stored. Give a different name when two files of one
// test should exist side by side.
std::unique_ptr<WavefrontFile> readObj(const TestSupport::TempDir& dir, const std::string& text,
                                       const std::string& name = "model.obj")
{
    OS::Path path(dir.write(name, text).c_str());
    return std::make_unique<WavefrontFile>(&path);
}

// Includes w, so the tests also pin the fourth component, which stays 1 whatever the file says.
std::vector<float> xyzw(const Math::Vector& v)
{
    return {v.x, v.y, v.z, v.w};
}

using Indices = std::vector<unsigned>;

} // namespace

TEST(WavefrontFile, ReadsPositionsNormalsAndTextureCoordinates)
{
    TestSupport::TempDir dir;
    // A statement counts only when the line starts with the exact keyword and one space. The
    // leading space, the leading tab, the tab after v, vp and the comment are passed over, so
    // three of the lines beginning with or containing v give positions.
    auto obj = readObj(dir, "v 1.5 2.5\n"
                            "v -1 2e1 3 9\n"
                            "vn 0 1 0\n"
                            "vt 0.25 0.75 0.5\n"
                            "vt 1\n"
                            " v 7 7 7\n"
                            "\tv 7 7 7\n"
                            "v\t7 7 7\n"
                            "v 4 5 6\n"
                            "vp 1 2 3\n"
                            "# v 8 8 8\n");
    ASSERT_EQ(obj->positions.size(), 3u);
    // A missing z becomes 0, and w is filled in as 1.
    EXPECT_EQ(xyzw(obj->positions[0]), (std::vector<float>{1.5f, 2.5f, 0, 1}));
    // Exponents are understood, so 2e1 is 20. The fourth number, 9, is dropped and does not become
    // w.
    EXPECT_EQ(xyzw(obj->positions[1]), (std::vector<float>{-1, 20, 3, 1}));
    EXPECT_EQ(xyzw(obj->positions[2]), (std::vector<float>{4, 5, 6, 1}));
    ASSERT_EQ(obj->normals.size(), 1u);
    EXPECT_EQ(xyzw(obj->normals[0]), (std::vector<float>{0, 1, 0, 1}));
    ASSERT_EQ(obj->texCoords.size(), 2u);
    // Only two texture coordinates are kept: the 0.5 is dropped here, and the missing second value
    // below reads as 0.
    EXPECT_EQ(xyzw(obj->texCoords[0]), (std::vector<float>{0.25f, 0.75f, 0, 1}));
    EXPECT_EQ(xyzw(obj->texCoords[1]), (std::vector<float>{1, 0, 0, 1}));
}

TEST(WavefrontFile, FaceForms)
{
    // Expected indices are those written in the file, still counted from 1. A quad becomes the fan
    // 1 2 3 and 1 3 4, and a fifth corner is ignored. Each corner needs all three numbers: one
    // incomplete corner, even a fourth after three good ones, discards the entire face and not
    // just the second triangle.
    struct Case {
        const char* line;
        Indices positions, texCoords, normals;
    } cases[] = {
        {"f 1/2/3 4/5/6 7/8/9", {1, 4, 7}, {2, 5, 8}, {3, 6, 9}},
        {"f 1/1/1 2/2/2 3/3/3 4/4/4", {1, 2, 3, 1, 3, 4}, {1, 2, 3, 1, 3, 4}, {1, 2, 3, 1, 3, 4}},
        {"f 1/1/1 2/2/2 3/3/3 4/4/4 5/5/5", {1, 2, 3, 1, 3, 4}, {1, 2, 3, 1, 3, 4}, {1, 2, 3, 1, 3, 4}},
        {"f 1//1 2//2 3//3", {}, {}, {}},
        {"f 1 2 3", {}, {}, {}},
        {"f 1/1 2/2 3/3", {}, {}, {}},
        {"f 1/2/3", {}, {}, {}},
        {"f 1/2/3 4", {}, {}, {}},
        {"f 1/2/3 4/5/6 7/8/9 1", {}, {}, {}},
        {" f 1/2/3 4/5/6 7/8/9", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TestSupport::TempDir dir;
        // The text has no vertex lines, so the expected indices depend on the face line alone.
        auto obj = readObj(dir, std::string("g a\n") + c.line + "\n");
        EXPECT_EQ(obj->positionIndices, c.positions);
        EXPECT_EQ(obj->texCoordIndices, c.texCoords);
        EXPECT_EQ(obj->normalIndices, c.normals);
    }
}

// Group ranges are counted in triangles, not in indices or lines: three faces give 0 to 2 for the
// first group, and the second starts at 3.
TEST(WavefrontFile, GroupsSpanTheirFaces)
{
    TestSupport::TempDir dir;
    const std::string face = "f 1/1/1 1/1/1 1/1/1\n";
    auto obj = readObj(dir, "g one\n" + face + face + face + "g two\n" + face + face);
    ASSERT_EQ(obj->groups.size(), 2u);
    EXPECT_EQ(obj->groups[0].firstTriangle, 0u);
    EXPECT_EQ(obj->groups[0].triangleCount, 3u);
    EXPECT_EQ(obj->groups[1].firstTriangle, 3u);
    EXPECT_EQ(obj->groups[1].triangleCount, 2u);
    EXPECT_TRUE(obj->groups[0].texture.empty());

    // Faces ahead of the first g line belong to that first group, so it starts at 0 and holds 2 +
    // 1 = 3 triangles.
    auto early = readObj(dir, face + face + "g late\n" + face, "early.obj");
    ASSERT_EQ(early->groups.size(), 1u);
    EXPECT_EQ(early->groups[0].firstTriangle, 0u);
    EXPECT_EQ(early->groups[0].triangleCount, 3u);
}

// Objects treat early vertices as groups treat early faces: the two positions before "o first"
// join the one after it, giving 0 to 2, and the second object covers 3 to 5.
TEST(WavefrontFile, ObjectsSpanTheirPositions)
{
    TestSupport::TempDir dir;
    auto obj = readObj(dir, "v 0 0 0\nv 1 0 0\no first\nv 2 0 0\no second\nv 3 0 0\nv 4 0 0\nv 5 0 0\n");
    ASSERT_EQ(obj->objects.size(), 2u);
    EXPECT_EQ(obj->objects[0].firstVertex, 0u);
    EXPECT_EQ(obj->objects[0].vertexCount, 3u);
    EXPECT_EQ(obj->objects[1].firstVertex, 3u);
    EXPECT_EQ(obj->objects[1].vertexCount, 3u);
}

TEST(WavefrontFile, MaterialsComeFromTheCurrentLibrary)
{
    TestSupport::TempDir dir;
    // Both libraries define a material called red with different values, so the results show which
    // library a usemtl line consulted.
    dir.write("sub/first.mtl", "newmtl red\nKd 1 0 0\nKa 0.1 0.2 0.3\nKs 0.5 0.5 0.5\nKe 0 0 1\nNs 12\n"
                               "d 0.5\nmap_Kd textures/red.png\n");
    dir.write("second.mtl", "newmtl red\nKd 0 1 0\nmap_Kd green.png\n");
    // The usemtl line looks in the library named last. Group a keeps the values of the first
    // library even after the second is read.
    auto obj = readObj(dir, "mtllib sub/first.mtl\n"
                            "g a\nusemtl red\n"
                            "mtllib second.mtl\n"
                            "g b\nusemtl red\n");
    ASSERT_EQ(obj->groups.size(), 2u);
    const WavefrontFile::Group& a = obj->groups[0];
    EXPECT_EQ(a.texture, "textures/red.png"); // unchanged: the model compiler resolves it
    // colour0 to colour3 take Kd, Ka, Ks and Ke in that order. The fourth component stays 1
    // although the material sets d to 0.5.
    EXPECT_EQ(std::vector<float>(a.colour0, a.colour0 + 4), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(std::vector<float>(a.colour1, a.colour1 + 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_EQ(std::vector<float>(a.colour2, a.colour2 + 4), (std::vector<float>{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(std::vector<float>(a.colour3, a.colour3 + 4), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(a.shininess, 12);
    const WavefrontFile::Group& b = obj->groups[1];
    EXPECT_EQ(b.texture, "green.png");
    EXPECT_EQ(std::vector<float>(b.colour0, b.colour0 + 4), (std::vector<float>{0, 1, 0, 1}));
}

TEST(WavefrontFile, MaterialsThatCannotApplyAreIgnored)
{
    TestSupport::TempDir dir;
    dir.write("lib.mtl", "newmtl red\nmap_Kd red.png\n");
    // A usemtl that finds no library, no group or no such name has no effect and is not
    // remembered: in the second case the later group a still has no texture.
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> textures;
    } cases[] = {
        {"usemtl before mtllib", "g a\nusemtl red\nmtllib lib.mtl\n", {""}},
        {"usemtl before any group", "mtllib lib.mtl\nusemtl red\ng a\n", {""}},
        {"unknown material", "mtllib lib.mtl\ng a\nusemtl blue\n", {""}},
        {"later usemtl still applies", "mtllib lib.mtl\nusemtl red\ng a\nusemtl blue\ng b\nusemtl red\n", {"", "red.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto obj = readObj(dir, c.text);
        // Has to stop the test on a mismatch, because the loop below indexes groups by the
        // expected count.
        ASSERT_EQ(obj->groups.size(), c.textures.size());
        for (std::size_t i = 0; i < c.textures.size(); ++i)
            EXPECT_EQ(obj->groups[i].texture, c.textures[i]);
    }
}

TEST(WavefrontFile, OverLongLinesAreSkippedWhole)
{
    TestSupport::TempDir dir;
    // A 300-character line whose tail, cut off at 254, would read as a face.
    std::string longLine = "# " + std::string(252, 'x') + "\nf 1/1/1 1/1/1 1/1/1";
    // The newline only marked the place of the cut. With it gone, the face text follows directly
    // on 254 characters, so a reader that resumed there would store indices.
    longLine.erase(longLine.find('\n'), 1);
    // The last line is far over the limit and has no line end, which must not add a position. The
    // v line right after the first long one is read normally.
    auto obj = readObj(dir, "v 1 2 3\n" + longLine + "\nv 4 5 6\n" + std::string(100000, 'v'));
    EXPECT_EQ(obj->positions.size(), 2u);
    EXPECT_TRUE(obj->positionIndices.empty());

    // Exactly 254 characters still count.
    std::string full = "v 1 2 3";
    full += std::string(254 - full.size(), ' ');
    // The first copy ends in CR LF and the second in nothing at all; neither ending makes a line
    // of 254 characters too long.
    auto edge = readObj(dir, full + "\r\n" + full, "edge.obj");
    EXPECT_EQ(edge->positions.size(), 2u);
}

TEST(WavefrontFile, Failures)
{
    TestSupport::TempDir dir;
    OS::Path missing(dir.file("missing.obj").c_str());
    EXPECT_TRUE(errorTextIs(errorTextOf([&] { WavefrontFile obj(&missing); }),
                            {std::string("Reading Wavefront File ") + missing.CString()}, "Could not open file"));

    // The OBJ itself can be opened here; only the library it names is absent. That exception
    // leaves the OBJ constructor as a plain invalid_argument with its own text.
    dir.write("nolib.obj", "g a\nmtllib absent.mtl\n");
    OS::Path nolib(dir.file("nolib.obj").c_str());
    try {
        WavefrontFile obj(&nolib);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Datei kann nicht geoeffnet werden");
    }
    // Both failures popped their context.
    EXPECT_EQ(std::string(VT_ERROR("after").what()).find("Reading Wavefront"), std::string::npos);
}

TEST(WavefrontMaterialLibrary, Statements)
{
    TestSupport::TempDir dir;
    // The first Kd stands before any newmtl and goes nowhere. Within a, tabs around Ks and the
    // lower-case kd keep those lines from counting, and the overlong Ns leaves the earlier
    // 96.078431 in force.
    const std::string path = dir.write("lib.mtl", "Kd 1 1 1\n"
                                                  "newmtl a\n"
                                                  "Kd 1 0.5 0\n"
                                                  "Ka 1\n"
                                                  "Ns 96.078431\n"
                                                  "\tKs 1 1 1\n"
                                                  "Ks\t1 1 1\n"
                                                  "kd 0 0 1\n"
                                                  "d 0.25\n"
                                                  "illum 2\n"
                                                  "map_Kd my body.png\n"
                                                  "Ns " + std::string(300, '7') + "\n"
                                                  "newmtl b\n"
                                                  "map_Kd body.png\n"
                                                  "newmtl hull\n"
                                                  "Kd 0.1 0.1 0.1\n"
                                                  "Ns 5\n"
                                                  "newmtl\n"
                                                  "Ke 0 0 3\n"
                                                  "newmtl hull\n"
                                                  "Ks 0.2 0.2 0.2\n");
    WavefrontMaterialLibrary lib(path.c_str());
    // The names are a, b and hull; the repeated hull counts once and the nameless newmtl adds
    // nothing.
    EXPECT_EQ(lib.materials.size(), 3u);
    WavefrontMaterialLibrary::Material* a = lib.GetMaterial("a");
    ASSERT_NE(a, nullptr);
    // Supplies the start values, so the checks below need not repeat them as numbers.
    const WavefrontMaterialLibrary::Material fresh;
    EXPECT_EQ(std::vector<float>(a->Kd, a->Kd + 3), (std::vector<float>{1, 0.5f, 0}));
    // Components missing from the line are set to 0.
    EXPECT_EQ(std::vector<float>(a->Ka, a->Ka + 3), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(std::vector<float>(a->Ks, a->Ks + 3), std::vector<float>(fresh.Ks, fresh.Ks + 3));
    EXPECT_FLOAT_EQ(a->Ns, 96.078431f);
    EXPECT_FLOAT_EQ(a->d, 0.25f);
    // The file name ends at the first space.
    EXPECT_EQ(a->map_Kd, "my");
    EXPECT_EQ(lib.GetMaterial("b")->map_Kd, "body.png");

    // The second "hull" block replaces the first; what it does not set
    // keeps the start values, and "newmtl" without a name is no statement.
    WavefrontMaterialLibrary::Material* hull = lib.GetMaterial("hull");
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(std::vector<float>(hull->Ks, hull->Ks + 3), (std::vector<float>{0.2f, 0.2f, 0.2f}));
    EXPECT_EQ(std::vector<float>(hull->Kd, hull->Kd + 3), std::vector<float>(fresh.Kd, fresh.Kd + 3));
    EXPECT_EQ(hull->Ns, fresh.Ns);
    EXPECT_EQ(std::vector<float>(hull->Ke, hull->Ke + 3), std::vector<float>(fresh.Ke, fresh.Ke + 3));

    // Unknown and empty names give null, so a caller has to test the result before using it.
    EXPECT_EQ(lib.GetMaterial("missing"), nullptr);
    EXPECT_EQ(lib.GetMaterial(""), nullptr);
}

TEST(WavefrontMaterialLibrary, MissingFileIsAnInvalidArgument)
{
    TestSupport::TempDir dir;
    try {
        WavefrontMaterialLibrary lib(dir.file("none.mtl").c_str());
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Datei kann nicht geoeffnet werden");
    }
    // A path that names a directory is refused with the same exception type.
    EXPECT_THROW(WavefrontMaterialLibrary lib(dir.path().c_str()), std::invalid_argument);
}
