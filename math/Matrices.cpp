// The matrix classes' out-of-line operations. Sections, in order: Matrix2; Matrix3; Matrix4
// elementary transforms; Matrix4 look-at; Matrix4 inversion; Matrix4 determinant and
// decomposition.
#include "Matrices.h"

#include <cmath>
#include <utility>

namespace viewer
{

// MATRICES_SSE and its intrinsics come with the header.

namespace
{

// Sine and cosine of the single-precision angle in radians, computed together.
// glibc's sincosf gives the same bits as sinf and cosf; elsewhere the pair is
// left to the compiler.
inline void sinCosDegrees(float angle, float& s, float& c)
{
    const float theta = angle * DEG_TO_RAD;
#if defined(__GLIBC__)
    ::sincosf(theta, &s, &c);
#else
    s = std::sin(theta);
    c = std::cos(theta);
#endif
}

#if MATRICES_SSE
// Lane selection: result lane k is lane Ik of v.
template <int I0, int I1, int I2, int I3> inline __m128 pick(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(I3, I2, I1, I0));
}

template <int I> inline __m128 splat(__m128 v)
{
    return pick<I, I, I, I>(v);
}

inline __m128 add(__m128 a, __m128 b)
{
    return _mm_add_ps(a, b);
}
inline __m128 sub(__m128 a, __m128 b)
{
    return _mm_sub_ps(a, b);
}
inline __m128 mul(__m128 a, __m128 b)
{
    return _mm_mul_ps(a, b);
}

// Lanes 0-2 of v with lane 3 of keep: a column whose bottom-row element stays.
inline __m128 withLane3Of(__m128 v, __m128 keep)
{
    const __m128 high = _mm_unpackhi_ps(v, keep); // v2, keep2, v3, keep3
    return _mm_shuffle_ps(v, high, _MM_SHUFFLE(3, 0, 1, 0));
}

// (c0[3], c1[3], c2[3], c2[3]): the bottom row's first three elements. As the
// fourth row of a transpose it puts them back at the bottom of the columns.
inline __m128 bottomRow(__m128 c0, __m128 c1, __m128 c2)
{
    return _mm_shuffle_ps(_mm_unpackhi_ps(c0, c1), c2, _MM_SHUFFLE(3, 3, 3, 2));
}

// a x b in lanes 0-2, each lane a.y b.z - a.z b.y and so on, as Vector3::cross.
inline __m128 cross(__m128 a, __m128 b)
{
    return sub(mul(pick<1, 2, 0, 3>(a), pick<2, 0, 1, 3>(b)),
               mul(pick<2, 0, 1, 3>(a), pick<1, 2, 0, 3>(b)));
}

// For the general inverse: lane i holds, for the 3x3 left after removing
// row i, its three rows r0 < r1 < r2 in turn.
inline __m128 row0Without(__m128 v)
{
    return pick<1, 0, 0, 0>(v);
}
inline __m128 row1Without(__m128 v)
{
    return pick<2, 2, 1, 1>(v);
}
inline __m128 row2Without(__m128 v)
{
    return pick<3, 3, 3, 2>(v);
}

// The three 2x2 determinants of columns b and c that the expansion of each
// 3x3 cofactor needs: lane i is b[p] c[q] - b[q] c[p] over the row pairs
// (r1, r2), (r0, r2), (r0, r1) of row i's 3x3.
struct PairDeterminants
{
    __m128 d12, d02, d01;
};

inline PairDeterminants pairDeterminants(__m128 b, __m128 c)
{
    const __m128 b0 = row0Without(b), b1 = row1Without(b), b2 = row2Without(b);
    const __m128 c0 = row0Without(c), c1 = row1Without(c), c2 = row2Without(c);
    return {sub(mul(b1, c2), mul(b2, c1)), sub(mul(b0, c2), mul(b2, c0)),
            sub(mul(b0, c1), mul(b1, c0))};
}

// getCofactor() of the 3x3 made of column a and the columns behind d, for
// each removed row in its lane: a0 d12 - a1 d02 + a2 d01.
inline __m128 cofactors(__m128 a, const PairDeterminants& d)
{
    return add(sub(mul(row0Without(a), d.d12), mul(row1Without(a), d.d02)),
               mul(row2Without(a), d.d01));
}

#endif

} // namespace

