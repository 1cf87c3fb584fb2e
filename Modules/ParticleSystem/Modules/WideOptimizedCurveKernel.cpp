/*
 * Evaluates three curves, or picks between three pairs of constants, for eight particles per pass
 * and adds the results to three output channels. RunWideOptimizedCurvesPrefix checks the processor
 * and the form the curves share, fills in the kernel and starts it. The run functions below it
 * then turn the kernel's null pointers and flag into template arguments, so the loop in RunRows
 * does not test them per particle. Whatever does not fill a group of eight, or has another form,
 * is left to the caller through the returned index.
 */
#include "Modules/ParticleSystem/Modules/WideOptimizedCurveKernel.h"
#include "Modules/ParticleSystem/Core/ModuleSpaceMatrix.h"
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Curves/ParticleRandom.h"
#include "Modules/ParticleSystem/Curves/PolynomialCurve.h"
#include "Modules/ParticleSystem/Modules/CurvePolicies.h"

namespace
{
// AVX2 is switched on per function, so the checks that decide whether to use it can themselves run
// on a processor without it. The helpers are forced inline to keep their wide arguments out of
// calls.
#define WIDE_TARGET __attribute__((target("avx2")))
#define WIDE_INLINE __attribute__((target("avx2"), always_inline)) inline

// Two cubics with every coefficient repeated in all eight lanes, highest power first, spread once
// before the loop.
struct WidePieces
{
    __m256 split;
    __m256 a[4];
    __m256 b[4];
};

WIDE_INLINE WidePieces SpreadPieces(const OptimizedPolynomialCurve& c)
{
    WidePieces p;
    p.split = _mm256_set1_ps(c.split);
    for (int k = 0; k < 4; ++k)
    {
        p.a[k] = _mm256_set1_ps(c.segmentA[k]);
        p.b[k] = _mm256_set1_ps(c.segmentB[k]);
    }
    return p;
}

// Nested form ((a0·t + a1)·t + a2)·t + a3. Multiplication and addition stay separate: a fused step
// rounds once instead of twice and would break the bitwise match with the four-lane policies.
WIDE_INLINE __m256 PieceA(const WidePieces& p, __m256 t)
{
    return _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(p.a[0], t), p.a[1]), t), p.a[2]), t), p.a[3]);
}

// The second cubic counts from the split, not from 0: with split 0.4 and t = 0.6 it is evaluated
// at 0.2.
WIDE_INLINE __m256 PieceB(const WidePieces& p, __m256 t)
{
    const __m256 u = _mm256_sub_ps(t, p.split);
    return _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(p.b[0], u), p.b[1]), u), p.b[2]), u), p.b[3]);
}

// Only the piece every lane falls in when they agree, as neighbouring ages mostly do.
WIDE_INLINE __m256 Evaluate(const WidePieces& p, __m256 t)
{
    // Strictly less, so t equal to the split stays on the first piece; a NaN compares false and
    // goes there too.
    const __m256 useB = _mm256_cmp_ps(p.split, t, _CMP_LT_OS);
    const int lanesOnB = _mm256_movemask_ps(useB);
    if (lanesOnB == 0)
        return PieceA(p, t);
    if (lanesOnB == 0xFF)
        return PieceB(p, t);
    // The lanes disagree: both pieces are computed for all eight and each lane takes its own.
    return _mm256_blendv_ps(PieceA(p, t), PieceB(p, t), useB);
}

// Keeps the low 23 bits: the signed conversion then sees no negative number, and a float holds
// each value exactly.
WIDE_INLINE __m256 WordsToUnit8(__m256i words)
{
    return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(words, _mm256_set1_epi32(0x7FFFFF))), _mm256_set1_ps(kRandomWordToUnit));
}

