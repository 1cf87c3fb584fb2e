#pragma once
// The force and velocity kernels of curves in the optimized two-piece form, and of values picked
// between two constants, eight particles at a time on processors with AVX2. Each lane goes
// through the same operations in the same order as the four-lane policies (OptimizedCurve4,
// TwoOptimizedCurves4, TwoConstantsCurve4, RandomFactors3FromSeeds4), so the
// results agree with them bit for bit; the wider registers only halve the instructions per
// particle of kernels that are otherwise bound by their arithmetic.
#include <immintrin.h>
#include <cstddef>
#include <cstdint>

class MinMaxCurve;
struct Matrix3x3f;
struct OptimizedPolynomialCurve;

struct WideOptimizedCurveKernel
{
    const OptimizedPolynomialCurve* max[3] = {nullptr, nullptr, nullptr};
    // Null for curves that do not pick between two; then no random factors are drawn.
    const OptimizedPolynomialCurve* min[3] = {nullptr, nullptr, nullptr};
    // Without curves: each axis picks lo + span · r.
    bool twoConstants = false;
    float lo[3] = {0, 0, 0};
    float span[3] = {0, 0, 0};
    const float* age = nullptr;
    const uint32_t* seeds = nullptr;
    uint32_t randomOffset = 0;
    float* out[3] = {nullptr, nullptr, nullptr};
    // Null without a space change.
    const Matrix3x3f* matrix = nullptr;
    // Each group of four lanes' multiplier of the value added (the force's step times); null adds
    // the value as it is.
    const __m128* scale = nullptr;
};

// Whether this processor runs the eight-lane kernel (checked once).
bool WideKernelsAvailable();

// out[row][i] += value (× scale) for i in [start, start + count), count a multiple of 8 and start
// a multiple of 4. Only where WideKernelsAvailable().
void RunWideOptimizedCurveKernel(const WideOptimizedCurveKernel& kernel, size_t start, size_t count);

// Runs the kernel with the curves x, y and z over the leading multiple of eight of [start, end)
// when they share an optimized or two-constants row and the processor allows it; the caller's kernel then takes
// over at the returned index (start when nothing ran).
size_t RunWideOptimizedCurvesPrefix(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z, WideOptimizedCurveKernel kernel,
    size_t start, size_t end);
