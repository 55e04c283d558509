// Matrix4 products compiled with fused multiply-adds (FusedProduct.cpp), for comparison with
// the same products under the project's own flags.
#ifndef TESTS_MATH_FUSED_PRODUCT_H
#define TESTS_MATH_FUSED_PRODUCT_H

void fusedProduct(const float* a, const float* b, float* product); // column-major 4 x 4
void fusedTransform(const float* a, const float* v, float* out);   // a * v

#endif
