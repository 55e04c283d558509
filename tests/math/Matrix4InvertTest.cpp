// Matrix4 inversion and decomposition. Sections, in order: determinant, cofactor and rotation
// block; invert()'s choice of method; the four methods; Euler angles.
#include "MathTestUtil.h"
#include <viewer/math/Matrices.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{

// A rigid transform: rotation about a tilted axis and a translation.
Matrix4 rigid()
{
    // Each call multiplies from the left, so the translation acts last and column 3 holds exactly
    // (3, -2, 5).
    Matrix4 a;
    a.rotateZ(25).rotateY(-40).rotateX(70).translate(3, -2, 5);
    return a;
}

// A block with two equal columns (singular) and a translation.
Matrix4 singularBlock(float m15)
{
    // Columns 0 and 1 are both (1, 2, 3, 0) and the translation is (7, 8, 9). The argument picks
    // the path in invert(): 1 makes the bottom row affine, any other value does not.
    Matrix4 a(1, 2, 3, 0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, m15);
    return a;
}

// Well-conditioned, full 4x4 with a non-affine bottom row.
Matrix4 randomGeneral(std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-1, 1);
    Matrix4 a;
    // Indices 0, 5, 10 and 15 are the diagonal and lie between 3 and 5, while the three others in
    // a row add up to at most 3 in size, so the determinant stays away from zero.
    for (int i = 0; i < 16; ++i)
        a[i] = u(rng) + (i % 5 == 0 ? 4.0f : 0.0f);
    return a;
}

// invertGeneral() as written out: each adjugate entry is getCofactor() of the
// 3x3 left after removing row c and column r, the remaining elements taken
// column by column, signed and multiplied by 1/det.
Matrix4 referenceGeneralInverse(const Matrix4& a)
{
    const float det = a.getDeterminant();
    // The bound itself counts as singular. A NaN determinant fails this test and goes on to the
    // division.
    if (std::fabs(det) <= EPSILON)
        return Matrix4();
    const float k = 1.0f / det;
    Matrix4 r;
    for (int c = 0; c < 4; ++c)
    {
        for (int row = 0; row < 4; ++row)
        {
            float e[9];
            int n = 0;
            for (int cc = 0; cc < 4; ++cc)
            {
                for (int rr = 0; rr < 4; ++rr)
                {
                    // Source column "row" and source row "c" are dropped, which builds the
                    // transposition of the adjugate into the loop. For c = 1, row = 0 the elements
                    // kept are 4, 6, 7, 8, 10, 11, 12, 14 and 15, and the odd sum 1 negates the
                    // result stored in r[4].
                    if (cc != row && rr != c)
                        e[n++] = a[cc * 4 + rr];
                }
            }
            const float cof = a.getCofactor(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]);
            // Multiplying by the rounded reciprocal is not the same as dividing by det: it rounds
            // twice, and the bits would differ now and then.
            const float v = cof * k;
            r[c * 4 + row] = ((row + c) % 2) ? -v : v;
        }
    }
    return r;
}

// ---------------------------------------------------------------------------
// Determinant, cofactor, rotation block
// ---------------------------------------------------------------------------
TEST(Matrix4Determinant, ExpandsAlongTheFirstColumn)
{
    EXPECT_EQ(Matrix4().getDeterminant(), 1);
    Matrix4 a;
    a[15] = 2;
    EXPECT_EQ(a.getDeterminant(), 2);
    // The columns advance by a constant step, so they are linearly dependent, and the small
    // integers make the zero exact.
    EXPECT_EQ(Matrix4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16).getDeterminant(), 0);
    // Swapping two columns flips the sign.
    Matrix4 p(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_EQ(p.getDeterminant(), -1);
}

TEST(Matrix4Determinant, CofactorUsesOnlyItsArguments)
{
    const Matrix4 a; // the identity, which must not leak in
    EXPECT_EQ(a.getCofactor(2, 0, 0, 0, 3, 0, 0, 0, 4), 24);
    EXPECT_EQ(a.getCofactor(1, 2, 3, 4, 5, 6, 7, 8, 10), -3);
}

