// The build compiles tests/data/res/box.vtlmprep with vtlmc; the binary
// model must hold what compiling the description here gives.
#include <gtest/gtest.h>

#include "ModelCompare.h"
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
        SCOPED_TRACE(i);
        // Names stay relative to the description's directory.
        expectSameMesh(*source.meshes[i], *binary.meshes[i], source, binary);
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
