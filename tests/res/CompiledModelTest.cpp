// The build compiles tests/data/res/box.vtlmprep with vtlmc; the binary
// model must hold what compiling the description here gives.
#include <gtest/gtest.h>

#include <memory>

#include "os/Path.h"
#include "res/VTLMFile.h"
#include "res/VTLMXMLFile.h"

#ifdef VTLMC_BOX

TEST(CompiledModel, MatchesTheDescription)
{
    OS::Path sourcePath(VTLMC_BOX_SOURCE);
    OS::Path binaryPath(VTLMC_BOX);
    Res::VTLMXMLFile source(&sourcePath);
    Res::VTLMFile binary(&binaryPath);

    ASSERT_EQ(binary.meshes.size(), 2u);
    ASSERT_EQ(source.meshes.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const Res::VTLMMesh& a = *source.meshes[i];
        const Res::VTLMMesh& b = *binary.meshes[i];
        EXPECT_EQ(a.vertexCount, b.vertexCount);
        EXPECT_EQ(a.positions, b.positions);
        EXPECT_EQ(a.normals, b.normals);
        EXPECT_EQ(a.texCoords, b.texCoords);
        EXPECT_EQ(a.alpha, b.alpha);
        EXPECT_EQ(a.behaviour, b.behaviour);
        EXPECT_EQ(a.speed, b.speed);
        EXPECT_EQ(a.matrix.m[13], b.matrix.m[13]);
        ASSERT_EQ(a.groups.size(), b.groups.size());
        for (std::size_t g = 0; g < a.groups.size(); ++g) {
            EXPECT_EQ(a.groups[g].indices, b.groups[g].indices);
            EXPECT_EQ(a.groups[g].shininess, b.groups[g].shininess);
            // Names stay relative to the description's directory.
            std::unique_ptr<char[]> fromSource(sourcePath.RelativeStringToPath(a.groups[g].texture));
            std::unique_ptr<char[]> fromBinary(binaryPath.RelativeStringToPath(b.groups[g].texture));
            EXPECT_STREQ(fromSource.get(), fromBinary.get());
        }
    }
    EXPECT_EQ(binary.meshes[1]->parent, binary.meshes[0]);
    EXPECT_TRUE(binary.meshes[1]->alpha);
    EXPECT_EQ(binary.meshes[1]->behaviour, 1u);
    EXPECT_EQ(binary.meshes[0]->vertexCount, 24u);
    EXPECT_EQ(binary.meshes[0]->groups[0].indexCount, 24u);
    EXPECT_TRUE(binary.singleConvex);
    ASSERT_EQ(binary.collisions.size(), 1u);
    EXPECT_EQ(binary.collisions[0].points, source.collisions[0].points);
    EXPECT_EQ(binary.treeIndexCount, 36u);
    EXPECT_EQ(binary.treeIndices, source.treeIndices);
}

#endif