TEST(Matrix4Determinant, RotationMatrixIsTheUpperLeftBlock)
{
    const Matrix4 a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    // The block skips elements 3, 7 and 11, the bottom row, and stops before the translation at
    // 12.
    EXPECT_EQ(a.getRotationMatrix(), Matrix3(1, 2, 3, 5, 6, 7, 9, 10, 11));
}

// ---------------------------------------------------------------------------
// invert(): the chooser
// ---------------------------------------------------------------------------
TEST(Matrix4Invert, RigidTransformTakesTheAffinePath)
{
    const Matrix4 a = rigid();
    Matrix4 inv = a, affine = a, general = a;
    inv.invert();
    affine.invertAffine();
    general.invertGeneral();
    EXPECT_TRUE(elementsIdentical<16>(inv.get(), affine.get()));
    // If both methods happened to give the same bits for this input, the check above would pass
    // whichever path was taken.
    EXPECT_FALSE(elementsIdentical<16>(affine.get(), general.get())) << "cannot tell the paths";
    EXPECT_TRUE(isIdentity(a * inv, 1e-5f));
    EXPECT_TRUE(isIdentity(inv * a, 1e-5f));
}

TEST(Matrix4Invert, AnythingButAnExactAffineBottomRowTakesTheGeneralPath)
{
    // One float step above 1. Together with the 1e-30 entries it shows that the bottom row is
    // compared exactly, with no tolerance.
    const float almostOne = std::nextafter(1.0f, 2.0f);
    struct
    {
        int index;
        float value;
    } const bottoms[] = {{15, almostOne}, {15, 2}, {3, 1e-30f}, {7, -1e-30f}, {11, NAN}, {15, NAN}};
    for (const auto& b : bottoms)
    {
        SCOPED_TRACE(b.index);
        Matrix4 a = rigid();
        a[b.index] = b.value;
        Matrix4 inv = a, general = a;
        inv.invert();
        general.invertGeneral();
        // The general inverse may hold NaN here, which is why the results are compared by their
        // bits.
        EXPECT_TRUE(elementsIdentical<16>(inv.get(), general.get()));
    }
}

TEST(Matrix4Invert, NegativeZeroInTheBottomRowStillCountsAsAffine)
{
    Matrix4 a = rigid();
    // -0 == 0 holds for floats, so a comparison by value takes the affine path, where a comparison
    // of bits would not.
    a[3] = -0.0f;
    Matrix4 inv = a, affine = a;
    inv.invert();
    affine.invertAffine();
    EXPECT_TRUE(elementsIdentical<16>(inv.get(), affine.get()));
}

TEST(Matrix4Invert, SingularAffineGivesIdentityBlockWithTranslationNegated)
{
    Matrix4 a = singularBlock(1);
    // The affine path replaces the singular block by the identity and still computes -(I * t), so
    // the result is no inverse: the translation (7, 8, 9) becomes (-7, -8, -9).
    a.invert();
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -7, -8, -9, 1};
    // A tolerance of 0 demands equal values but lets -0 pass for 0.
    EXPECT_TRUE(elementsNear<16>(a.get(), expected, 0));
}

TEST(Matrix4Invert, SingularNonAffineGivesTheIdentity)
{
    Matrix4 a = singularBlock(2);
    ASSERT_NE(a.getDeterminant(), a.getDeterminant() + 1); // finite
    // The bottom right element 2 selects the general path, which resets the whole matrix, so the
    // translation is lost as well.
    a.invert();
    EXPECT_EQ(a, Matrix4());
}