// ---------------------------------------------------------------------------
// Matrix2
// ---------------------------------------------------------------------------
Matrix2& Matrix2::transpose()
{
    std::swap(m[1], m[2]);
    return *this;
}

float Matrix2::getDeterminant() const
{
    return m[0] * m[3] - m[1] * m[2];
}

Matrix2& Matrix2::invert()
{
    const float det = m[0] * m[3] - m[1] * m[2];
    if (std::fabs(det) <= EPSILON)
        return identity();

    const float k = 1.0f / det;
    const float m0 = m[0];
    m[0] = m[3] * k;
    m[1] = -m[1] * k;
    m[2] = -m[2] * k;
    m[3] = m0 * k;
    return *this;
}

float Matrix2::getAngle() const
{
    return std::atan2(m[1], m[0]) * RAD_TO_DEG;
}

// ---------------------------------------------------------------------------
// Matrix3
// ---------------------------------------------------------------------------
Matrix3& Matrix3::transpose()
{
    std::swap(m[1], m[3]);
    std::swap(m[2], m[6]);
    std::swap(m[5], m[7]);
    return *this;
}

float Matrix3::getDeterminant() const
{
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

Matrix3& Matrix3::invert()
{
    float a[9];
    a[0] = m[4] * m[8] - m[5] * m[7];
    a[1] = m[2] * m[7] - m[1] * m[8];
    a[2] = m[1] * m[5] - m[2] * m[4];
    a[3] = m[5] * m[6] - m[3] * m[8];
    a[4] = m[0] * m[8] - m[2] * m[6];
    a[5] = m[2] * m[3] - m[0] * m[5];
    a[6] = m[3] * m[7] - m[4] * m[6];
    a[7] = m[1] * m[6] - m[0] * m[7];
    a[8] = m[0] * m[4] - m[1] * m[3];

    const float det = m[0] * a[0] + m[1] * a[3] + m[2] * a[6];
    if (std::fabs(det) <= EPSILON)
        return identity();

    const float k = 1.0f / det;
    for (int i = 0; i < 9; ++i)
        m[i] = a[i] * k;
    return *this;
}

Vector3 Matrix3::getAngle() const
{
    float yaw = std::asin(m[6]) * RAD_TO_DEG;
    if (m[8] < 0)
        yaw = (yaw >= 0) ? 180.0f - yaw : -180.0f - yaw;

    float pitch, roll;
    if (m[0] > -EPSILON && m[0] < EPSILON)
    {
        // Gimbal lock: the roll cannot be told from the pitch; fold it in.
        roll = 0;
        pitch = std::atan2(m[1], m[4]) * RAD_TO_DEG;
    }
    else
    {
        roll = std::atan2(-m[3], m[0]) * RAD_TO_DEG;
        pitch = std::atan2(-m[7], m[8]) * RAD_TO_DEG;
    }
    return Vector3(pitch, yaw, roll);
}

// ---------------------------------------------------------------------------
// Matrix4: elementary transforms, each M <- T * M on the rows it changes.
// Row k is m[k], m[4 + k], m[8 + k], m[12 + k].
// ---------------------------------------------------------------------------
Matrix4& Matrix4::transpose()
{
    std::swap(m[1], m[4]);
    std::swap(m[2], m[8]);
    std::swap(m[3], m[12]);
    std::swap(m[6], m[9]);
    std::swap(m[7], m[13]);
    std::swap(m[11], m[14]);
    return *this;
}

Matrix4& Matrix4::translate(float x, float y, float z)
{
    // Scaled by row 3, so a non-affine bottom row changes every column.
    for (int c = 0; c < 16; c += 4)
    {
        const float w = m[c + 3];
        m[c] += x * w;
        m[c + 1] += y * w;
        m[c + 2] += z * w;
    }
    return *this;
}

Matrix4& Matrix4::translate(const Vector3& v)
{
    return translate(v.x, v.y, v.z);
}

Matrix4& Matrix4::rotate(float angle, float x, float y, float z)
{
    float s, c;
    sinCosDegrees(angle, s, c);
    const float c1 = 1.0f - c;

    // R = c I + c1 a a^T + s [a]x, each element (a_i a_j) c1 plus c or a
    // signed a_k s; then each column's rows 0-2 become R times them,
    // r_i0 e0 + r_i1 e1 + r_i2 e2. Rows 3 stay.
#if MATRICES_SSE
    const __m128 a = _mm_setr_ps(x, y, z, 0);
    const __m128 k1 = _mm_set1_ps(c1);
    const float xs = x * s, ys = y * s, zs = z * s;
    const __m128 rc0 = add(mul(mul(_mm_set1_ps(x), a), k1), _mm_setr_ps(c, zs, -ys, 0));
    const __m128 rc1 = add(mul(mul(_mm_set1_ps(y), a), k1), _mm_setr_ps(-zs, c, xs, 0));
    const __m128 rc2 = add(mul(mul(_mm_set1_ps(z), a), k1), _mm_setr_ps(ys, -xs, c, 0));
    for (int col = 0; col < 16; col += 4)
    {
        const __m128 e = _mm_loadu_ps(m + col);
        const __m128 v =
            add(add(mul(rc0, splat<0>(e)), mul(rc1, splat<1>(e))), mul(rc2, splat<2>(e)));
        _mm_storeu_ps(m + col, withLane3Of(v, e));
    }
#else
    const float r00 = x * x * c1 + c, r01 = x * y * c1 - z * s, r02 = x * z * c1 + y * s;
    const float r10 = x * y * c1 + z * s, r11 = y * y * c1 + c, r12 = y * z * c1 - x * s;
    const float r20 = x * z * c1 - y * s, r21 = y * z * c1 + x * s, r22 = z * z * c1 + c;
    for (int col = 0; col < 16; col += 4)
    {
        const float e0 = m[col], e1 = m[col + 1], e2 = m[col + 2];
        m[col] = r00 * e0 + r01 * e1 + r02 * e2;
        m[col + 1] = r10 * e0 + r11 * e1 + r12 * e2;
        m[col + 2] = r20 * e0 + r21 * e1 + r22 * e2;
    }
#endif
    return *this;
}

Matrix4& Matrix4::rotate(float angle, const Vector3& axis)
{
    return rotate(angle, axis.x, axis.y, axis.z);
}

Matrix4& Matrix4::rotateX(float angle)
{
    float s, c;
    sinCosDegrees(angle, s, c);
    for (int col = 0; col < 16; col += 4)
    {
        const float e1 = m[col + 1], e2 = m[col + 2];
        m[col + 1] = c * e1 - s * e2;
        m[col + 2] = s * e1 + c * e2;
    }
    return *this;
}

Matrix4& Matrix4::rotateY(float angle)
{
    float s, c;
    sinCosDegrees(angle, s, c);
    for (int col = 0; col < 16; col += 4)
    {
        const float e0 = m[col], e2 = m[col + 2];
        m[col] = c * e0 + s * e2;
        m[col + 2] = -s * e0 + c * e2;
    }
    return *this;
}

Matrix4& Matrix4::rotateZ(float angle)
{
    float s, c;
    sinCosDegrees(angle, s, c);
    for (int col = 0; col < 16; col += 4)
    {
        const float e0 = m[col], e1 = m[col + 1];
        m[col] = c * e0 - s * e1;
        m[col + 1] = s * e0 + c * e1;
    }
    return *this;
}

Matrix4& Matrix4::scale(float s)
{
    return scale(s, s, s);
}

Matrix4& Matrix4::scale(float sx, float sy, float sz)
{
    for (int c = 0; c < 16; c += 4)
    {
        m[c] *= sx;
        m[c + 1] *= sy;
        m[c + 2] *= sz;
    }
    return *this;
}

// ---------------------------------------------------------------------------
// Matrix4: look-at, replacing the rotation block only
// ---------------------------------------------------------------------------
Matrix4& Matrix4::lookAt(const Vector3& target)
{
    Vector3 forward = target - Vector3(m[12], m[13], m[14]);
    forward.normalize();

    // Looking (nearly) straight up or down, (0, 1, 0) is parallel to the
    // forward direction and cannot give a left vector.
    Vector3 up(0, 1, 0);
    if (std::fabs(forward.x) < EPSILON && std::fabs(forward.z) < EPSILON)
        up = (forward.y > 0) ? Vector3(0, 0, -1) : Vector3(0, 0, 1);

    Vector3 left = up.cross(forward);
    left.normalize();
    up = forward.cross(left); // unit already, from two unit, orthogonal vectors

    m[0] = left.x;
    m[1] = left.y;
    m[2] = left.z;
    m[4] = up.x;
    m[5] = up.y;
    m[6] = up.z;
    m[8] = forward.x;
    m[9] = forward.y;
    m[10] = forward.z;
    return *this;
}

Matrix4& Matrix4::lookAt(const Vector3& target, const Vector3& upVector)
{
    Vector3 forward = target - Vector3(m[12], m[13], m[14]);
    forward.normalize();

    Vector3 left = upVector.cross(forward);
    left.normalize();
    Vector3 up = forward.cross(left);
    up.normalize();

    m[0] = left.x;
    m[1] = left.y;
    m[2] = left.z;
    m[4] = up.x;
    m[5] = up.y;
    m[6] = up.z;
    m[8] = forward.x;
    m[9] = forward.y;
    m[10] = forward.z;
    return *this;
}

Matrix4& Matrix4::lookAt(float tx, float ty, float tz)
{
    return lookAt(Vector3(tx, ty, tz));
}

Matrix4& Matrix4::lookAt(float tx, float ty, float tz, float ux, float uy, float uz)
{
    return lookAt(Vector3(tx, ty, tz), Vector3(ux, uy, uz));
}

// ---------------------------------------------------------------------------
// Matrix4: inversion
// ---------------------------------------------------------------------------
Matrix4& Matrix4::invert()
{
    // Exact comparisons on purpose: anything else, NaN included, is general.
    if (m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] == 1)
        return invertAffine();
    return invertGeneral();
}

