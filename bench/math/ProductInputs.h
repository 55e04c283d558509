// The operands of the stored-product benchmark, made in a unit of their own
// as a user's scene data would be: the loop that multiplies them knows nothing
// of their values and cannot rule out that they overlap its results.
#ifndef BENCH_PRODUCT_INPUTS_H
#define BENCH_PRODUCT_INPUTS_H

#include <viewer/math/Matrices.h>

#include <glm/glm.hpp>

constexpr int PRODUCT_COUNT = 64;

struct ProductInputs
{
    Matrix4 left[PRODUCT_COUNT], right[PRODUCT_COUNT];
    glm::mat4 gLeft[PRODUCT_COUNT], gRight[PRODUCT_COUNT]; // the same values
};

const ProductInputs& productInputs();

#endif // BENCH_PRODUCT_INPUTS_H
