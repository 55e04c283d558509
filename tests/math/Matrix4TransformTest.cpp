/*
 * Tests the storage of Matrix4, its product and transpose, and the translate, scale and rotate
 * calls. Each transform multiplies from the left and returns the matrix, so chained calls act in
 * the order written. Most inputs have distinct elements and a bottom row other than (0, 0, 0, 1),
 * since a plain affine matrix would hide a wrong row or a skipped term. Results are exact where no
 * rounding occurs and within a tolerance elsewhere.
 */
#include "MathTestUtil.h"
#include <viewer/math/Matrices.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace
{

// A matrix with every element distinct and a non-affine bottom row, so that a
// transform touching the wrong element or the wrong row shows.
Matrix4 sample()
{
    return Matrix4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
}

TEST(MathConstants, HaveTheirExactBitPatterns)
{
    // Many expected values in these tests depend on the last bit of these constants, so they are
    // compared as bit patterns and not as rounded decimals.
    EXPECT_EQ(floatBits(DEG_TO_RAD), 0x3C8EFA36u);
    EXPECT_EQ(floatBits(RAD_TO_DEG), 0x42652EDFu);
    EXPECT_EQ(floatBits(EPSILON), 0x3727C5ACu);
}

TEST(Matrix4Layout, IsThirtyTwoFloatsWithTheElementsFirst)
{
    static_assert(sizeof(Matrix4) == 32 * sizeof(float), "two arrays of 16 floats");
    static_assert(std::is_trivially_copyable<Matrix4>::value, "plain value");
    Matrix4 a;
    // The address of the object is also the address of its first element.
    EXPECT_EQ(static_cast<const void*>(a.get()), static_cast<const void*>(&a));
}

TEST(Matrix4Layout, DefaultIsTheIdentity)
{
    const Matrix4 a;
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Comparing bits also requires the zeros of the identity to be +0.
    EXPECT_TRUE(elementsIdentical<16>(a.get(), id));
}

TEST(Matrix4Layout, ElementsAreColumnMajor)
{
    Matrix4 a;
    a[12] = 7; // row 0, column 3: the x translation
    // Multiplying by (0, 0, 0, 1) picks out column 3.
    const Vector4 p = a * Vector4(0, 0, 0, 1);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(a.m[12], 7);
    EXPECT_EQ(a.get()[12], 7);
}

TEST(Matrix4Layout, CopyCarriesTheSecondArray)
{
    Matrix4 a;
    a.tm[5] = 42;
    const Matrix4 b = a;
    EXPECT_EQ(b.tm[5], 42);
}

TEST(Matrix4Product, IsTheColumnMajorProductAndLeavesOperands)
{
    const Matrix4 a = sample();
    Matrix4 b;
    // i * i % 7 is 0, 1, 2 or 4, so the elements are -3, -2, -1 or 1. Sums of such small integers
    // are exact, which makes the comparison below independent of the order of addition.
    for (int i = 0; i < 16; ++i)
        b[i] = float(i * i % 7) - 3;
    // Copies taken beforehand, to show that the product leaves both operands alone.
    const Matrix4 a0 = a, b0 = b;

    const Matrix4 r = a * b;
    for (int c = 0; c < 4; ++c)
    {
        for (int row = 0; row < 4; ++row)
        {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[c * 4 + k];
            EXPECT_EQ(r[c * 4 + row], sum) << "row " << row << " column " << c;
        }
    }
    EXPECT_EQ(a, a0);
    EXPECT_EQ(b, b0);
}

TEST(Matrix4Product, IdentityIsNeutralOnBothSides)
{
    const Matrix4 a = sample(), id;
    EXPECT_EQ(a * id, a);
    EXPECT_EQ(id * a, a);
}

TEST(Matrix4Transpose, SwapsAcrossTheDiagonalAndTwiceRestores)
{
    Matrix4 a = sample();
    a.transpose();
    // The fresh sample() serves as the untouched original, because transpose() works in place.
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(a[c * 4 + r], sample()[r * 4 + c]);
    }
    a.transpose();
    EXPECT_EQ(a, sample());
}

