/*
 * Tests rotation about an arbitrary axis and the lookAt() family of Matrix4. The rotation is
 * compared with rotateZ(), with an explicit product and with the formula's own rounded values. For
 * lookAt() the columns of the block are read as left, up and forward, and the tests cover the
 * choice of the up vector, what the call preserves, and the inputs for which no direction exists.
 */
#include "MathTestUtil.h"
#include <viewer/math/Matrices.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{

Matrix4 sample()
{
    return Matrix4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
}

// Columns 0, 1, 2 of the rotation block.
void expectBlock(const Matrix4& a, const Vector3& c0, const Vector3& c1, const Vector3& c2,
                 float tol)
{
    // The bottom row and translation are copied from the matrix under test, so only the block is
    // really checked; callers test the remaining elements themselves.
    const float expected[16] = {c0.x, c0.y, c0.z, a[3],  c1.x,  c1.y,  c1.z,  a[7],
                                c2.x, c2.y, c2.z, a[11], a[12], a[13], a[14], a[15]};
    EXPECT_TRUE(elementsNear<16>(a.get(), expected, tol));
}

// ---------------------------------------------------------------------------
// rotate about an axis
// ---------------------------------------------------------------------------
TEST(Matrix4RotateAxis, AboutZMatchesRotateZ)
{
    Matrix4 a, b;
    a.rotate(90, 0, 0, 1);
    b.rotateZ(90);
    // The sine of the rounded angle is exactly 1, so these two need no tolerance, while the cosine
    // is a tiny non-zero number.
    EXPECT_EQ(a[1], 1);
    EXPECT_EQ(a[4], -1);
    EXPECT_EQ(a[0], std::cos(1.5707965f));
    EXPECT_EQ(a[5], std::cos(1.5707965f));
    // m[10] is z z (1 - c) + c, which rounds to one unit below 1.
    EXPECT_EQ(a[10], 1 * (1 - std::cos(1.5707965f)) + std::cos(1.5707965f));
    // Just above 2^-24, the one step by which a[10] misses the 1 that rotateZ() leaves in place.
    EXPECT_TRUE(elementsNear<16>(a.get(), b.m, 6e-8f));

    Matrix4 c = sample(), d = sample();
    c.rotate(-33, 0, 0, 1);
    d.rotateZ(-33);
    // The elements go up to 16, where float steps are near 1e-6, so the tolerance grows with them.
    EXPECT_TRUE(elementsNear<16>(c.get(), d.m, 4e-6f));
}

TEST(Matrix4RotateAxis, UsesTheAxisUnnormalised)
{
    Matrix4 a;
    a.rotate(90, 0, 0, 2);
    const float c = std::cos(1.5707965f);
    // The axis length enters the sine terms once and the z z term twice: 2 * 1 = 2 here, and about
    // 4 in a[10]. Callers who want a pure rotation must pass a unit axis.
    EXPECT_EQ(a[1], 2);
    EXPECT_EQ(a[4], -2);
    EXPECT_EQ(a[10], 4 * (1 - c) + c);
    EXPECT_NEAR(a[10], 4, 1e-6f);
}

TEST(Matrix4RotateAxis, ChangesRowsZeroToTwoOnlyAndPreMultiplies)
{
    Matrix4 a = sample();
    a.rotate(50, 0.48f, 0.6f, 0.64f); // unit axis
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(a[c * 4 + 3], sample()[c * 4 + 3]);

    Matrix4 r;
    r.rotate(50, 0.48f, 0.6f, 0.64f);
    const Matrix4 expected = r * sample();
    // elementsNear() takes its expected values as a real array of N floats, which the pointer from
    // get() is not.
    float e[16];
    for (int i = 0; i < 16; ++i)
        e[i] = expected[i];
    EXPECT_TRUE(elementsNear<16>(a.get(), e, 1e-5f));
}

TEST(Matrix4RotateAxis, VectorFormMatchesFloatForm)
{
    Matrix4 a = sample(), b = sample();
    a.rotate(17, 0.6f, 0, 0.8f);
    b.rotate(17, Vector3(0.6f, 0, 0.8f));
    EXPECT_TRUE(elementsIdentical<16>(a.get(), b.get()));
}

TEST(Matrix4RotateAxis, KeepsThePointsOnTheAxis)
{
    Matrix4 a;
    a.rotate(73, 0.48f, 0.6f, 0.64f);
    const Vector4 p = a * Vector4(0.48f, 0.6f, 0.64f, 1);
    // For a unit axis the sine terms cancel and the rest adds up to the axis itself.
    EXPECT_NEAR(p.x, 0.48f, 1e-6f);
    EXPECT_NEAR(p.y, 0.6f, 1e-6f);
    EXPECT_NEAR(p.z, 0.64f, 1e-6f);
}

// ---------------------------------------------------------------------------
// lookAt
// ---------------------------------------------------------------------------
TEST(Matrix4LookAt, FacingMinusZFromTheOrigin)
{
    Matrix4 a;
    a.lookAt(0, 0, -1);
    // With up = (0, 1, 0) and forward = (0, 0, -1), left = up x forward = (-1, 0, 0), and forward
    // x left gives (0, 1, 0) back.
    expectBlock(a, Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1), 0);
    EXPECT_EQ(a[15], 1);
}

TEST(Matrix4LookAt, StraightUpAndDownUseTheZAxisAsUp)
{
    Matrix4 up;
    up.lookAt(0, 5, 0);
    // World Y is parallel to forward here, and their cross product would vanish. The expected axes
    // correspond to an up vector of -Z when looking up and +Z when looking down.
    expectBlock(up, Vector3(1, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0), 0);

    Matrix4 down;
    down.lookAt(0, -5, 0);
    expectBlock(down, Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, -1, 0), 0);
}

