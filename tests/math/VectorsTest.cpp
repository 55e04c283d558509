/*
 * Checks that the vector types can be read as plain runs of floats, that a default one is zero,
 * and that Vector3's subtraction, normalize and cross give the expected components. Layout is
 * asserted at compile time and then read back through a pointer. Each test builds its own values,
 * so none depends on another.
 */
#include "MathTestUtil.h"
#include <viewer/math/Vectors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

namespace
{

TEST(Vectors, AreExactlyTheirFloatsInMemberOrder)
{
    static_assert(sizeof(Vector2) == 2 * sizeof(float), "two floats");
    static_assert(sizeof(Vector3) == 3 * sizeof(float), "three floats");
    static_assert(sizeof(Vector4) == 4 * sizeof(float), "four floats");
    static_assert(std::is_standard_layout<Vector4>::value, "x first, no hidden members");
    static_assert(std::is_trivially_copyable<Vector4>::value, "plain value");

    const Vector4 colour(1, 0.5f, 0.25f, 1);
    // Stepping from x to the other members holds only while the sizes asserted above leave no
    // padding.
    const float* f = &colour.x;
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[1], 0.5f);
    EXPECT_EQ(f[2], 0.25f);
    EXPECT_EQ(f[3], 1.0f);

    const Vector3 v(7, 8, 9);
    EXPECT_EQ((&v.x)[2], 9.0f);
    const Vector2 s(3, 4);
    EXPECT_EQ((&s.x)[1], 4.0f);
}

TEST(Vectors, DefaultIsZero)
{
    EXPECT_EQ(Vector2(), Vector2(0, 0));
    EXPECT_EQ(Vector3(), Vector3(0, 0, 0));
    EXPECT_EQ(Vector4(), Vector4(0, 0, 0, 0));
}

TEST(Vector3, SubtractionIsComponentWise)
{
    EXPECT_EQ(Vector3(5, 7, 9) - Vector3(1, 2, 3), Vector3(4, 5, 6));
}

TEST(Vector3, NormalizeScalesToUnitLengthInPlace)
{
    Vector3 v(3, 0, 4);
    Vector3& r = v.normalize();
    EXPECT_EQ(&r, &v);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    // One reciprocal, then three products.
    const float k = 1.0f / 5.0f;
    // The comparison is exact, so dividing each component by the length instead could fail in the
    // last bit.
    EXPECT_EQ(v.x, 3 * k);
    EXPECT_EQ(v.z, 4 * k);
}

TEST(Vector3, NormalizeOfZeroGivesNaN)
{
    // The length is 0, its reciprocal infinite, and 0 times infinity is NaN.
    Vector3 v(0, 0, 0);
    v.normalize();
    EXPECT_TRUE(std::isnan(v.x));
    EXPECT_TRUE(std::isnan(v.y));
    EXPECT_TRUE(std::isnan(v.z));
}

TEST(Vector3, CrossIsRightHandedWithThisOnTheLeft)
{
    EXPECT_EQ(Vector3(1, 0, 0).cross(Vector3(0, 1, 0)), Vector3(0, 0, 1));
    EXPECT_EQ(Vector3(0, 1, 0).cross(Vector3(1, 0, 0)), Vector3(0, 0, -1));
    EXPECT_EQ(Vector3(0, 1, 0).cross(Vector3(0, 0, 1)), Vector3(1, 0, 0));
    // x is 2*6 - 3*5 = -3 and y is 3*4 - 1*6 = 6.
    EXPECT_EQ(Vector3(1, 2, 3).cross(Vector3(4, 5, 6)), Vector3(-3, 6, -3));
}

} // namespace
