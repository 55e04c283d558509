// Matrices: Matrix2, Matrix3 and Matrix4, single-precision square matrices for
// the scene, the text renderer and anything else that places things in 3D.
//
// Typical use:
//     Matrix4 modelView;                    // the identity
//     modelView.rotateY(angleY).rotateX(angleX).translate(0, 0, -distance);
//     Matrix4 mvp = projection * modelView;
//     glUniformMatrix4fv(uniformMvp, 1, GL_FALSE, mvp.get());
//     Matrix4 inverse = modelView;
//     inverse.invert();
//
// Conventions:
// - Column-major storage: the element in row r and column c is m[c*4 + r]
//   (m[c*3 + r] for Matrix3, m[c*2 + r] for Matrix2), the order OpenGL takes
//   with its transpose flag false. The translation is m[12], m[13], m[14].
// - Every transform works in place and multiplies from the left (M <- T * M),
//   touching only the rows it changes, and returns *this so calls chain. With
//   column vectors, a transform applied later acts after the earlier ones.
// - Angles are in degrees, converted with DEG_TO_RAD; sine and cosine are of
//   the single-precision angle, so rotateZ(90) leaves m[0] = cos(1.5707965f),
//   about -1.6e-7, not 0.
// - Default construction gives the identity.
// - A Matrix4 carries a second array of 16 floats after its elements that no
//   operation reads or writes; it keeps sizeof(Matrix4) at 32 floats. Matrix2
//   and Matrix3 store exactly 4 and 9 floats.
// - The product, the matrix-vector product and the comparison are inline, so
//   they compile in the caller's unit. Under the project's own flags
//   (-ffp-contract=off: a*b+c never fused) they give the pinned bits; a unit
//   compiled to fuse them (FMA) gets each element within rounding of those:
//   at most 8 units in the last place of the sum of its four terms'
//   magnitudes. Nothing is imposed on the caller's flags.
//
// Failure: nothing is reported and nothing allocates. A matrix whose
// determinant is within EPSILON of zero (the bound included) inverts to the
// identity, except that invertAffine() (and invert() on an exactly affine
// matrix) gives an identity block with the translation negated. NaN inputs
// spread NaN.
#ifndef MATRICES_H
#define MATRICES_H

#include "Vectors.h"

// SSE2 versions of the hot operations perform the same IEEE single-precision
// multiplications and additions, in the same order, as the scalar ones, so
// both give the same bits. MATRICES_SCALAR forces the scalar code; it must be
// set alike for the library and every unit that includes this header.
#if defined(__SSE2__) && !defined(MATRICES_SCALAR)
#define MATRICES_SSE 1
#include <emmintrin.h>
#endif

namespace viewer
{

// The angle factors come from 3.141593, not from pi: DEG_TO_RAD is one unit in
// the last place above the float nearest to pi/180 (bits 0x3C8EFA36) and
// RAD_TO_DEG two units below the one nearest to 180/pi (bits 0x42652EDF).
constexpr float DEG_TO_RAD = 3.141593f / 180.0f;
constexpr float RAD_TO_DEG = 180.0f / 3.141593f;
constexpr float EPSILON = 0.00001f; // bits 0x3727C5AC

// ---------------------------------------------------------------------------
// 2x2 matrix, column-major: m[0] m[2]
//                           m[1] m[3]
// ---------------------------------------------------------------------------
class Matrix2
{
public:
    Matrix2() : m{1, 0, 0, 1} {}
    Matrix2(float m0, float m1, float m2, float m3) : m{m0, m1, m2, m3} {}
    explicit Matrix2(const float src[4]) : m{src[0], src[1], src[2], src[3]} {}

    void set(float m0, float m1, float m2, float m3)
    {
        m[0] = m0;
        m[1] = m1;
        m[2] = m2;
        m[3] = m3;
    }
    const float* get() const { return m; }
    float operator[](int index) const { return m[index]; }
    float& operator[](int index) { return m[index]; }
    Matrix2& identity()
    {
        set(1, 0, 0, 1);
        return *this;
    }

    Matrix2 operator+(const Matrix2& rhs) const
    {
        return Matrix2(m[0] + rhs.m[0], m[1] + rhs.m[1], m[2] + rhs.m[2], m[3] + rhs.m[3]);
    }
    Matrix2 operator-(const Matrix2& rhs) const
    {
        return Matrix2(m[0] - rhs.m[0], m[1] - rhs.m[1], m[2] - rhs.m[2], m[3] - rhs.m[3]);
    }
    Matrix2 operator-() const { return Matrix2(-m[0], -m[1], -m[2], -m[3]); }
    Matrix2 operator*(const Matrix2& rhs) const
    {
        return Matrix2(m[0] * rhs.m[0] + m[2] * rhs.m[1], m[1] * rhs.m[0] + m[3] * rhs.m[1],
                       m[0] * rhs.m[2] + m[2] * rhs.m[3], m[1] * rhs.m[2] + m[3] * rhs.m[3]);
    }
    Vector2 operator*(const Vector2& v) const
    {
        return Vector2(m[0] * v.x + m[2] * v.y, m[1] * v.x + m[3] * v.y);
    }
    bool operator==(const Matrix2& rhs) const
    {
        return m[0] == rhs.m[0] && m[1] == rhs.m[1] && m[2] == rhs.m[2] && m[3] == rhs.m[3];
    }
    bool operator!=(const Matrix2& rhs) const { return !(*this == rhs); }

