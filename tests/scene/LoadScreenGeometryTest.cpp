// The load screen's frame and bar geometry, without any GL.
#include "gra/LoadScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using Gra::LoadScreen;

TEST(LoadScreenFrame, SpansTheWindowInsideItsMargins)
{
    const LoadScreen::Frame frame = LoadScreen::BuildFrame(640.0f);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (int v = 0; v < 16; ++v) {
        minX = std::min(minX, frame.positions[2 * v]);
        maxX = std::max(maxX, frame.positions[2 * v]);
        minY = std::min(minY, frame.positions[2 * v + 1]);
        maxY = std::max(maxY, frame.positions[2 * v + 1]);
    }
    EXPECT_EQ(minX, 80.0f);
    EXPECT_EQ(maxX, 560.0f);
    EXPECT_EQ(minY, 40.0f);
    EXPECT_EQ(maxY, 92.0f);
}

TEST(LoadScreenFrame, GridVerticesByRowAndColumn)
{
    const float width = 1024.0f;
    const LoadScreen::Frame frame = LoadScreen::BuildFrame(width);
    const float xs[4] = {80, 96, width - 96, width - 80};
    const float ys[4] = {40, 56, 76, 92};
    // The left half of the frame cells, mirrored on the right.
    const float us[4] = {0.0f, 0.25f, 0.25f, 0.0f};
    const float vs[4] = {0.5f, 0.75f, 0.75f, 1.0f};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            const int v = 4 * row + column;
            EXPECT_EQ(frame.positions[2 * v], xs[column]) << v;
            EXPECT_EQ(frame.positions[2 * v + 1], ys[row]) << v;
            EXPECT_EQ(frame.texCoords[2 * v], us[column]) << v;
            EXPECT_EQ(frame.texCoords[2 * v + 1], vs[row]) << v;
            // Inside the atlas' frame cells.
            EXPECT_LE(frame.texCoords[2 * v], 0.5f);
            EXPECT_GE(frame.texCoords[2 * v + 1], 0.5f);
        }
}

TEST(LoadScreenFrame, NineCounterClockwiseQuadsCoverEveryCellOnce)
{
    const LoadScreen::Frame frame = LoadScreen::BuildFrame(800.0f);
    std::set<std::pair<unsigned, unsigned>> cells;
    for (int q = 0; q < 9; ++q) {
        const unsigned* quad = frame.indices + 4 * q;
        for (int k = 0; k < 4; ++k)
            ASSERT_LT(quad[k], 16u);
        // The quad is the cell whose lower-left vertex comes first.
        const unsigned row = quad[0] / 4, column = quad[0] % 4;
        ASSERT_LT(row, 3u);
        ASSERT_LT(column, 3u);
        EXPECT_EQ(quad[1], 4 * row + column + 1);
        EXPECT_EQ(quad[2], 4 * (row + 1) + column + 1);
        EXPECT_EQ(quad[3], 4 * (row + 1) + column);
        cells.insert({row, column});

        float area = 0;
        for (int k = 0; k < 4; ++k) {
            const float* a = frame.positions + 2 * quad[k];
            const float* b = frame.positions + 2 * quad[(k + 1) % 4];
            area += a[0] * b[1] - b[0] * a[1];
        }
        EXPECT_GT(area, 0.0f) << "quad " << q;
    }
    EXPECT_EQ(cells.size(), 9u);
    // Row by row from the bottom, left to right within a row.
    EXPECT_EQ(frame.indices[0], 0u);
    EXPECT_EQ(frame.indices[4], 1u);
    EXPECT_EQ(frame.indices[12], 4u);
    EXPECT_EQ(frame.indices[32], 10u);
}

TEST(LoadScreenBar, EndsWhereTheProgressReaches)
{
    // barLength is the window width less 192.
    const struct {
        float progress;
        float barLength;
        float right;
    } cases[] = {
        {1.0f, 448.0f, 544.0f},   // full bar in a 640-pixel window
        {0.5f, 448.0f, 320.0f},   // half of it
        {0.0f, 448.0f, 96.0f},    // no width at all
        {-0.5f, 448.0f, -128.0f}, // 224 pixels to the left of the start
    };
    for (const auto& c : cases) {
        float quad[8];
        LoadScreen::BarQuad(c.progress, c.barLength, quad);
        const float expected[8] = {96, 56, c.right, 56, c.right, 76, 96, 76};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(quad[i], expected[i]) << "progress " << c.progress << " value " << i;
    }
}
