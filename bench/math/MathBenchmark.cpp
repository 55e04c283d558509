// Our matrix operations side by side with GLM's on the same inputs.
//
// Each benchmark works through a fixed set of COUNT matrices made at start-up
// from a seeded random generator, so nothing is known at compile time. The
// in-place operations run in place on both sides (GLM: m = f(m)); inverting
// twice returns to the start, so values stay bounded. ClobberMemory() after
// each pass keeps the work from being hoisted or dropped. At the end the
// ratios ours / GLM of the time per pass are printed. For steadier figures on
// a busy machine run with --benchmark_repetitions=10
// --benchmark_enable_random_interleaving=true.
//
// Sections, in order: product (in registers, then stored); inversion; rotation
// about an axis; look-at; registration and the closing ratios.
#include "ProductInputs.h"
#include "RatioReporter.h"
#include <viewer/math/Matrices.h>

#include <benchmark/benchmark.h>
#include <glm/ext/matrix_transform.hpp>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{

const int COUNT = 64;

struct Inputs
{
    Matrix4 general[COUNT]; // full 4x4, well conditioned
    Matrix4 affine[COUNT];  // rotation, scale, translation
    Matrix4 rigid[COUNT];   // rotation, translation
    Matrix4 right[COUNT];   // right operands of the product
    float angle[COUNT];     // degrees
    Vector3 axis[COUNT];    // unit
    Vector3 target[COUNT];
    Vector3 up[COUNT]; // unit, never parallel to the forward direction

    glm::mat4 gGeneral[COUNT], gAffine[COUNT], gRigid[COUNT], gRight[COUNT];
    glm::vec3 gAxis[COUNT], gTarget[COUNT], gUp[COUNT], gEye[COUNT];

    Inputs()
    {
        std::mt19937 rng(1234);
        std::uniform_real_distribution<float> u(-1, 1);
        auto unit = [&]
        {
            Vector3 v;
            do
                v = Vector3(u(rng), u(rng), u(rng));
            while (v.length() < 0.2f);
            return v.normalize();
        };
        for (int i = 0; i < COUNT; ++i)
        {
            for (int k = 0; k < 16; ++k)
            {
                general[i][k] = u(rng) + (k % 5 == 0 ? 4.0f : 0.0f);
                right[i][k] = 10 * u(rng);
            }
            axis[i] = unit();
            angle[i] = 180 * u(rng);
            rigid[i].rotate(angle[i], axis[i]).translate(5 * u(rng), 5 * u(rng), 5 * u(rng));
            affine[i].scale(2 + u(rng), 2 + u(rng), 2 + u(rng));
            affine[i].rotate(-angle[i], axis[i]).translate(5 * u(rng), 5 * u(rng), 5 * u(rng));
            target[i] = Vector3(10 * u(rng), 10 * u(rng), 10 * u(rng));
            up[i] = unit();

            gGeneral[i] = glm::make_mat4(general[i].get());
            gAffine[i] = glm::make_mat4(affine[i].get());
            gRigid[i] = glm::make_mat4(rigid[i].get());
            gRight[i] = glm::make_mat4(right[i].get());
            gAxis[i] = glm::vec3(axis[i].x, axis[i].y, axis[i].z);
            gTarget[i] = glm::vec3(target[i].x, target[i].y, target[i].z);
            gUp[i] = glm::vec3(up[i].x, up[i].y, up[i].z);
            gEye[i] = glm::vec3(rigid[i][12], rigid[i][13], rigid[i][14]);
        }
    }
};

const Inputs& inputs()
{
    static const Inputs in;
    return in;
}

// Working copies, so each benchmark starts from the same values.
template <typename T> std::vector<T> copyOf(const T (&src)[COUNT])
{
    return std::vector<T>(src, src + COUNT);
}

// ---------------------------------------------------------------------------
// Product
// ---------------------------------------------------------------------------
void productOurs(benchmark::State& state)
{
    const Inputs& in = inputs();
    for (auto _ : state)
    {
        for (int i = 0; i < COUNT; ++i)
        {
            const Matrix4 r = in.general[i] * in.right[i];
            benchmark::DoNotOptimize(r.m);
        }
    }
}

void productGlm(benchmark::State& state)
{
    const Inputs& in = inputs();
    for (auto _ : state)
    {
        for (int i = 0; i < COUNT; ++i)
        {
            const glm::mat4 r = in.gGeneral[i] * in.gRight[i];
            benchmark::DoNotOptimize(r);
        }
    }
}