    Matrix2& transpose();
    float getDeterminant() const;
    Matrix2& invert();      // the identity when |det| <= EPSILON
    float getAngle() const; // angle of the first column, degrees in [-180, 180]

    float m[4];
};

// ---------------------------------------------------------------------------
// 3x3 matrix, column-major: m[0] m[3] m[6]
//                           m[1] m[4] m[7]
//                           m[2] m[5] m[8]
// ---------------------------------------------------------------------------
class Matrix3
{
public:
    Matrix3() : m{1, 0, 0, 0, 1, 0, 0, 0, 1} {}
    Matrix3(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
            float m8)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8}
    {
    }
    explicit Matrix3(const float src[9])
        : m{src[0], src[1], src[2], src[3], src[4], src[5], src[6], src[7], src[8]}
    {
    }

    void set(const float src[9])
    {
        for (int i = 0; i < 9; ++i)
            m[i] = src[i];
    }
    const float* get() const { return m; }
    float operator[](int index) const { return m[index]; }
    float& operator[](int index) { return m[index]; }
    Matrix3& identity()
    {
        *this = Matrix3();
        return *this;
    }

    Matrix3 operator*(const Matrix3& rhs) const
    {
        Matrix3 r;
        for (int c = 0; c < 3; ++c)
        {
            for (int row = 0; row < 3; ++row)
            {
                r.m[c * 3 + row] = m[row] * rhs.m[c * 3] + m[3 + row] * rhs.m[c * 3 + 1] +
                                   m[6 + row] * rhs.m[c * 3 + 2];
            }
        }
        return r;
    }
    Vector3 operator*(const Vector3& v) const
    {
        return Vector3(m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
                       m[2] * v.x + m[5] * v.y + m[8] * v.z);
    }
    bool operator==(const Matrix3& rhs) const
    {
        for (int i = 0; i < 9; ++i)
        {
            if (m[i] != rhs.m[i])
                return false;
        }
        return true;
    }
    bool operator!=(const Matrix3& rhs) const { return !(*this == rhs); }

    Matrix3& transpose();
    float getDeterminant() const;
    Matrix3& invert(); // adjugate over determinant; the identity when |det| <= EPSILON

    // Euler angles in degrees (x about X, y about Y, z about Z) of
    // R = Rx(x) * Ry(y) * Rz(z). When m[0] is within EPSILON of 0 the roll is
    // folded into x and z is 0.
    Vector3 getAngle() const;

    float m[9];
};

// ---------------------------------------------------------------------------
// 4x4 matrix, column-major: m[0] m[4] m[8]  m[12]
//                           m[1] m[5] m[9]  m[13]
//                           m[2] m[6] m[10] m[14]
//                           m[3] m[7] m[11] m[15]
// ---------------------------------------------------------------------------
class Matrix4
{
public:
    // The identity. The second array is left unset.
    Matrix4() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
    Matrix4(float m00, float m01, float m02, float m03, float m04, float m05, float m06, float m07,
            float m08, float m09, float m10, float m11, float m12, float m13, float m14, float m15)
        : m{m00, m01, m02, m03, m04, m05, m06, m07, m08, m09, m10, m11, m12, m13, m14, m15}
    {
    }
    explicit Matrix4(const float src[16]) { set(src); }

    void set(const float src[16])
    {
        for (int i = 0; i < 16; ++i)
            m[i] = src[i];
    }
    const float* get() const { return m; } // for glUniformMatrix4fv, transpose GL_FALSE
    float operator[](int index) const { return m[index]; }
    float& operator[](int index) { return m[index]; }
    Matrix4& identity()
    {
        for (int i = 0; i < 16; ++i)
            m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        return *this;
    }

    Matrix4 operator*(const Matrix4& rhs) const; // this * rhs; neither changes
    Vector4 operator*(const Vector4& v) const;   // this * v, v a column
    bool operator==(const Matrix4& rhs) const    // compares the 16 elements only
    {
        for (int i = 0; i < 16; ++i)
        {
            if (m[i] != rhs.m[i])
                return false;
        }
        return true;
    }
    bool operator!=(const Matrix4& rhs) const { return !(*this == rhs); }

    Matrix4& transpose();

