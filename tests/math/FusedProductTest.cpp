// Under a user's flags the header's inline products may be fused (one rounding for a*b+c); they
// must then stay within rounding of the bits the project's own flags give.
#include "FusedProduct.h"
#include <viewer/math/Matrices.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{

// Each way of summing four products is within about 4 units in the last place of the sum of
// their magnitudes of the exact value, so the two are within 8 of each other.
bool withinRounding(float fused, float plain, float magnitudes)
{
    const float unit = std::nextafter(magnitudes, INFINITY) - magnitudes;
    return std::fabs(fused - plain) <= 8 * unit;
}

TEST(FusedProduct, StaysWithinRoundingOfTheProjectsBits)
{
    if (!__builtin_cpu_supports("fma"))
        GTEST_SKIP() << "this processor has no fused multiply-add";
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-8, 8);
    int differing = 0;
    for (int n = 0; n < 2000; ++n)
    {
        float a[16], b[16], v[4];
        for (float& x : a)
            x = u(rng);
        for (float& x : b)
            x = u(rng);
        for (float& x : v)
            x = u(rng);
        const Matrix4 plain = Matrix4(a) * Matrix4(b);
        float fused[16];
        fusedProduct(a, b, fused);
        for (int c = 0; c < 4; ++c)
        {
            for (int r = 0; r < 4; ++r)
            {
                float magnitudes = 0;
                for (int k = 0; k < 4; ++k)
                    magnitudes += std::fabs(a[k * 4 + r] * b[c * 4 + k]);
                const int i = c * 4 + r;
                ASSERT_TRUE(withinRounding(fused[i], plain[i], magnitudes))
                    << "element " << i << ": " << fused[i] << " against " << plain[i];
                differing += fused[i] != plain[i];
            }
        }
        const Vector4 plainV = Matrix4(a) * Vector4(v[0], v[1], v[2], v[3]);
        float fusedV[4];
        fusedTransform(a, v, fusedV);
        const float plainAt[4] = {plainV.x, plainV.y, plainV.z, plainV.w};
        for (int r = 0; r < 4; ++r)
        {
            float magnitudes = 0;
            for (int k = 0; k < 4; ++k)
                magnitudes += std::fabs(a[k * 4 + r] * v[k]);
            ASSERT_TRUE(withinRounding(fusedV[r], plainAt[r], magnitudes)) << "row " << r;
        }
    }
    // The fused unit really fused: otherwise this compares the same code with itself.
    EXPECT_GT(differing, 0);
}

} // namespace