// RandomFactors3FromSeeds4 for eight seeds: the seeding and three steps of the generator.
WIDE_INLINE void RandomFactors3FromSeeds8(const uint32_t* seeds, uint32_t offset, __m256& rx, __m256& ry, __m256& rz)
{
    // Each state word is the previous one times k plus 1. Written out from a, c is a·k² + k + 1
    // and d is a·k³ + k² + k + 1, with unsigned wrap-around, so none waits for another.
    constexpr uint32_t k = 1812433253u;
    __m256i a = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(seeds)), _mm256_set1_epi32(int32_t(offset)));
    __m256i b = _mm256_add_epi32(_mm256_mullo_epi32(a, _mm256_set1_epi32(int32_t(k))), _mm256_set1_epi32(1));
    __m256i c = _mm256_add_epi32(_mm256_mullo_epi32(a, _mm256_set1_epi32(int32_t(k * k))), _mm256_set1_epi32(int32_t(k + 1u)));
    __m256i d = _mm256_add_epi32(_mm256_mullo_epi32(a, _mm256_set1_epi32(int32_t(k * k * k))), _mm256_set1_epi32(int32_t(k * k + k + 1u)));
    __m256i words[3];
    for (__m256i& word : words)
    {
        __m256i t = _mm256_xor_si256(a, _mm256_slli_epi32(a, 11));
        t = _mm256_xor_si256(t, _mm256_srli_epi32(t, 8));
        a = b;
        b = c;
        c = d;
        d = _mm256_xor_si256(_mm256_xor_si256(d, _mm256_srli_epi32(d, 19)), t);
        word = d;
    }
    // The first word drawn belongs to z and the last to x; another order would give particles
    // different factors than the four-lane code.
    rz = WordsToUnit8(words[0]);
    ry = WordsToUnit8(words[1]);
    rx = WordsToUnit8(words[2]);
}

struct WideSpace
{
    __m256 c[3][3];  // c[column][row], as ModuleSpaceLanes
};

enum class WideRow
{
    kOneCurve,
    kTwoCurves,
    kTwoConstants,
};

template<WideRow kRow, bool kIdentity, bool kScaled>
WIDE_TARGET void RunRows(const WideOptimizedCurveKernel& kernel, size_t start, size_t count)
{
    WidePieces max[3], min[3];
    __m256 lo[3], span[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        if constexpr (kRow == WideRow::kTwoConstants)
        {
            lo[axis] = _mm256_set1_ps(kernel.lo[axis]);
            span[axis] = _mm256_set1_ps(kernel.span[axis]);
        }
        else
            max[axis] = SpreadPieces(*kernel.max[axis]);
        if constexpr (kRow == WideRow::kTwoCurves)
            min[axis] = SpreadPieces(*kernel.min[axis]);
    }
    WideSpace m;
    // Identity variants never touch kernel.matrix, which is null for them.
    if constexpr (!kIdentity)
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                m.c[column][row] = _mm256_set1_ps(kernel.matrix->Get(row, column));
    __m256 scale = _mm256_setzero_ps();
    // The same four multipliers serve both halves of the register.
    if constexpr (kScaled)
        scale = _mm256_set_m128(*kernel.scale, *kernel.scale);
    const float* age = kernel.age;
    float* const out[3] = {kernel.out[0], kernel.out[1], kernel.out[2]};
    const __m256 toNormalized = _mm256_set1_ps(0.01f);
    const size_t end = start + count;
    // A count that is not a multiple of eight would make the last pass write past the range. Loads
    // are unaligned because start may be 4, which is only a 16-byte boundary.
    for (size_t i = start; i < end; i += 8)
    {
        const __m256 t = _mm256_mul_ps(_mm256_loadu_ps(age + i), toNormalized);
        __m256 f[3];
        if constexpr (kRow != WideRow::kOneCurve)
        {
            __m256 r[3];
            RandomFactors3FromSeeds8(kernel.seeds + i, kernel.randomOffset, r[0], r[1], r[2]);
            for (int axis = 0; axis < 3; ++axis)
            {
                // With constants 1 and 3, lo is 1 and span 2, so r = 0.25 gives 1.5.
                if constexpr (kRow == WideRow::kTwoConstants)
                    f[axis] = _mm256_add_ps(_mm256_mul_ps(span[axis], r[axis]), lo[axis]);
                else
                {
                    const __m256 low = Evaluate(min[axis], t);
                    f[axis] = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(Evaluate(max[axis], t), low), r[axis]), low);
                }
            }
        }
        else
        {
            for (int axis = 0; axis < 3; ++axis)
                f[axis] = Evaluate(max[axis], t);
        }
        for (int row = 0; row < 3; ++row)
        {
            // The result goes to g, not back to f, since the later rows still read all three axes
            // of f.
            __m256 g = f[row];
            if constexpr (!kIdentity)
                g = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m.c[0][row], f[0]), _mm256_mul_ps(m.c[1][row], f[1])), _mm256_mul_ps(m.c[2][row], f[2]));
            if constexpr (kScaled)
                g = _mm256_mul_ps(g, scale);
            _mm256_storeu_ps(out[row] + i, _mm256_add_ps(_mm256_loadu_ps(out[row] + i), g));
        }
    }
}

