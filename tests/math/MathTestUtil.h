// Helpers shared by the math tests: exact bit access and element-wise checks.
#ifndef MATH_TEST_UTIL_H
#define MATH_TEST_UTIL_H

#include <viewer/math/Matrices.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>

// Readable failure messages: the elements in storage order.
inline void PrintTo(const Matrix4& a, std::ostream* os)
{
    *os << "{";
    for (int i = 0; i < 16; ++i)
        *os << (i ? ", " : "") << a[i];
    *os << "}";
}

inline void PrintTo(const Matrix3& a, std::ostream* os)
{
    *os << "{";
    for (int i = 0; i < 9; ++i)
        *os << (i ? ", " : "") << a[i];
    *os << "}";
}

inline std::uint32_t floatBits(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Element-wise within an absolute tolerance; names the first element that is off.
template <int N>
testing::AssertionResult elementsNear(const float* actual, const float (&expected)[N], float tol)
{
    for (int i = 0; i < N; ++i)
    {
        if (!(std::fabs(actual[i] - expected[i]) <= tol))
            return testing::AssertionFailure() << "m[" << i << "] = " << actual[i] << ", expected "
                                               << expected[i] << " within " << tol;
    }
    return testing::AssertionSuccess();
}

// Element-wise equality of the bits, so -0 differs from 0 and NaN equals NaN.
template <int N>
testing::AssertionResult elementsIdentical(const float* actual, const float* expected)
{
    for (int i = 0; i < N; ++i)
    {
        if (floatBits(actual[i]) != floatBits(expected[i]))
            return testing::AssertionFailure() << "m[" << i << "] = " << actual[i] << ", expected "
                                               << expected[i] << " to the bit";
    }
    return testing::AssertionSuccess();
}

inline testing::AssertionResult isIdentity(const Matrix4& a, float tol)
{
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return elementsNear<16>(a.get(), id, tol);
}

#endif // MATH_TEST_UTIL_H