// ---------------------------------------------------------------------------
// The four methods
// ---------------------------------------------------------------------------
TEST(Matrix4InvertGeneral, DeterminantAtEpsilonIsSingularAndJustAboveInverts)
{
    Matrix4 a;
    a[15] = 0.00001f;
    // Makes sure the input really sits on the bound; otherwise the next check would not tell <=
    // from <.
    ASSERT_EQ(a.getDeterminant(), EPSILON);
    a.invertGeneral();
    EXPECT_EQ(a, Matrix4());

    Matrix4 n;
    n[10] = -0.00001f; // |det| at the bound, negative
    n.invertGeneral();
    EXPECT_EQ(n, Matrix4());

    Matrix4 b;
    b[15] = 0.000011f;
    b.invertGeneral();
    // The cofactor of this element is 1, so the result is the reciprocal of the determinant
    // itself.
    EXPECT_EQ(b[15], 1.0f / 0.000011f);
    EXPECT_EQ(b[0], 1);
}

TEST(Matrix4InvertGeneral, MatchesTheCofactorFormulaToTheBit)
{
    std::mt19937 rng(11);
    for (int n = 0; n < 500; ++n)
    {
        const Matrix4 a = randomGeneral(rng);
        Matrix4 inv = a;
        inv.invertGeneral();
        const Matrix4 expected = referenceGeneralInverse(a);
        // Equal bits require the library to form the same products in the same order as the
        // reference.
        ASSERT_TRUE(elementsIdentical<16>(inv.get(), expected.get())) << "case " << n;
    }
}

TEST(Matrix4InvertGeneral, ProductWithTheInverseIsTheIdentity)
{
    std::mt19937 rng(12);
    for (int n = 0; n < 200; ++n)
    {
        const Matrix4 a = randomGeneral(rng);
        Matrix4 inv = a;
        inv.invertGeneral();
        ASSERT_TRUE(isIdentity(a * inv, 1e-5f)) << "case " << n;
    }
}

TEST(Matrix4InvertGeneral, NaNSpreadsInsteadOfGivingTheIdentity)
{
    Matrix4 a;
    // One NaN on the diagonal makes the determinant NaN, which is not <= EPSILON, so 1 / det
    // spreads it to elements that held ordinary numbers.
    a[5] = NAN;
    a.invertGeneral();
    EXPECT_TRUE(std::isnan(a[0]));
}

TEST(Matrix4InvertAffine, InvertsScaledBlocksAndKeepsTheBottomRow)
{
    Matrix4 a = rigid();
    // Scaling unevenly after the rotation leaves a block whose inverse is not its transpose, so
    // the 3x3 inverse is really needed.
    a.scale(2, 0.5f, 3);
    Matrix4 inv = a;
    inv.invertAffine();
    EXPECT_TRUE(isIdentity(a * inv, 1e-5f));

    Matrix4 b = a;
    b[3] = 5; // not affine: the method assumes it is and leaves the row
    b[15] = 7;
    b.invertAffine();
    EXPECT_EQ(b[3], 5);
    EXPECT_EQ(b[15], 7);
    // The other twelve elements match the inverse taken without the altered row, so the method
    // does not let the bottom row influence them.
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14})
        EXPECT_EQ(b[i], inv[i]) << i;
}

TEST(Matrix4InvertAffine, TranslationIsMinusTheInverseBlockTimesT)
{
    Matrix4 a;
    // The translation comes after the scaling and stays (2, 4, 8). The inverse block is diag(0.5,
    // 0.25, 0.125), so each component is -(0.5 * 2) = -(0.25 * 4) = -(0.125 * 8) = -1, exact
    // because all factors are powers of two.
    a.scale(2, 4, 8).translate(2, 4, 8);
    a.invertAffine();
    const float expected[16] = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -1, -1, -1, 1};
    EXPECT_TRUE(elementsNear<16>(a.get(), expected, 0));
}