Matrix4& Matrix4::invertEuclidean()
{
#if MATRICES_SSE
    const __m128 c0 = _mm_loadu_ps(m), c1 = _mm_loadu_ps(m + 4), c2 = _mm_loadu_ps(m + 8),
                 c3 = _mm_loadu_ps(m + 12);
    // Row k of the block with the bottom-row element m[4k + 3] under it: the
    // new column k.
    __m128 t0 = c0, t1 = c1, t2 = c2, t3 = bottomRow(c0, c1, c2);
    _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
    // t'_r = -(m[4r] tx + m[4r + 1] ty + m[4r + 2] tz), from the block before it turns.
    const __m128 t = add(add(mul(t0, splat<0>(c3)), mul(t1, splat<1>(c3))), mul(t2, splat<2>(c3)));
    const __m128 negT = _mm_xor_ps(t, _mm_set1_ps(-0.0f));
    _mm_storeu_ps(m, t0);
    _mm_storeu_ps(m + 4, t1);
    _mm_storeu_ps(m + 8, t2);
    _mm_storeu_ps(m + 12, withLane3Of(negT, c3));
#else
    const float tx = m[12], ty = m[13], tz = m[14];
    m[12] = -(m[0] * tx + m[1] * ty + m[2] * tz);
    m[13] = -(m[4] * tx + m[5] * ty + m[6] * tz);
    m[14] = -(m[8] * tx + m[9] * ty + m[10] * tz);

    std::swap(m[1], m[4]);
    std::swap(m[2], m[8]);
    std::swap(m[6], m[9]);
#endif
    return *this;
}

