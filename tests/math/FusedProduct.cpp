// The header's inline products compiled the way a user's unit may be: a*b+c fused into one
// rounding (-ffp-contract=fast with FMA; CMake sets the flags for this file alone). Flattened,
// so that these calls take this unit's code and never an out-of-line copy compiled elsewhere.
#include "FusedProduct.h"

#include <viewer/math/Matrices.h>

__attribute__((flatten)) void fusedProduct(const float* a, const float* b, float* product)
{
    const viewer::Matrix4 m = viewer::Matrix4(a) * viewer::Matrix4(b);
    for (int i = 0; i < 16; ++i)
        product[i] = m[i];
}

__attribute__((flatten)) void fusedTransform(const float* a, const float* v, float* out)
{
    const viewer::Vector4 r = viewer::Matrix4(a) * viewer::Vector4(v[0], v[1], v[2], v[3]);
    out[0] = r.x;
    out[1] = r.y;
    out[2] = r.z;
    out[3] = r.w;
}
