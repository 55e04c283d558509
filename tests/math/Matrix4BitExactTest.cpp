// The fast paths of the library must give the same bits as the operations
// written out element by element. Each reference below is the plain formula;
// random inputs cover signs, magnitudes and the lanes of every column.
#include "MathTestUtil.h"
#include <viewer/math/Matrices.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{

// googletest builds a new fixture object for each test, so the generator starts from the same seed
// every time: a failing round number can be reproduced, and neither the order nor the selection of
// tests changes the inputs. Adding or moving a draw inside a test changes all its later inputs.
class BitExact : public testing::Test
{
protected:
    std::mt19937 rng{99};

    Matrix4 anyMatrix()
    {
        std::uniform_real_distribution<float> u(-8, 8);
        Matrix4 a;
        for (int i = 0; i < 16; ++i)
            a[i] = u(rng);
        return a;
    }
};

const int ROUNDS = 2000;

TEST_F(BitExact, ProductIsTheSumOverKInOrder)
{
    for (int n = 0; n < ROUNDS; ++n)
    {
        const Matrix4 a = anyMatrix(), b = anyMatrix();
        float expected[16];
        // Float addition is not associative, so the terms must be added from k = 0 to k = 3, left
        // to right. For c = 1, r = 2 this is a[2] * b[4] + a[6] * b[5] + a[10] * b[6] + a[14] *
        // b[7]. A fused multiply-add on one side only would skip a rounding and could change the
        // last bit.
        for (int c = 0; c < 4; ++c)
        {
            for (int r = 0; r < 4; ++r)
                expected[c * 4 + r] = a[r] * b[c * 4] + a[4 + r] * b[c * 4 + 1] +
                                      a[8 + r] * b[c * 4 + 2] + a[12 + r] * b[c * 4 + 3];
        }
        ASSERT_TRUE(elementsIdentical<16>((a * b).get(), expected)) << "round " << n;
    }
}

TEST_F(BitExact, InvertAffineIsTheMatrix3InverseOfTheBlock)
{
    for (int n = 0; n < ROUNDS; ++n)
    {
        Matrix4 a = anyMatrix();
        // Copying column 1 over column 2 makes the block singular up to rounding. Whichever way
        // Matrix3::invert() then decides, the reference below uses the same r, so both sides must
        // agree.
        if (n % 7 == 0) // a singular block now and then
        {
            a[8] = a[4];
            a[9] = a[5];
            a[10] = a[6];
        }
        Matrix3 r = a.getRotationMatrix();
        r.invert();
        const float tx = a[12], ty = a[13], tz = a[14];
        // Filled before the call, because invertAffine() overwrites its input. The minus sign
        // stands outside the sum on purpose: a sum of +0 then gives -0, whereas adding negated
        // terms could give +0.
        const float expected[16] = {r[0],
                                    r[1],
                                    r[2],
                                    a[3],
                                    r[3],
                                    r[4],
                                    r[5],
                                    a[7],
                                    r[6],
                                    r[7],
                                    r[8],
                                    a[11],
                                    -(r[0] * tx + r[3] * ty + r[6] * tz),
                                    -(r[1] * tx + r[4] * ty + r[7] * tz),
                                    -(r[2] * tx + r[5] * ty + r[8] * tz),
                                    a[15]};
        a.invertAffine();
        ASSERT_TRUE(elementsIdentical<16>(a.get(), expected)) << "round " << n;
    }
}

TEST_F(BitExact, InvertEuclideanTransposesAndNegatesRTransposeT)
{
    for (int n = 0; n < ROUNDS; ++n)
    {
        // The block is random and no rotation, so the result is not a true inverse; what is tested
        // is the arithmetic the method performs.
        Matrix4 a = anyMatrix();
        const float tx = a[12], ty = a[13], tz = a[14];
        const float expected[16] = {a[0],
                                    a[4],
                                    a[8],
                                    a[3],
                                    a[1],
                                    a[5],
                                    a[9],
                                    a[7],
                                    a[2],
                                    a[6],
                                    a[10],
                                    a[11],
                                    -(a[0] * tx + a[1] * ty + a[2] * tz),
                                    -(a[4] * tx + a[5] * ty + a[6] * tz),
                                    -(a[8] * tx + a[9] * ty + a[10] * tz),
                                    a[15]};
        a.invertEuclidean();
        ASSERT_TRUE(elementsIdentical<16>(a.get(), expected)) << "round " << n;
    }
}

TEST_F(BitExact, RotateBuildsRFromTheFormulaAndPreMultiplies)
{
    std::uniform_real_distribution<float> u(-2, 2);
    for (int n = 0; n < ROUNDS; ++n)
    {
        Matrix4 a = anyMatrix();
        // Angles run from -800 to 800 degrees, more than two full turns each way.
        const float angle = 400 * u(rng), x = u(rng), y = u(rng), z = u(rng); // any length
        const float theta = angle * DEG_TO_RAD;
        const float s = std::sin(theta), c = std::cos(theta), c1 = 1 - c;
        // Indexed as r[row][column], unlike the flat column-major arrays around it.
        const float r[3][3] = {{x * x * c1 + c, x * y * c1 - z * s, x * z * c1 + y * s},
                               {x * y * c1 + z * s, y * y * c1 + c, y * z * c1 - x * s},
                               {x * z * c1 - y * s, y * z * c1 + x * s, z * z * c1 + c}};
        float expected[16];
        for (int col = 0; col < 4; ++col)
        {
            // Three terms are enough, since the rotation has zeros in its fourth column; the
            // translation (col = 3) is rotated like the other columns.
            for (int i = 0; i < 3; ++i)
                expected[col * 4 + i] =
                    r[i][0] * a[col * 4] + r[i][1] * a[col * 4 + 1] + r[i][2] * a[col * 4 + 2];
            expected[col * 4 + 3] = a[col * 4 + 3];
        }
        a.rotate(angle, x, y, z);
        ASSERT_TRUE(elementsIdentical<16>(a.get(), expected)) << "round " << n;
    }
}

TEST_F(BitExact, SpecialValuesInTheBottomRowSurviveTheInPlaceInverses)
{
    // NaN and infinity in the untouched lanes must come through unchanged.
    const float specials[] = {NAN, INFINITY, -INFINITY, -0.0f};
    for (float v : specials)
    {
        Matrix4 a;
        a.rotateX(30).translate(1, 2, 3);
        a[3] = v;
        a[7] = v;
        a[11] = v;
        a[15] = v;
        // Both inverses work in place, so each gets its own copy.
        Matrix4 e = a, f = a;
        e.invertEuclidean();
        f.invertAffine();
        for (int i : {3, 7, 11, 15})
        {
            // The bits are compared because NaN is unequal to itself and -0 equals 0 under ==.
            EXPECT_EQ(floatBits(e[i]), floatBits(v)) << i;
            EXPECT_EQ(floatBits(f[i]), floatBits(v)) << i;
        }
    }
}

} // namespace