TEST(Matrix4InvertEuclidean, InvertsRigidTransformsOnly)
{
    const Matrix4 a = rigid();
    Matrix4 e = a;
    e.invertEuclidean();
    EXPECT_TRUE(isIdentity(a * e, 1e-5f));

    Matrix4 scaled = a;
    scaled.scale(2);
    Matrix4 euclid = scaled, affine = scaled;
    euclid.invertEuclidean();
    affine.invertAffine();
    // The block is 2R and its transpose 2R^T, so their product is 4I instead of I.
    EXPECT_FALSE(isIdentity(scaled * euclid, 1e-3f)); // only transposes
    EXPECT_TRUE(isIdentity(scaled * affine, 1e-5f));
}

TEST(Matrix4InvertEuclidean, TransposesTheBlockAndLeavesTheBottomRow)
{
    Matrix4 a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    // The first translation element is -(13 + 28 + 45) = -86. Using the block after its
    // transposition would pair 13, 14, 15 with 1, 5, 9 and give another number.
    a.invertEuclidean();
    // t' = -(old block)^T t, from the elements before the transpose.
    const float expected[16] = {1,
                                5,
                                9,
                                4,
                                2,
                                6,
                                10,
                                8,
                                3,
                                7,
                                11,
                                12,
                                -(1 * 13 + 2 * 14 + 3 * 15),
                                -(5 * 13 + 6 * 14 + 7 * 15),
                                -(9 * 13 + 10 * 14 + 11 * 15),
                                16};
    EXPECT_TRUE(elementsNear<16>(a.get(), expected, 0));
}

TEST(Matrix4InvertProjective, InvertsAPerspectiveProjection)
{
    // An OpenGL perspective frustum: the bottom row is (0, 0, -1, 0).
    const float n = 0.1f, f = 100.0f;
    Matrix4 p(1.3f, 0, 0, 0, 0, 1.7f, 0, 0, 0.1f, 0.2f, -(f + n) / (f - n), -1, 0, 0,
              -2 * f * n / (f - n), 0);
    // The zero at index 15 does no harm, because the matrix is split into 2x2 blocks: the upper
    // left one is diag(1.3, 1.7), and with a zero lower left block S is the lower right one, whose
    // determinant is about -0.2.
    Matrix4 inv = p;
    inv.invertProjective();
    EXPECT_TRUE(isIdentity(p * inv, 1e-5f));

    std::mt19937 rng(13);
    for (int k = 0; k < 100; ++k)
    {
        // The dominant diagonal also keeps the upper left 2x2 block invertible, which this method
        // relies on.
        const Matrix4 a = randomGeneral(rng);
        Matrix4 b = a;
        b.invertProjective();
        ASSERT_TRUE(isIdentity(a * b, 1e-5f)) << "case " << k;
    }
}

TEST(Matrix4InvertProjective, SingularSchurComplementGivesTheIdentity)
{
    // P = I, Q = I, U = I, V = I: S = V - U Q = 0.
    Matrix4 a(1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1);
    // Columns 0 and 2 are equal, so the matrix itself is singular too.
    a.invertProjective();
    EXPECT_EQ(a, Matrix4());
}

TEST(Matrix4InvertProjective, SingularUpperLeftBlockCarriesOnWithTheIdentity)
{
    // The permutation (0 I; I 0) is its own inverse, but P = 0 is replaced by
    // the identity: S = -I, and the result is (0 I; I -I).
    Matrix4 a(0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0);
    a.invertProjective();
    // This is the exact inverse of (I I; I 0), the input with its upper left block replaced, and
    // not of the input. Callers therefore need an invertible upper left 2x2 block.
    const Matrix4 expected(0, 0, 1, 0, 0, 0, 0, 1, 1, 0, -1, 0, 0, 1, 0, -1);
    EXPECT_EQ(a, expected);
}

// ---------------------------------------------------------------------------
// Euler angles
// ---------------------------------------------------------------------------
struct AngleCase
{
    // Since each rotation multiplies from the left, the matrix is Rx(pitch) * Ry(yaw) * Rz(roll).
    // The inputs are listed in the order of application, the expected vector in the order x, y, z.
    const char* name;
    float roll, yaw, pitch; // applied as rotateZ, then rotateY, then rotateX
    Vector3 expected;       // (x, y, z) = (pitch, yaw, roll)
    float tol;
};