    // Elementary transforms, each M <- T * M.
    Matrix4& translate(float x, float y, float z);
    Matrix4& translate(const Vector3& v);
    Matrix4& rotate(float angle, float x, float y, float z); // axis used as given, not normalised
    Matrix4& rotate(float angle, const Vector3& axis);
    Matrix4& rotateX(float angle);
    Matrix4& rotateY(float angle);
    Matrix4& rotateZ(float angle);
    Matrix4& scale(float s);
    Matrix4& scale(float sx, float sy, float sz);

    // Replace the rotation block so the matrix faces the target from its own
    // translation; the translation and the bottom row stay. Without an up
    // vector, (0, 1, 0) is used, or (0, 0, -1) / (0, 0, 1) when looking
    // straight up / down. A target at the position gives a NaN block.
    Matrix4& lookAt(const Vector3& target);
    Matrix4& lookAt(const Vector3& target, const Vector3& up);
    Matrix4& lookAt(float tx, float ty, float tz);
    Matrix4& lookAt(float tx, float ty, float tz, float ux, float uy, float uz);

    // Inversion in place. invert() takes invertAffine() when the bottom row is
    // exactly (0, 0, 0, 1) and invertGeneral() otherwise. invertEuclidean()
    // assumes a pure rotation block and does not check it; invertProjective()
    // works by 2x2 blocks and is wrong when the upper-left 2x2 block is singular.
    Matrix4& invert();
    Matrix4& invertEuclidean();
    Matrix4& invertAffine();
    Matrix4& invertProjective();
    Matrix4& invertGeneral();

    float getDeterminant() const;
    // Determinant of the 3x3 matrix (m0 .. m8), expanded along its first column.
    float getCofactor(float m0, float m1, float m2, float m3, float m4, float m5, float m6,
                      float m7, float m8) const;
    Matrix3 getRotationMatrix() const; // the upper-left 3x3 block

    // Euler angles in degrees (x about X, y about Y, z about Z) of a block made
    // by rotateZ(z), then rotateY(y), then rotateX(x). When m[0] is within
    // EPSILON of 0 the roll is folded into x and z is 0.
    Vector3 getAngle() const;

    float m[16];
    float tm[16]; // read and written by no operation; copied along with m
};

// Inline, so that a product stored straight into the caller's matrix writes
// only m there: the result's second array is never set, and the copy of it
// drops out once the compiler sees that.
inline Matrix4 Matrix4::operator*(const Matrix4& rhs) const
{
    // Column c of the result is the columns of this weighted by column c of
    // rhs, summed in order k = 0..3.
#if MATRICES_SSE
    const __m128 a0 = _mm_loadu_ps(m), a1 = _mm_loadu_ps(m + 4), a2 = _mm_loadu_ps(m + 8),
                 a3 = _mm_loadu_ps(m + 12);
    auto column = [&](const float* b)
    {
        // Broadcasts by the integer shuffle: it writes a fresh register,
        // where shufps overwrites its source and each would need a copy
        // first. Measured faster in the stored-product benchmark.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        const __m128 k0 = _mm_castsi128_ps(_mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0)));
        const __m128 k1 = _mm_castsi128_ps(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1)));
        const __m128 k2 = _mm_castsi128_ps(_mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2)));
        const __m128 k3 = _mm_castsi128_ps(_mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)));
        return _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(a0, k0), _mm_mul_ps(a1, k1)), _mm_mul_ps(a2, k2)),
            _mm_mul_ps(a3, k3));
    };
    const __m128 r0 = column(rhs.m), r1 = column(rhs.m + 4), r2 = column(rhs.m + 8),
                 r3 = column(rhs.m + 12);
    // Constructed after every load, so the identity's stores are dead.
    Matrix4 r;
    _mm_storeu_ps(r.m, r0);
    _mm_storeu_ps(r.m + 4, r1);
    _mm_storeu_ps(r.m + 8, r2);
    _mm_storeu_ps(r.m + 12, r3);
    return r;
#else
    Matrix4 r;
    for (int c = 0; c < 4; ++c)
    {
        const float* b = rhs.m + c * 4;
        for (int row = 0; row < 4; ++row)
            r.m[c * 4 + row] =
                m[row] * b[0] + m[4 + row] * b[1] + m[8 + row] * b[2] + m[12 + row] * b[3];
    }
    return r;
#endif
}

inline Vector4 Matrix4::operator*(const Vector4& v) const
{
    return Vector4(m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
                   m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
                   m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
                   m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w);
}

} // namespace viewer

// The names the viewer has always used, kept global unless the includer opts out.
#ifndef VIEWER_NO_GLOBAL_NAMES
using viewer::DEG_TO_RAD;
using viewer::EPSILON;
using viewer::Matrix2;
using viewer::Matrix3;
using viewer::Matrix4;
using viewer::RAD_TO_DEG;
#endif

#endif // MATRICES_H