Matrix4& Matrix4::invertAffine()
{
#if MATRICES_SSE
    // Matrix3::invert() on the block, with the adjugate's rows as cross
    // products of the block's columns: (a0, a3, a6) = c1 x c2,
    // (a1, a4, a7) = c2 x c0, (a2, a5, a8) = c0 x c1, the same products and
    // differences, in the same order.
    const __m128 c0 = _mm_loadu_ps(m), c1 = _mm_loadu_ps(m + 4), c2 = _mm_loadu_ps(m + 8),
                 c3 = _mm_loadu_ps(m + 12);
    __m128 x = cross(c1, c2), y = cross(c2, c0), z = cross(c0, c1);

    const __m128 p = mul(c0, x); // m0 a0, m1 a3, m2 a6
    const float det = _mm_cvtss_f32(add(add(p, splat<1>(p)), splat<2>(p)));
    __m128 k;
    if (std::fabs(det) <= EPSILON)
    {
        // A singular block becomes the identity, so t is only negated.
        x = _mm_setr_ps(1, 0, 0, 0);
        y = _mm_setr_ps(0, 1, 0, 0);
        z = _mm_setr_ps(0, 0, 1, 0);
        k = _mm_set1_ps(1);
    }
    else
    {
        k = _mm_set1_ps(1.0f / det);
    }
    x = mul(x, k);
    y = mul(y, k);
    z = mul(z, k);
    __m128 bottom = bottomRow(c0, c1, c2);
    _MM_TRANSPOSE4_PS(x, y, z, bottom); // columns of R', the bottom row under them

    // t' = -R' t, with the rounded elements of R'.
    const __m128 t = add(add(mul(x, splat<0>(c3)), mul(y, splat<1>(c3))), mul(z, splat<2>(c3)));
    const __m128 negT = _mm_xor_ps(t, _mm_set1_ps(-0.0f));
    _mm_storeu_ps(m, x);
    _mm_storeu_ps(m + 4, y);
    _mm_storeu_ps(m + 8, z);
    _mm_storeu_ps(m + 12, withLane3Of(negT, c3));
#else
    Matrix3 r(m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]);
    r.invert(); // a singular block becomes the identity, so t is only negated

    m[0] = r.m[0];
    m[1] = r.m[1];
    m[2] = r.m[2];
    m[4] = r.m[3];
    m[5] = r.m[4];
    m[6] = r.m[5];
    m[8] = r.m[6];
    m[9] = r.m[7];
    m[10] = r.m[8];

    const float tx = m[12], ty = m[13], tz = m[14];
    m[12] = -(r.m[0] * tx + r.m[3] * ty + r.m[6] * tz);
    m[13] = -(r.m[1] * tx + r.m[4] * ty + r.m[7] * tz);
    m[14] = -(r.m[2] * tx + r.m[5] * ty + r.m[8] * tz);