template<WideRow kRow, bool kIdentity>
void RunScaledOrNot(const WideOptimizedCurveKernel& kernel, size_t start, size_t count)
{
    if (kernel.scale)
        RunRows<kRow, kIdentity, true>(kernel, start, count);
    else
        RunRows<kRow, kIdentity, false>(kernel, start, count);
}

template<WideRow kRow>
void RunInSpace(const WideOptimizedCurveKernel& kernel, size_t start, size_t count)
{
    if (kernel.matrix == nullptr)
        RunScaledOrNot<kRow, true>(kernel, start, count);
    else
        RunScaledOrNot<kRow, false>(kernel, start, count);
}
} // namespace

bool WideKernelsAvailable()
{
    static const bool s_Available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return s_Available;
}

// The flag is tested first because two constants also leave min null, and the one-curve row would
// then read null max pointers. min[0] speaks for all three axes.
void RunWideOptimizedCurveKernel(const WideOptimizedCurveKernel& kernel, size_t start, size_t count)
{
    if (kernel.twoConstants)
        RunInSpace<WideRow::kTwoConstants>(kernel, start, count);
    else if (kernel.min[0] != nullptr)
        RunInSpace<WideRow::kTwoCurves>(kernel, start, count);
    else
        RunInSpace<WideRow::kOneCurve>(kernel, start, count);
}

size_t RunWideOptimizedCurvesPrefix(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z, WideOptimizedCurveKernel kernel,
    size_t start, size_t end)
{
    // For [4, 30) this is 24 of 26 particles, and the caller resumes at 28, still a multiple of
    // four. An empty or reversed range gives 0 instead of an unsigned wrap.
    const size_t count = end > start ? (end - start) / 8 * 8 : 0;
    if (count == 0 || !WideKernelsAvailable())
        return start;
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    // RunRows handles one form for all axes, so curves without a common row return start with
    // nothing written.
    const CurvePolicyRow row = SharedCurvePolicyRow(curves, 3);
    if (row == CurvePolicyRow::kTwoConstants)
    {
        kernel.twoConstants = true;
        for (int axis = 0; axis < 3; ++axis)
        {
            kernel.lo[axis] = curves[axis]->GetMinScalar();
            kernel.span[axis] = curves[axis]->GetScalar() - curves[axis]->GetMinScalar();
        }
        RunWideOptimizedCurveKernel(kernel, start, count);
        return start + count;
    }
    if (row != CurvePolicyRow::kOptimized && row != CurvePolicyRow::kTwoOptimized)
        return start;
    // The shared optimized rows guarantee the records the row reads.
    for (int axis = 0; axis < 3; ++axis)
    {
        // These point into the curves' own records, which have to stay unchanged until the run
        // below returns.
        kernel.max[axis] = &curves[axis]->GetMaxCurveRecord()->optimized;
        kernel.min[axis] = row == CurvePolicyRow::kTwoOptimized ? &curves[axis]->GetMinCurveRecord()->optimized : nullptr;
    }
    RunWideOptimizedCurveKernel(kernel, start, count);
    return start + count;
}

#undef WIDE_TARGET
#undef WIDE_INLINE