// A pitch of 100 turns the yaw of 20 into 180 - 20 = 160. At a yaw of 90, roll and pitch turn
// about the same axis, so only their sum 40 + 30 = 70 is recovered, as pitch. A roll of 90 makes
// m[0] about 0 and folds as well: for yaw 20 and pitch 10 the expected 93.45 is atan2(0.985,
// -0.059).
const AngleCase angleCases[] = {
    {"Regular", 30, 20, 10, {10, 20, 30}, 1e-4f},
    {"Negative", -30, -20, -10, {-10, -20, -30}, 1e-4f},
    {"PitchBeyondNinetyReflectsTheYaw", 30, 20, 100, {100, 160, 30}, 1e-4f},
    {"YawOfNinetyFoldsTheRoll", 40, 90, 30, {70, 90, 0}, 1e-4f},
    {"RollOfNinetyFolds", 90, 0, 0, {90, 0, 0}, 1e-4f},
    {"RollOfNinetyWithYawAndPitchFolds", 90, 20, 10, {93.45f, 20, 0}, 0.01f},
};

TEST(Matrix4GetAngle, RecoversOrFoldsTheEulerAngles)
{
    for (const AngleCase& c : angleCases)
    {
        SCOPED_TRACE(c.name);
        Matrix4 a;
        a.rotateZ(c.roll).rotateY(c.yaw).rotateX(c.pitch);
        const Vector3 angle = a.getAngle();
        EXPECT_NEAR(angle.x, c.expected.x, c.tol);
        EXPECT_NEAR(angle.y, c.expected.y, c.tol);
        EXPECT_NEAR(angle.z, c.expected.z, c.tol);
    }
}

TEST(Matrix4GetAngle, FoldedBranchStartsStrictlyInsideEpsilon)
{
    // m[0] = EPSILON exactly is not folded; just inside it is.
    Matrix4 a;
    a[0] = EPSILON;
    a[4] = -1; // roll = atan2(1, EPSILON): about 90
    // atan2(1, 0.00001) is about 89.9994 degrees, so the tolerance has to be wider than 0.0006.
    EXPECT_NEAR(a.getAngle().z, 90, 1e-3f);
    a[0] = std::nextafter(EPSILON, 0.0f);
    EXPECT_EQ(a.getAngle().z, 0);
    // The bound is excluded on the negative side too; the roll is then slightly more than 90
    // instead of 0.
    a[0] = -EPSILON;
    EXPECT_NE(a.getAngle().z, 0);
}

TEST(Matrix4GetAngle, BlockThatIsNoRotationGivesNaNYaw)
{
    Matrix4 a;
    // Element 8 holds the sine of the yaw, and 1.5 has no arcsine.
    a[8] = 1.5f;
    EXPECT_TRUE(std::isnan(a.getAngle().y));
}

TEST(Matrix3GetAngle, IsTheMatrix4DecompositionOnTheBlock)
{
    for (const AngleCase& c : angleCases)
    {
        SCOPED_TRACE(c.name);
        Matrix4 a;
        a.rotateZ(c.roll).rotateY(c.yaw).rotateX(c.pitch);
        const Vector3 four = a.getAngle();
        const Vector3 three = a.getRotationMatrix().getAngle();
        // Equal bits mean that both classes must do the same steps in the same order, folded cases
        // included.
        EXPECT_EQ(floatBits(three.x), floatBits(four.x));
        EXPECT_EQ(floatBits(three.y), floatBits(four.y));
        EXPECT_EQ(floatBits(three.z), floatBits(four.z));
    }
    Matrix3 odd;
    // Row 0, column 2 is element 6 in a Matrix3 and element 8 in a Matrix4.
    odd[6] = -1.5f;
    EXPECT_TRUE(std::isnan(odd.getAngle().y));
}

} // namespace
