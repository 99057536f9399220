// Compares two meshes field by field, for models that must hold the same
// content (a written model read back, a compiled model against its source).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "os/Path.h"
#include "res/VTLMFile.h"

// a and b are meshes of fa and fb; parents and children compare by their
// positions in each model, textures by their names relative to each model.
inline void expectSameMesh(const Res::VTLMMesh& a, const Res::VTLMMesh& b, const Res::VTLMFile& fa,
                           const Res::VTLMFile& fb)
{
    EXPECT_EQ(fa.GetIndexOfMesh(a.parent), fb.GetIndexOfMesh(b.parent));
    ASSERT_EQ(a.children.size(), b.children.size());
    for (std::size_t i = 0; i < a.children.size(); ++i)
        EXPECT_EQ(fa.GetIndexOfMesh(a.children[i]), fb.GetIndexOfMesh(b.children[i]));
    EXPECT_EQ(a.vertexCount, b.vertexCount);
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.normals, b.normals);
    EXPECT_EQ(a.texCoords, b.texCoords);
    EXPECT_EQ(a.alpha, b.alpha);
    EXPECT_EQ(a.behaviour, b.behaviour);
    EXPECT_EQ(a.speed, b.speed);
    EXPECT_EQ(a.axis.x, b.axis.x);
    EXPECT_EQ(a.axis.y, b.axis.y);
    EXPECT_EQ(a.axis.z, b.axis.z);
    EXPECT_EQ(b.axis.w, 1);
    // The stored rotation keeps 16 bits per component.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.matrix.m[i], b.matrix.m[i], 2e-4) << "matrix element " << i;
    EXPECT_FALSE(b.compiled);
    ASSERT_EQ(a.groups.size(), b.groups.size());
    for (std::size_t g = 0; g < a.groups.size(); ++g) {
        const Res::VTLMMesh::Group& x = a.groups[g];
        const Res::VTLMMesh::Group& y = b.groups[g];
        ASSERT_NE(y.texture, nullptr);
        // The same file, named alike relative to each model's own file.
        std::unique_ptr<char[]> nameA(fa.path->RelativeStringToPath(x.texture));
        std::unique_ptr<char[]> nameB(fb.path->RelativeStringToPath(y.texture));
        EXPECT_STREQ(nameA.get(), nameB.get());
        EXPECT_EQ(x.indices, y.indices);
        EXPECT_EQ(y.indexCount, y.indices.size());
        EXPECT_EQ(std::vector<float>(x.colour0, x.colour0 + 4), std::vector<float>(y.colour0, y.colour0 + 4));
        EXPECT_EQ(std::vector<float>(x.colour1, x.colour1 + 4), std::vector<float>(y.colour1, y.colour1 + 4));
        EXPECT_EQ(std::vector<float>(x.colour2, x.colour2 + 4), std::vector<float>(y.colour2, y.colour2 + 4));
        EXPECT_EQ(std::vector<float>(x.colour3, x.colour3 + 4), std::vector<float>(y.colour3, y.colour3 + 4));
        EXPECT_EQ(x.shininess, y.shininess);
        EXPECT_FALSE(y.compiled);
    }
}