#endif
    return *this;
}

Matrix4& Matrix4::invertProjective()
{
    // [P Q]    P: rows 0-1 x columns 0-1, Q: rows 0-1 x columns 2-3,
    // [U V]    U: rows 2-3 x columns 0-1, V: rows 2-3 x columns 2-3.
    Matrix2 a(m[0], m[1], m[4], m[5]);
    const Matrix2 b(m[8], m[9], m[12], m[13]);
    const Matrix2 c(m[2], m[3], m[6], m[7]);
    const Matrix2 d(m[10], m[11], m[14], m[15]);

    a.invert(); // a singular P gives the identity here and a wrong result below
    const Matrix2 ab = a * b;
    const Matrix2 ca = c * a;
    Matrix2 s = d - ca * b;

    const float detS = s.m[0] * s.m[3] - s.m[1] * s.m[2];
    if (std::fabs(detS) <= EPSILON)
    {
        identity();
        return *this;
    }

    const Matrix2 d2 = s.invert();
    const Matrix2 c2 = -(d2 * ca);
    const Matrix2 b2 = -(ab * d2);
    const Matrix2 a2 = a - ab * c2;

    m[0] = a2.m[0];
    m[1] = a2.m[1];
    m[4] = a2.m[2];
    m[5] = a2.m[3];
    m[8] = b2.m[0];
    m[9] = b2.m[1];
    m[12] = b2.m[2];
    m[13] = b2.m[3];
    m[2] = c2.m[0];
    m[3] = c2.m[1];
    m[6] = c2.m[2];
    m[7] = c2.m[3];
    m[10] = d2.m[0];
    m[11] = d2.m[1];
    m[14] = d2.m[2];
    m[15] = d2.m[3];
    return *this;
}