// As a user's code multiplies: operands from another unit (ProductInputs.cpp),
// every result kept in an array. Unlike the loop above, this one pays for
// whatever the product stores, and for a call when it is not inlined.
void productStoredOurs(benchmark::State& state)
{
    const ProductInputs& in = productInputs();
    std::vector<Matrix4> out(PRODUCT_COUNT);
    for (auto _ : state)
    {
        for (int i = 0; i < PRODUCT_COUNT; ++i)
            out[i] = in.left[i] * in.right[i];
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
}

void productStoredGlm(benchmark::State& state)
{
    const ProductInputs& in = productInputs();
    std::vector<glm::mat4> out(PRODUCT_COUNT);
    for (auto _ : state)
    {
        for (int i = 0; i < PRODUCT_COUNT; ++i)
            out[i] = in.gLeft[i] * in.gRight[i];
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
}

// ---------------------------------------------------------------------------
// Inversion, in place on both sides
// ---------------------------------------------------------------------------
template <Matrix4& (Matrix4::*invert)()>
void invertOurs(benchmark::State& state, const Matrix4 (&src)[COUNT])
{
    std::vector<Matrix4> m = copyOf(src);
    for (auto _ : state)
    {
        for (Matrix4& a : m)
            (a.*invert)();
        benchmark::ClobberMemory();
    }
}

template <glm::mat4 (*invert)(const glm::mat4&)>
void invertGlm(benchmark::State& state, const glm::mat4 (&src)[COUNT])
{
    std::vector<glm::mat4> m = copyOf(src);
    for (auto _ : state)
    {
        for (glm::mat4& a : m)
            a = invert(a);
        benchmark::ClobberMemory();
    }
}

glm::mat4 glmInverse(const glm::mat4& a)
{
    return glm::inverse(a);
}
glm::mat4 glmAffineInverse(const glm::mat4& a)
{
    return glm::affineInverse(a);
}

// The rigid inverse written with GLM's own types: the same work as
// invertEuclidean (transpose the block, t' = -R^T t).
glm::mat4 glmRigidInverse(const glm::mat4& a)
{
    const glm::mat3 rt = glm::transpose(glm::mat3(a));
    glm::mat4 r(rt);
    r[3] = glm::vec4(-(rt * glm::vec3(a[3])), 1.0f);
    return r;
}

// ---------------------------------------------------------------------------
// Rotation about an axis, in place: ours pre-multiplies, GLM post-multiplies;
// both fold a 3x3 rotation into 12 elements. GLM also normalises the axis.
// ---------------------------------------------------------------------------
void rotateOurs(benchmark::State& state)
{
    const Inputs& in = inputs();
    std::vector<Matrix4> m = copyOf(in.rigid);
    for (auto _ : state)
    {
        for (int i = 0; i < COUNT; ++i)
            m[i].rotate(in.angle[i], in.axis[i]);
        benchmark::ClobberMemory();
    }
}

void rotateGlm(benchmark::State& state)
{
    const Inputs& in = inputs();
    std::vector<glm::mat4> m = copyOf(in.gRigid);
    for (auto _ : state)
    {
        for (int i = 0; i < COUNT; ++i)
            m[i] = glm::rotate(m[i], glm::radians(in.angle[i]), in.gAxis[i]);
        benchmark::ClobberMemory();
    }
}

// ---------------------------------------------------------------------------
// Look-at. GLM's left-handed view matrix computes the same three axes (as rows,
// with three dot products for its translation); ours writes them as the
// columns of the block and keeps the translation.
// ---------------------------------------------------------------------------
void lookAtOurs(benchmark::State& state)
{
    const Inputs& in = inputs();
    std::vector<Matrix4> m = copyOf(in.rigid);
    for (auto _ : state)
    {
        for (int i = 0; i < COUNT; ++i)
            m[i].lookAt(in.target[i], in.up[i]);
        benchmark::ClobberMemory();
    }
}

void lookAtGlm(benchmark::State& state)
{
    const Inputs& in = inputs();
    std::vector<glm::mat4> m(COUNT);
    for (auto _ : state)
    {
        for (int i = 0; i < COUNT; ++i)
            m[i] = glm::lookAtLH(in.gEye[i], in.gTarget[i], in.gUp[i]);
        benchmark::ClobberMemory();
    }
}

void lookAtDefaultUpOurs(benchmark::State& state)
{
    const Inputs& in = inputs();
    std::vector<Matrix4> m = copyOf(in.rigid);
    for (auto _ : state)
    {
        for (int i = 0; i < COUNT; ++i)
            m[i].lookAt(in.target[i]);
        benchmark::ClobberMemory();
    }
}

void lookAtDefaultUpGlm(benchmark::State& state)
{
    const Inputs& in = inputs();
    std::vector<glm::mat4> m(COUNT);
    const glm::vec3 up(0, 1, 0);
    for (auto _ : state)
    {
        for (int i = 0; i < COUNT; ++i)
            m[i] = glm::lookAtLH(in.gEye[i], in.gTarget[i], up);
        benchmark::ClobberMemory();
    }
}

// ---------------------------------------------------------------------------
// Registration and the closing ratios
// ---------------------------------------------------------------------------
struct Pair
{
    const char* ours;
    const char* glm;
};

const Pair pairs[] = {
    {"product/ours", "product/glm::operator*"},
    {"product stored/ours", "product stored/glm::operator*"},
    {"invertGeneral/ours", "invertGeneral/glm::inverse"},
    {"invert(general input)/ours", "invert(general input)/glm::inverse"},
    {"invert(affine input)/ours", "invert(affine input)/glm::inverse"},
    {"invertProjective/ours", "invertProjective/glm::inverse"},
    {"invertAffine/ours", "invertAffine/glm::affineInverse"},
    {"invertAffine/ours", "invertAffine/glm::inverse"},
    {"invertEuclidean/ours", "invertEuclidean/glm::affineInverse"},
    {"invertEuclidean/ours", "invertEuclidean/glm rigid inverse"},
    {"rotate/ours", "rotate/glm::rotate"},
    {"lookAt(target, up)/ours", "lookAt(target, up)/glm::lookAtLH"},
    {"lookAt(target)/ours", "lookAt(target)/glm::lookAtLH"},
};

// What the stored product was made for: at most 0.9 of GLM's time.
struct Goal
{
    Pair pair;
    double ratio;
};

const Goal goals[] = {
    {{"product stored/ours", "product stored/glm::operator*"}, 0.9},
};

void printGoals(const RatioReporter& reporter)
{
    for (const Goal& g : goals)
    {
        const RatioReporter::Times* ours = reporter.find(g.pair.ours);
        const RatioReporter::Times* glm = reporter.find(g.pair.glm);
        if (!ours || !glm || glm->real <= 0)
            continue;
        const double ratio = ours->real / glm->real;
        std::printf("%s: ours/GLM %.3f real, goal <= %.2f: %s\n", g.pair.ours, ratio, g.ratio,
                    ratio <= g.ratio ? "met" : "not met");
    }
}

void registerAll()
{
    const Inputs& in = inputs();
    benchmark::RegisterBenchmark("product/ours", productOurs);
    benchmark::RegisterBenchmark("product/glm::operator*", productGlm);
    benchmark::RegisterBenchmark("product stored/ours", productStoredOurs);
    benchmark::RegisterBenchmark("product stored/glm::operator*", productStoredGlm);

    benchmark::RegisterBenchmark("invertGeneral/ours", invertOurs<&Matrix4::invertGeneral>,
                                 in.general);
    benchmark::RegisterBenchmark("invertGeneral/glm::inverse", invertGlm<glmInverse>, in.gGeneral);
    benchmark::RegisterBenchmark("invert(general input)/ours", invertOurs<&Matrix4::invert>,
                                 in.general);
    benchmark::RegisterBenchmark("invert(general input)/glm::inverse", invertGlm<glmInverse>,
                                 in.gGeneral);
    benchmark::RegisterBenchmark("invert(affine input)/ours", invertOurs<&Matrix4::invert>,
                                 in.affine);
    benchmark::RegisterBenchmark("invert(affine input)/glm::inverse", invertGlm<glmInverse>,
                                 in.gAffine);
    benchmark::RegisterBenchmark("invertProjective/ours", invertOurs<&Matrix4::invertProjective>,
                                 in.general);
    benchmark::RegisterBenchmark("invertProjective/glm::inverse", invertGlm<glmInverse>,
                                 in.gGeneral);
    benchmark::RegisterBenchmark("invertAffine/ours", invertOurs<&Matrix4::invertAffine>,
                                 in.affine);
    benchmark::RegisterBenchmark("invertAffine/glm::affineInverse", invertGlm<glmAffineInverse>,
                                 in.gAffine);
    benchmark::RegisterBenchmark("invertAffine/glm::inverse", invertGlm<glmInverse>, in.gAffine);
    benchmark::RegisterBenchmark("invertEuclidean/ours", invertOurs<&Matrix4::invertEuclidean>,
                                 in.rigid);
    benchmark::RegisterBenchmark("invertEuclidean/glm::affineInverse", invertGlm<glmAffineInverse>,
                                 in.gRigid);
    benchmark::RegisterBenchmark("invertEuclidean/glm rigid inverse", invertGlm<glmRigidInverse>,
                                 in.gRigid);

    benchmark::RegisterBenchmark("rotate/ours", rotateOurs);
    benchmark::RegisterBenchmark("rotate/glm::rotate", rotateGlm);
    benchmark::RegisterBenchmark("lookAt(target, up)/ours", lookAtOurs);
    benchmark::RegisterBenchmark("lookAt(target, up)/glm::lookAtLH", lookAtGlm);
    benchmark::RegisterBenchmark("lookAt(target)/ours", lookAtDefaultUpOurs);
    benchmark::RegisterBenchmark("lookAt(target)/glm::lookAtLH", lookAtDefaultUpGlm);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    registerAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nTime per %d operations, ours / GLM (below 1 means ours is faster):\n", COUNT);
    for (const Pair& p : pairs)
    {
        const std::string ours = p.ours;
        reporter.printRatio(ours.substr(0, ours.find('/')).c_str(), ours, p.glm);
    }
    std::printf("\nGoals (fastest repetition of each):\n");
    printGoals(reporter);
    benchmark::Shutdown();
    return 0;
}
