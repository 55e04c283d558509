/*
 * Checks Matrix2 and Matrix3 against results worked out by hand: storage layout, inversion,
 * determinant, transpose, arithmetic and the angle. Elements are listed column by column
 * throughout. Depending on whether rounding can enter, a result is compared to the bit, by plain
 * equality or within a tolerance. The tests share nothing but constants, so they can run in any
 * order.
 */
#include "MathTestUtil.h"
#include <viewer/math/Matrices.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <type_traits>

namespace
{

TEST(Matrix23Layout, HoldExactlyTheirElements)
{
    static_assert(sizeof(Matrix2) == 4 * sizeof(float), "four floats");
    static_assert(sizeof(Matrix3) == 9 * sizeof(float), "nine floats");
    static_assert(std::is_trivially_copyable<Matrix3>::value, "plain value");
    const Matrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(a.get()[3], 4); // row 0, column 1
    EXPECT_EQ((Matrix3() * Vector3(1, 2, 3)), Vector3(1, 2, 3));
    EXPECT_EQ((a * Vector3(0, 1, 0)), Vector3(4, 5, 6)); // column 1
}

struct Invert2Case
{
    const char* name;
    float in[4];
    float out[4]; // compared to the bit
};

// (m[3] k, -m[1] k, -m[2] k, m[0] k) with k = 1 / det, computed once.
constexpr float K_ABOVE = 1.0f / (1.0f * 0.000011f);

// The signs of zero follow from the formula: for Diagonal, det = 8 and k = 0.125, so -m[1] k is -0
// * 0.125 = -0, while a singular input gets a fresh identity with +0. In QuarterTurn, det = 0 * 0
// - (-1) * 1 = 1, so the off-diagonal elements just change sign.
const Invert2Case invert2Cases[] = {
    {"DeterminantEqualToEpsilonIsSingular", {1, 0, 0, 0.00001f}, {1, 0, 0, 1}},
    {"NegativeDeterminantAtTheBoundIsSingular", {1, 0, 0, -0.00001f}, {1, 0, 0, 1}},
    {"ZeroDeterminantIsSingular", {1, 2, 2, 4}, {1, 0, 0, 1}},
    {"JustAboveEpsilonInverts", {1, 0, 0, 0.000011f}, {0.000011f * K_ABOVE, -0.0f, -0.0f, K_ABOVE}},
    {"Diagonal", {2, 0, 0, 4}, {0.5f, -0.0f, -0.0f, 0.25f}},
    {"QuarterTurn", {0, 1, -1, 0}, {0, -1, 1, 0}},
};

TEST(Matrix2, InvertFollowsTheEpsilonRuleAndTheAdjugate)
{
    for (const Invert2Case& c : invert2Cases)
    {
        SCOPED_TRACE(c.name);
        Matrix2 a(c.in);
        Matrix2& r = a.invert();
        EXPECT_EQ(&r, &a);
        EXPECT_TRUE(elementsIdentical<4>(a.get(), c.out));
    }
    // The table takes K_ABOVE for granted, so its value is pinned here separately.
    EXPECT_NEAR(K_ABOVE, 90909.09f, 0.01f);
}

TEST(Matrix2, NaNDeterminantSpreadsInsteadOfGivingTheIdentity)
{
    // The determinant is NaN, and a comparison such as |det| <= EPSILON is false for NaN, so the
    // singular case is not taken and 1 / det carries the NaN on.
    Matrix2 a(NAN, 0, 0, 1);
    a.invert();
    EXPECT_TRUE(std::isnan(a[0]) || std::isnan(a[3]));
}

TEST(Matrix2, DeterminantTransposeAndBlockArithmetic)
{
    EXPECT_EQ(Matrix2(2, 0, 0, 4).getDeterminant(), 8);
    EXPECT_EQ(Matrix2(1, 2, 3, 4).getDeterminant(), 1 * 4 - 2 * 3);
    Matrix2 t(1, 2, 3, 4);
    EXPECT_EQ(t.transpose(), Matrix2(1, 3, 2, 4));

    // Column-major: (1 3; 2 4) * (5 7; 6 8) = (23 31; 34 46).
    EXPECT_EQ(Matrix2(1, 2, 3, 4) * Matrix2(5, 6, 7, 8), Matrix2(23, 34, 31, 46));
    EXPECT_EQ(Matrix2(5, 6, 7, 8) - Matrix2(1, 2, 3, 4), Matrix2(4, 4, 4, 4));
    EXPECT_EQ(-Matrix2(1, -2, 3, 0), Matrix2(-1, 2, -3, -0.0f));
}

TEST(Matrix2, AngleOfAQuarterTurnIsJustBelowNinety)
{
    const float angle = Matrix2(0, 1, -1, 0).getAngle();
    EXPECT_NE(angle, 90.0f);
    // Floats just below 90 are about 7.6e-6 apart, so this tolerance admits only the nearest
    // neighbour of 90.
    EXPECT_NEAR(angle, 89.999992f, 2e-6f);
    EXPECT_LT(Matrix2(0, -1, 1, 0).getAngle(), -89.99f);
}

TEST(Matrix3, TransposeTwiceRestoresAndKeepsTheDiagonal)
{
    const Matrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    Matrix3 t = a;
    t.transpose();
    EXPECT_EQ(t, Matrix3(1, 4, 7, 2, 5, 8, 3, 6, 9));
    t.transpose();
    EXPECT_EQ(t, a);
}

TEST(Matrix3, DeterminantMatchesTheExpansion)
{
    EXPECT_EQ(Matrix3().getDeterminant(), 1);
    EXPECT_EQ(Matrix3(2, 0, 0, 0, 3, 0, 0, 0, 4).getDeterminant(), 24);
    EXPECT_EQ(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 10).getDeterminant(), -3);
}