Matrix4& Matrix4::invertGeneral()
{
#if MATRICES_SSE
    // Lane i of cofN is the 3x3 cofactor left after removing row i and column
    // N, expanded along its first column as getCofactor() does. Its 2x2
    // determinants come from the last two remaining columns, only ever the
    // pairs (2, 3), (1, 3) and (1, 2).
    const __m128 c0 = _mm_loadu_ps(m), c1 = _mm_loadu_ps(m + 4), c2 = _mm_loadu_ps(m + 8),
                 c3 = _mm_loadu_ps(m + 12);
    const PairDeterminants d23 = pairDeterminants(c2, c3);
    const PairDeterminants d13 = pairDeterminants(c1, c3);
    const PairDeterminants d12 = pairDeterminants(c1, c2);
    __m128 cof0 = cofactors(c1, d23), cof1 = cofactors(c0, d23), cof2 = cofactors(c0, d13),
           cof3 = cofactors(c0, d12);

    // The same expansion along the first column as getDeterminant().
    const __m128 p = mul(c0, cof0);
    const float det = _mm_cvtss_f32(sub(add(sub(p, splat<1>(p)), splat<2>(p)), splat<3>(p)));
    if (std::fabs(det) <= EPSILON)
        return identity();

    // The new element in row r, column c is (-1)^(r+c) cofR[c] / det: cofR is
    // row r of the result, signed and transposed into columns.
    const __m128 k = _mm_set1_ps(1.0f / det);
    const __m128 oddLanes = _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f);
    const __m128 evenLanes = _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f);
    cof0 = _mm_xor_ps(mul(cof0, k), oddLanes);
    cof1 = _mm_xor_ps(mul(cof1, k), evenLanes);
    cof2 = _mm_xor_ps(mul(cof2, k), oddLanes);
    cof3 = _mm_xor_ps(mul(cof3, k), evenLanes);
    _MM_TRANSPOSE4_PS(cof0, cof1, cof2, cof3);
    _mm_storeu_ps(m, cof0);
    _mm_storeu_ps(m + 4, cof1);
    _mm_storeu_ps(m + 8, cof2);
    _mm_storeu_ps(m + 12, cof3);
    return *this;
