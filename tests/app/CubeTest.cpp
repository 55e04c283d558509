// The cube's geometry, checked as data.
#include <gtest/gtest.h>

#include "Cube.h"

namespace
{
TEST(CubeGeometry, EveryVertexColourIsItsCornerShifted)
{
    // Channels take the coordinates in reverse order: channel 0 from z, channel 2 from x. A
    // coordinate of -0.5 must give exactly 0, and 0.5 exactly 1.
    for (int v = 0; v < CUBE_VERTEX_COUNT; ++v)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(colors[v * 3 + c], vertices[v * 3 + 2 - c] + 0.5f) << v;
}

TEST(CubeGeometry, EveryTriangleFacesOutwards)
{
    // Counter-clockwise seen from outside: the winding's normal points along
    // the face normal.
    for (int t = 0; t < CUBE_INDEX_COUNT; t += 3)
    {
        const float* a = &vertices[indices[t] * 3];
        const float* b = &vertices[indices[t + 1] * 3];
        const float* c = &vertices[indices[t + 2] * 3];
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // The cross product u x w, left unnormalised because only the sign of its dot product
        // matters.
        const float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                            u[0] * w[1] - u[1] * w[0]};
        const float* normal = &normals[indices[t] * 3];
        // Strictly greater, so a triangle without area, whose n is zero, also fails.
        EXPECT_GT(n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2], 0) << t / 3;
    }
}
} // namespace
