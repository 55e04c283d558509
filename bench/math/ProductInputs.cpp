/*
 * Builds one set of random matrix pairs on the first request and hands that same set to every
 * caller; the fixed seed repeats the values, and GLM's copies are read from the same floats.
 */
#include "ProductInputs.h"

#include <glm/gtc/type_ptr.hpp>

#include <random>

namespace
{

ProductInputs make()
{
    ProductInputs in;
    std::mt19937 rng(4321);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int i = 0; i < PRODUCT_COUNT; ++i)
    {
        for (int k = 0; k < 16; ++k)
        {
            in.left[i][k] = u(rng) + (k % 5 == 0 ? 4.0f : 0.0f);
            in.right[i][k] = 10 * u(rng);
        }
        in.gLeft[i] = glm::make_mat4(in.left[i].get());
        in.gRight[i] = glm::make_mat4(in.right[i].get());
    }
    return in;
}

} // namespace

const ProductInputs& productInputs()
{
    static const ProductInputs in = make();
    return in;
}