#else
    // Each 3x3 cofactor, expanded along its first column the way
    // getCofactor() does, needs the 2x2 determinants of its last two columns.
    // Only three column pairs occur: (2, 3), (1, 3) and (1, 2). Computing their
    // six row pairs once gives the same bits as sixteen getCofactor() calls.
    // Row pairs are indexed 01, 02, 03, 12, 13, 23.
    float d23[6], d13[6], d12[6];
    {
        const int p[6] = {0, 0, 0, 1, 1, 2};
        const int q[6] = {1, 2, 3, 2, 3, 3};
        for (int i = 0; i < 6; ++i)
        {
            d23[i] = m[8 + p[i]] * m[12 + q[i]] - m[8 + q[i]] * m[12 + p[i]];
            d13[i] = m[4 + p[i]] * m[12 + q[i]] - m[4 + q[i]] * m[12 + p[i]];
            d12[i] = m[4 + p[i]] * m[8 + q[i]] - m[4 + q[i]] * m[8 + p[i]];
        }
    }

    // cof[j][i]: the 3x3 determinant left when row i and column j are
    // removed, without its sign. For row i the other rows are r0 < r1 < r2,
    // and (r1, r2), (r0, r2), (r0, r1) are the pairs below.
    const int r0[4] = {1, 0, 0, 0}, r1[4] = {2, 2, 1, 1}, r2[4] = {3, 3, 3, 2};
    const int pair12[4] = {5, 5, 4, 3}; // (r1, r2)
    const int pair02[4] = {4, 2, 2, 1}; // (r0, r2)
    const int pair01[4] = {3, 1, 0, 0}; // (r0, r1)
    float cof[4][4];
    for (int i = 0; i < 4; ++i)
    {
        const float* a1 = m + 4; // first remaining column when column 0 goes
        const float* a0 = m;     // otherwise
        cof[0][i] =
            a1[r0[i]] * d23[pair12[i]] - a1[r1[i]] * d23[pair02[i]] + a1[r2[i]] * d23[pair01[i]];
        cof[1][i] =
            a0[r0[i]] * d23[pair12[i]] - a0[r1[i]] * d23[pair02[i]] + a0[r2[i]] * d23[pair01[i]];
        cof[2][i] =
            a0[r0[i]] * d13[pair12[i]] - a0[r1[i]] * d13[pair02[i]] + a0[r2[i]] * d13[pair01[i]];
        cof[3][i] =
            a0[r0[i]] * d12[pair12[i]] - a0[r1[i]] * d12[pair02[i]] + a0[r2[i]] * d12[pair01[i]];
    }

    // The same expansion along the first column as getDeterminant().
    const float det = m[0] * cof[0][0] - m[1] * cof[0][1] + m[2] * cof[0][2] - m[3] * cof[0][3];
    if (std::fabs(det) <= EPSILON)
        return identity();

    // The new element in row r, column c is (-1)^(r+c) cof[r][c] / det.
    const float k = 1.0f / det;
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 4; ++r)
        {
            const float v = cof[r][c] * k;
            m[c * 4 + r] = ((r + c) & 1) ? -v : v;
        }
    }
    return *this;
#endif
}

// ---------------------------------------------------------------------------
// Matrix4: determinant and decomposition
// ---------------------------------------------------------------------------
float Matrix4::getDeterminant() const
{
    return m[0] * getCofactor(m[5], m[6], m[7], m[9], m[10], m[11], m[13], m[14], m[15]) -
           m[1] * getCofactor(m[4], m[6], m[7], m[8], m[10], m[11], m[12], m[14], m[15]) +
           m[2] * getCofactor(m[4], m[5], m[7], m[8], m[9], m[11], m[12], m[13], m[15]) -
           m[3] * getCofactor(m[4], m[5], m[6], m[8], m[9], m[10], m[12], m[13], m[14]);
}

float Matrix4::getCofactor(float m0, float m1, float m2, float m3, float m4, float m5, float m6,
                           float m7, float m8) const
{
    return m0 * (m4 * m8 - m5 * m7) - m1 * (m3 * m8 - m5 * m6) + m2 * (m3 * m7 - m4 * m6);
}

Matrix3 Matrix4::getRotationMatrix() const
{
    return Matrix3(m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]);
}

Vector3 Matrix4::getAngle() const
{
    // The angles depend on the rotation block alone, laid out as in Matrix3.
    return getRotationMatrix().getAngle();
}

} // namespace viewer