TEST(Matrix4LookAt, NearlyVerticalWithinEpsilonStaysFinite)
{
    // Forward x of 5e-6 is inside EPSILON: the Z axis is the up vector.
    Matrix4 a;
    a.lookAt(5e-6f, 1, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(a[i])) << i;
    // This element tells the two choices apart: with world Y as up, left would be (0, 0, -1) and
    // a[6] about 0.
    EXPECT_NEAR(a[6], -1, 1e-6f); // up is about (0, 0, -1)
}

TEST(Matrix4LookAt, KeepsTranslationAndBottomRowAndReplacesTheBlock)
{
    Matrix4 a;
    a.scale(3).rotateX(20).translate(1, 2, 3);
    a[3] = 0.25f;
    a[7] = 0.5f;
    a[11] = 0.75f;
    // The position is read from the translation (1, 2, 3), so forward is (0, 0, 10) normalised;
    // the earlier scale and rotation leave no trace in the block.
    a.lookAt(Vector3(1, 2, 13)); // +Z from the position
    expectBlock(a, Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), 0);
    EXPECT_EQ(a[3], 0.25f);
    EXPECT_EQ(a[7], 0.5f);
    EXPECT_EQ(a[11], 0.75f);
    EXPECT_EQ(a[12], 1);
    EXPECT_EQ(a[13], 2);
    EXPECT_EQ(a[14], 3);
}

TEST(Matrix4LookAt, BlockIsOrthonormalAndForwardPointsAtTheTarget)
{
    Matrix4 a;
    a.translate(1, -2, 0.5f).lookAt(4, 2, -3);
    const Vector3 l(a[0], a[1], a[2]), u(a[4], a[5], a[6]), f(a[8], a[9], a[10]);
    Vector3 toTarget = Vector3(4, 2, -3) - Vector3(1, -2, 0.5f);
    toTarget.normalize();
    // Exact equality holds only while lookAt() subtracts and normalises just as the lines above
    // do.
    EXPECT_EQ(f, toTarget);
    EXPECT_NEAR(l.dot(l), 1, 1e-6f);
    EXPECT_NEAR(u.dot(u), 1, 1e-6f);
    EXPECT_NEAR(l.dot(u), 0, 1e-6f);
    EXPECT_NEAR(l.dot(f), 0, 1e-6f);
    EXPECT_NEAR(u.dot(f), 0, 1e-6f);
    EXPECT_GT(u.y, 0); // default up keeps the world's up
    // Right-handed: left x up = forward.
    const Vector3 lu = l.cross(u);
    EXPECT_NEAR(lu.x, f.x, 1e-6f);
    EXPECT_NEAR(lu.y, f.y, 1e-6f);
    EXPECT_NEAR(lu.z, f.z, 1e-6f);
}

TEST(Matrix4LookAt, GivenUpIsUsedAtAnyLengthAndTheResultIsNormalised)
{
    Matrix4 a, b, c;
    a.translate(1, -2, 0.5f).lookAt(Vector3(4, 2, -3), Vector3(0, 1, 0));
    b.translate(1, -2, 0.5f).lookAt(Vector3(4, 2, -3), Vector3(0, 10, 0));
    c.translate(1, -2, 0.5f).lookAt(4, 2, -3, 0, 10, 0);
    EXPECT_TRUE(elementsIdentical<16>(b.get(), c.get()));
    float e[16];
    for (int i = 0; i < 16; ++i)
        e[i] = a[i];
    // A longer up vector rounds differently when normalised, so this comparison cannot be to the
    // bit.
    EXPECT_TRUE(elementsNear<16>(b.get(), e, 1e-6f));

    // A tilted up vector: the recomputed up is perpendicular and of unit length.
    Matrix4 t;
    t.lookAt(Vector3(0, 0, -1), Vector3(1, 1, 0));
    const Vector3 u(t[4], t[5], t[6]);
    EXPECT_NEAR(u.dot(u), 1, 1e-6f);
    EXPECT_NEAR(u.x, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(u.y, std::sqrt(0.5f), 1e-6f);
    EXPECT_EQ(t[10], -1);
}

TEST(Matrix4LookAt, TargetAtThePositionGivesANaNBlock)
{
    Matrix4 a;
    a.translate(1, 2, 3).lookAt(1, 2, 3);
    // Target minus position is the zero vector, which normalising turns into NaN, and the other
    // two axes are derived from it. Callers must keep the target away from the position.
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        EXPECT_TRUE(std::isnan(a[i])) << i;
    EXPECT_EQ(a[12], 1);
    EXPECT_EQ(a[13], 2);
    EXPECT_EQ(a[14], 3);
    EXPECT_EQ(a[15], 1);
}

TEST(Matrix4LookAt, UpParallelToForwardGivesNaNAxesButKeepsForward)
{
    Matrix4 a;
    a.lookAt(Vector3(0, 3, 0), Vector3(0, 1, 0));
    // The cross product of up and forward is zero, so left becomes NaN and up, derived from left,
    // follows. An up vector passed in is used as given, without the switch to Z; forward depends
    // on the target alone and survives.
    for (int i : {0, 1, 2, 4, 5, 6})
        EXPECT_TRUE(std::isnan(a[i])) << i;
    EXPECT_EQ(a[8], 0);
    EXPECT_EQ(a[9], 1);
    EXPECT_EQ(a[10], 0);
}

} // namespace