TEST(Matrix4Translate, OnTheIdentitySetsTheTranslation)
{
    Matrix4 a;
    a.translate(1, 2, 3);
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    EXPECT_TRUE(elementsIdentical<16>(a.get(), expected));

    Matrix4 b;
    b.translate(Vector3(1, 2, 3));
    EXPECT_EQ(a, b);
}

TEST(Matrix4Translate, WithNonAffineBottomRowChangesEveryColumn)
{
    Matrix4 a;
    a[3] = a[7] = a[11] = 2;
    a.translate(1, 2, 3);
    // Each column gains the translation times its bottom element: column 0 becomes (1 + 1 * 2, 0 +
    // 2 * 2, 0 + 3 * 2) = (3, 4, 6). Adding to column 3 alone would be right only for an affine
    // bottom row.
    const float expected[16] = {3, 4, 6, 2, 2, 5, 6, 2, 2, 4, 7, 2, 1, 2, 3, 1};
    EXPECT_TRUE(elementsIdentical<16>(a.get(), expected));
}

TEST(Matrix4Translate, PreMultiplies)
{
    // Scaling then translating: the translation is not scaled.
    Matrix4 a;
    a.scale(2).translate(1, 0, 0);
    EXPECT_EQ(a[12], 1);
    // Translating then scaling: it is.
    Matrix4 b;
    b.translate(1, 0, 0).scale(2);
    EXPECT_EQ(b[12], 2);
}

TEST(Matrix4Scale, ScalesRowsZeroToTwoIncludingTheTranslation)
{
    Matrix4 a = sample();
    a.scale(2, 3, 4);
    // Column 3 is included, so the x translation 13 becomes 26; only the bottom row stays.
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(a[c * 4 + 0], 2 * sample()[c * 4 + 0]);
        EXPECT_EQ(a[c * 4 + 1], 3 * sample()[c * 4 + 1]);
        EXPECT_EQ(a[c * 4 + 2], 4 * sample()[c * 4 + 2]);
        EXPECT_EQ(a[c * 4 + 3], sample()[c * 4 + 3]);
    }
    Matrix4 u = sample(), v = sample();
    EXPECT_EQ(u.scale(5), v.scale(5, 5, 5));
}

TEST(Matrix4Rotate, RotateZ90UsesTheCosineOfTheSinglePrecisionAngle)
{
    Matrix4 a;
    a.rotateZ(90);
    const float c = std::cos(1.5707965f);
    // Ties the literal to the product the library forms, so that the cosine above belongs to the
    // same angle.
    EXPECT_EQ(floatBits(1.5707965f), floatBits(90.0f * DEG_TO_RAD));
    EXPECT_NE(c, 0.0f);
    // The rounded angle lies about 1.6e-7 above a true quarter turn, hence a small negative cosine
    // where exact arithmetic gives 0.
    EXPECT_NEAR(c, -1.6e-7f, 0.05e-7f);
    EXPECT_EQ(a[0], c);
    EXPECT_EQ(a[5], c);
    EXPECT_EQ(a[1], 1);
    EXPECT_EQ(a[4], -1);
}

TEST(Matrix4Rotate, RotationsUseSineAndCosineOfTheSinglePrecisionAngle)
{
    // Three full turns each way. The rounding that builds up in angle does no harm, as both sides
    // start from the same value.
    for (float angle = -1080; angle <= 1080; angle += 0.37f)
    {
        const float theta = angle * DEG_TO_RAD;
        const std::uint32_t s = floatBits(std::sin(theta)), c = floatBits(std::cos(theta));
        Matrix4 z, x, r;
        z.rotateZ(angle);
        x.rotateX(angle);
        r.rotate(angle, 0, 0, 1);
        ASSERT_EQ(floatBits(z[0]), c) << angle;
        ASSERT_EQ(floatBits(z[1]), s) << angle;
        // Element 6 is row 2, column 1 and element 9 is row 1, column 2, so the sine is positive
        // below the diagonal and negative above it.
        ASSERT_EQ(floatBits(x[6]), s) << angle;
        ASSERT_EQ(floatBits(x[9]), floatBits(-std::sin(theta))) << angle;
        // With the axis (0, 0, 1) the formula x x (1 - c) + c reduces to c without rounding.
        ASSERT_EQ(floatBits(r[0]), c) << angle;
    }
}

