// Randomized comparison with GLM, an independent implementation of the same
// column-major conventions. Our transforms pre-multiply (M <- T * M), so a
// rotate() here is GLM's rotation matrix times M.
#include "MathTestUtil.h"
#include <viewer/math/Matrices.h>

#include <glm/ext/matrix_transform.hpp>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace
{

const int ROUNDS = 1000;

// make_mat4 reads sixteen floats column by column, the order Matrix4 stores them in, so no
// transpose is needed.
glm::mat4 toGlm(const Matrix4& a)
{
    return glm::make_mat4(a.get());
}

// |ours - theirs| within tol times the largest element of theirs (at least 1),
// element by element.
testing::AssertionResult relativelyNear(const Matrix4& ours, const glm::mat4& theirs, float tol)
{
    const float* t = glm::value_ptr(theirs);
    // One scale serves the whole matrix: with a largest element of 50 and tol 1e-6 every element
    // may be off by 5e-5, even one that should be zero. The floor of 1 keeps the tolerance from
    // vanishing for small matrices.
    float scale = 1;
    for (int i = 0; i < 16; ++i)
        scale = std::max(scale, std::fabs(t[i]));
    for (int i = 0; i < 16; ++i)
    {
        // Written as a negated <= so that a NaN on either side fails, since comparisons with NaN
        // are false.
        if (!(std::fabs(ours[i] - t[i]) <= tol * scale))
            return testing::AssertionFailure() << "m[" << i << "] = " << ours[i] << ", GLM " << t[i]
                                               << " (scale " << scale << ")";
    }
    return testing::AssertionSuccess();
}

// Each test gets a fresh fixture and so starts from the same seed; a failing round comes back on
// the next run of the same build. Adding or reordering draws changes the inputs of all later
// rounds in that test.
class GlmCrossCheck : public testing::Test
{
protected:
    std::mt19937 rng{20240601};

    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

    Vector3 unitAxis()
    {
        Vector3 v;
        // Drawn again when shorter than 0.1, as normalizing a nearly zero vector would divide by
        // almost nothing.
        do
            v = Vector3(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
        while (v.length() < 0.1f);
        return v.normalize();
    }

    // Nothing keeps this matrix from being singular, so it suits products but not inverses.
    Matrix4 anyMatrix()
    {
        Matrix4 a;
        for (int i = 0; i < 16; ++i)
            a[i] = uniform(-10, 10);
        return a;
    }

    // Diagonally dominant, so far from singular; bottom row not affine.
    Matrix4 wellConditioned()
    {
        Matrix4 a;
        // i % 5 == 0 picks 0, 5, 10 and 15, the diagonal. Its elements have magnitudes from 3 to 5
        // with either sign, while the other three in a row add up to at most 3.
        for (int i = 0; i < 16; ++i)
            a[i] = uniform(-1, 1) + (i % 5 == 0 ? (uniform(0, 1) < 0.5f ? -4.0f : 4.0f) : 0.0f);
        return a;
    }

    // Rotation, non-uniform scale and translation; bottom row (0, 0, 0, 1).
    Matrix4 affine(bool withScale)
    {
        // Each call multiplies from the left, so the result is T * R * S. The scale factors stay
        // at 0.5 or more, which keeps the matrix invertible; without them the transform is rigid.
        Matrix4 a;
        if (withScale)
            a.scale(uniform(0.5f, 3), uniform(0.5f, 3), uniform(0.5f, 3));
        const Vector3 axis = unitAxis();
        a.rotate(uniform(-180, 180), axis);
        a.translate(uniform(-10, 10), uniform(-10, 10), uniform(-10, 10));
        return a;
    }
};

TEST_F(GlmCrossCheck, ProductAgrees)
{
    for (int n = 0; n < ROUNDS; ++n)
    {
        const Matrix4 a = anyMatrix(), b = anyMatrix();
        ASSERT_TRUE(relativelyNear(a * b, toGlm(a) * toGlm(b), 1e-6f)) << "round " << n;
    }
}

TEST_F(GlmCrossCheck, GeneralInversesAgreeWithInverse)
{
    for (int n = 0; n < ROUNDS; ++n)
    {
        const Matrix4 a = wellConditioned();
        const glm::mat4 expected = glm::inverse(toGlm(a));
        // The inverters work in place, so each gets its own copy of the input.
        Matrix4 general = a, chosen = a, projective = a;
        general.invertGeneral();
        chosen.invert();
        projective.invertProjective();
        ASSERT_TRUE(relativelyNear(general, expected, 1e-5f)) << "invertGeneral, round " << n;
        ASSERT_TRUE(relativelyNear(chosen, expected, 1e-5f)) << "invert, round " << n;
        ASSERT_TRUE(relativelyNear(projective, expected, 1e-5f)) << "invertProjective, round " << n;
    }
}

TEST_F(GlmCrossCheck, AffineInversesAgreeWithAffineInverse)
{
    for (int n = 0; n < ROUNDS; ++n)
    {
        const Matrix4 a = affine(true);
        const glm::mat4 expected = glm::affineInverse(toGlm(a));
        Matrix4 aff = a, chosen = a;
        aff.invertAffine();
        chosen.invert();
        ASSERT_TRUE(relativelyNear(aff, expected, 1e-5f)) << "invertAffine, round " << n;
        ASSERT_TRUE(relativelyNear(chosen, expected, 1e-5f)) << "invert, round " << n;
        // affineInverse takes the bottom row for granted; the general inverse does not, so this
        // also checks the result without that assumption.
        ASSERT_TRUE(relativelyNear(aff, glm::inverse(toGlm(a)), 1e-5f)) << "round " << n;
    }
}

TEST_F(GlmCrossCheck, EuclideanInverseAgreesOnRigidTransforms)
{
    for (int n = 0; n < ROUNDS; ++n)
    {
        // No scale here: a Euclidean inverse may count on the rotation block being orthonormal,
        // with its transpose as its inverse.
        const Matrix4 a = affine(false);
        Matrix4 e = a;
        e.invertEuclidean();
        ASSERT_TRUE(relativelyNear(e, glm::affineInverse(toGlm(a)), 1e-5f)) << "round " << n;
    }
}

TEST_F(GlmCrossCheck, AxisRotationsAgreeAsPreMultiplication)
{
    const glm::mat4 id(1.0f);
    for (int n = 0; n < ROUNDS; ++n)
    {
        const Matrix4 a = anyMatrix();
        const float angle = uniform(-720, 720);
        // Our rotations take degrees, GLM's radians. The range of two full turns either way covers
        // angles beyond 180 as well.
        const float theta = angle * DEG_TO_RAD;
        const Vector3 axis = unitAxis();
        const glm::mat4 ga = toGlm(a);

        Matrix4 r = a;
        r.rotate(angle, axis);
        ASSERT_TRUE(relativelyNear(
            r, glm::rotate(id, theta, glm::vec3(axis.x, axis.y, axis.z)) * ga, 2e-6f))
            << "rotate, round " << n;

        Matrix4 x = a, y = a, z = a;
        x.rotateX(angle);
        y.rotateY(angle);
        z.rotateZ(angle);
        ASSERT_TRUE(relativelyNear(x, glm::rotate(id, theta, glm::vec3(1, 0, 0)) * ga, 2e-6f));
        ASSERT_TRUE(relativelyNear(y, glm::rotate(id, theta, glm::vec3(0, 1, 0)) * ga, 2e-6f));
        ASSERT_TRUE(relativelyNear(z, glm::rotate(id, theta, glm::vec3(0, 0, 1)) * ga, 2e-6f));
    }
}

TEST_F(GlmCrossCheck, TranslateAndScaleAgreeAsPreMultiplication)
{
    const glm::mat4 id(1.0f);
    for (int n = 0; n < ROUNDS; ++n)
    {
        // A full bottom row matters here: T * M adds v.x times row 3 to row 0 in all four columns,
        // whereas an affine matrix would show a change in the last column alone.
        const Matrix4 a = anyMatrix();
        const glm::vec3 v(uniform(-5, 5), uniform(-5, 5), uniform(-5, 5));
        Matrix4 t = a, s = a;
        t.translate(v.x, v.y, v.z);
        s.scale(v.x, v.y, v.z);
        ASSERT_TRUE(relativelyNear(t, glm::translate(id, v) * toGlm(a), 1e-6f)) << n;
        ASSERT_TRUE(relativelyNear(s, glm::scale(id, v) * toGlm(a), 1e-6f)) << n;
    }
}

// GLM's left-handed view matrix has as its rows the same three axes that our
// lookAt() writes as the columns of the rotation block.
TEST_F(GlmCrossCheck, LookAtAxesAreTheRowsOfTheLeftHandedView)
{
    for (int n = 0; n < ROUNDS; ++n)
    {
        const glm::vec3 eye(uniform(-10, 10), uniform(-10, 10), uniform(-10, 10));
        const glm::vec3 target(uniform(-10, 10), uniform(-10, 10), uniform(-10, 10));
        const Vector3 up = unitAxis();
        // With the eye this close to the target, normalizing their short difference would magnify
        // its rounding. The round is skipped, not drawn again.
        if (glm::length(target - eye) < 0.5f)
            continue;

        Matrix4 withUp, defaultUp;
        // lookAt() receives only a target, so the eye has to be in the translation before either
        // call.
        withUp.translate(eye.x, eye.y, eye.z);
        defaultUp = withUp;
        withUp.lookAt(Vector3(target.x, target.y, target.z), up);
        defaultUp.lookAt(target.x, target.y, target.z);

        // Transposing turns the view's axis rows into columns, but also moves its translation into
        // the bottom row. That is cleared, and the last column becomes the eye, which lookAt() is
        // expected to leave in place.
        glm::mat4 view = glm::transpose(glm::lookAtLH(eye, target, glm::vec3(up.x, up.y, up.z)));
        view[0][3] = view[1][3] = view[2][3] = 0;
        view[3] = glm::vec4(eye, 1);
        ASSERT_TRUE(relativelyNear(withUp, view, 1e-4f)) << "with up, round " << n;

        // The overload without an up vector is held to +Y as its up.
        view = glm::transpose(glm::lookAtLH(eye, target, glm::vec3(0, 1, 0)));
        view[0][3] = view[1][3] = view[2][3] = 0;
        view[3] = glm::vec4(eye, 1);
        ASSERT_TRUE(relativelyNear(defaultUp, view, 1e-4f)) << "default up, round " << n;
    }
}

} // namespace