TEST(Matrix3, SingularMatricesInvertToTheIdentity)
{
    const Matrix3 singular[] = {
        Matrix3(1, 2, 3, 1, 2, 3, 4, 5, 7),        // two equal columns
        Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 0.00001f), // det equal to EPSILON
        Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0),
    };
    for (const Matrix3& s : singular)
    {
        Matrix3 a = s;
        a.invert();
        EXPECT_EQ(a, Matrix3());
    }
    Matrix3 b(1, 0, 0, 0, 1, 0, 0, 0, 0.000011f);
    b.invert();
    EXPECT_NEAR(b[8], 90909.09f, 0.01f);
    // This element is 0.000011 * (1 / 0.000011), which has to round back to exactly 1.
    EXPECT_EQ(b[0], 1);
}

TEST(Matrix3, InverseOfAUnimodularMatrixIsExact)
{
    // Rows (1 2 3; 0 1 4; 0 0 1): det 1, integer inverse (1 -2 5; 0 1 -4; 0 0 1).
    Matrix3 a(1, 0, 0, 2, 1, 0, 3, 4, 1);
    // With det = 1 the factor 1 / det is exactly 1 and all terms are small integers, so the
    // inverse can be compared without a tolerance.
    ASSERT_EQ(a.getDeterminant(), 1);
    a.invert();
    EXPECT_EQ(a, Matrix3(1, 0, 0, -2, 1, 0, 5, -4, 1));
}

TEST(Matrix3, ProductWithItsInverseIsTheIdentity)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int n = 0; n < 200; ++n)
    {
        Matrix3 a;
        // Indices 0, 4 and 8 are the diagonal and get values from 2 to 4, the others lie between
        // -1 and 1; this steers the inputs clear of the singular rule.
        for (int i = 0; i < 9; ++i)
            a[i] = u(rng) + (i % 4 == 0 ? 3.0f : 0.0f); // diagonally dominant
        Matrix3 inv = a;
        inv.invert();
        const Matrix3 p = a * inv;
        const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        ASSERT_TRUE(elementsNear<9>(p.get(), id, 1e-5f)) << "case " << n;
    }
}

} // namespace