struct RowCase
{
    const char* name;
    // Pointer to a member function, so one loop can run all three rotations.
    Matrix4& (Matrix4::*rotation)(float);
    int untouchedRows[2];
};

const RowCase rowCases[] = {
    {"X", &Matrix4::rotateX, {0, 3}},
    {"Y", &Matrix4::rotateY, {1, 3}},
    {"Z", &Matrix4::rotateZ, {2, 3}},
};

TEST(Matrix4Rotate, AxisRotationsTouchOnlyTheirTwoRows)
{
    for (const RowCase& rc : rowCases)
    {
        SCOPED_TRACE(rc.name);
        Matrix4 a = sample();
        (a.*rc.rotation)(33);
        for (int row : rc.untouchedRows)
        {
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(floatBits(a[c * 4 + row]), floatBits(sample()[c * 4 + row]));
        }
        // Two rows of four elements must all change; without this count a rotation that did
        // nothing would pass the checks above.
        int changed = 0;
        for (int i = 0; i < 16; ++i)
            changed += a[i] != sample()[i];
        EXPECT_EQ(changed, 8);
    }
}

TEST(Matrix4Rotate, AxisRotationsFollowTheRightHandRule)
{
    // A quarter turn about X takes +Y to +Z, about Y takes +Z to +X, about Z
    // takes +X to +Y.
    const float tol = 1e-6f;
    Matrix4 rx, ry, rz;
    rx.rotateX(90);
    ry.rotateY(90);
    rz.rotateZ(90);
    // The fourth component is 0, which makes these directions that no translation could move.
    const Vector4 y = rx * Vector4(0, 1, 0, 0);
    const Vector4 x = ry * Vector4(0, 0, 1, 0);
    const Vector4 z = rz * Vector4(1, 0, 0, 0);
    EXPECT_NEAR(y.z, 1, tol);
    EXPECT_NEAR(y.y, 0, tol);
    EXPECT_NEAR(x.x, 1, tol);
    EXPECT_NEAR(x.z, 0, tol);
    EXPECT_NEAR(z.y, 1, tol);
    EXPECT_NEAR(z.x, 0, tol);
}

TEST(Matrix4Rotate, RotationThenItsOppositeRestores)
{
    Matrix4 a = sample();
    a.rotateY(37).rotateY(-37);
    float expected[16];
    for (int i = 0; i < 16; ++i)
        expected[i] = sample()[i];
    // The two rotations round separately on elements up to 16, so the original comes back only
    // approximately.
    EXPECT_TRUE(elementsNear<16>(a.get(), expected, 1e-5f));
}

TEST(Matrix4Rotate, OrderMatters)
{
    Matrix4 a, b;
    a.rotateX(30).rotateY(40);
    b.rotateY(40).rotateX(30);
    EXPECT_NE(a, b);
    // Pre-multiplication: the later rotation acts last, so a == Ry * Rx.
    Matrix4 rx, ry;
    rx.rotateX(30);
    ry.rotateY(40);
    const Matrix4 ryrx = ry * rx;
    float expected[16];
    for (int i = 0; i < 16; ++i)
        expected[i] = ryrx[i];
    EXPECT_TRUE(elementsNear<16>(a.get(), expected, 1e-6f));
}

TEST(Matrix4Rotate, CameraCompositionTurnsThenPushesAway)
{
    Matrix4 view;
    // The call order is the order of action: translating first would take the point to (1, 0, -5)
    // and then turn it to (-5, 0, -1).
    view.rotateY(90).rotateX(0).translate(0, 0, -5);
    // +X turns to -Z about Y, then is pushed 5 further along -Z.
    const Vector4 p = view * Vector4(1, 0, 0, 1);
    EXPECT_NEAR(p.x, 0, 1e-6f);
    EXPECT_NEAR(p.z, -6, 1e-6f);
}

} // namespace
