#pragma once
// The arithmetic of one register of floats at either width, for passes written once over a lane
// type and built for both: four lanes (SSE2) or eight (AVX2, built for AVX2 and called only when
// the processor has it). Shared by the line analysis and the particle trails' strips.
#include <cstdint>
#include <immintrin.h>

#define TOVAN_LANES8_INLINE __attribute__((target("avx2"), always_inline)) inline

struct RegisterLanes4
{
    using V = __m128;
    static constexpr int32_t kWidth = 4;
    static V Load(const float* p) { return _mm_loadu_ps(p); }
    static void Store(float* p, V v) { _mm_storeu_ps(p, v); }
    static V LoadAligned(const float* p) { return _mm_load_ps(p); }
    static void StoreAligned(float* p, V v) { _mm_store_ps(p, v); }
    static V Set1(float v) { return _mm_set1_ps(v); }
    static V Zero() { return _mm_setzero_ps(); }
    static V Add(V a, V b) { return _mm_add_ps(a, b); }
    static V Sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V Mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V And(V a, V b) { return _mm_and_ps(a, b); }
    static V Or(V a, V b) { return _mm_or_ps(a, b); }
    static V AndNot(V a, V b) { return _mm_andnot_ps(a, b); }
    static V Xor(V a, V b) { return _mm_xor_ps(a, b); }
    static V Div(V a, V b) { return _mm_div_ps(a, b); }
    static V Sqrt(V a) { return _mm_sqrt_ps(a); }
    static V Lt(V a, V b) { return _mm_cmplt_ps(a, b); }
    static V Gt(V a, V b) { return _mm_cmpgt_ps(a, b); }
    static V Ge(V a, V b) { return _mm_cmpge_ps(a, b); }
    static V Eq(V a, V b) { return _mm_cmpeq_ps(a, b); }
    static V Max(V a, V b) { return _mm_max_ps(a, b); }
    static V Min(V a, V b) { return _mm_min_ps(a, b); }
    static int Mask(V a) { return _mm_movemask_ps(a); }
    // mask ? a : b for a mask whose lanes are all ones or all zeros (a comparison's).
    static V Select(V mask, V a, V b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
    // (a1, a2, a3, b0)
    static V ShiftInNext(V a, V b) { return _mm_shuffle_ps(a, _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 3, 3)), _MM_SHUFFLE(2, 0, 2, 1)); }
    // r_j becomes (r0[j], r1[j], r2[j], r3[j]).
    static void Transpose4(V& r0, V& r1, V& r2, V& r3) { _MM_TRANSPOSE4_PS(r0, r1, r2, r3); }
};

struct RegisterLanes8
{
    using V = __m256;
    static constexpr int32_t kWidth = 8;
    TOVAN_LANES8_INLINE static V Load(const float* p) { return _mm256_loadu_ps(p); }
    TOVAN_LANES8_INLINE static void Store(float* p, V v) { _mm256_storeu_ps(p, v); }
    TOVAN_LANES8_INLINE static V LoadAligned(const float* p) { return _mm256_load_ps(p); }
    TOVAN_LANES8_INLINE static void StoreAligned(float* p, V v) { _mm256_store_ps(p, v); }
    TOVAN_LANES8_INLINE static V Set1(float v) { return _mm256_set1_ps(v); }
    TOVAN_LANES8_INLINE static V Zero() { return _mm256_setzero_ps(); }
    TOVAN_LANES8_INLINE static V Add(V a, V b) { return _mm256_add_ps(a, b); }
    TOVAN_LANES8_INLINE static V Sub(V a, V b) { return _mm256_sub_ps(a, b); }
    TOVAN_LANES8_INLINE static V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
    TOVAN_LANES8_INLINE static V And(V a, V b) { return _mm256_and_ps(a, b); }
    TOVAN_LANES8_INLINE static V Or(V a, V b) { return _mm256_or_ps(a, b); }
    TOVAN_LANES8_INLINE static V AndNot(V a, V b) { return _mm256_andnot_ps(a, b); }
    TOVAN_LANES8_INLINE static V Xor(V a, V b) { return _mm256_xor_ps(a, b); }
    TOVAN_LANES8_INLINE static V Div(V a, V b) { return _mm256_div_ps(a, b); }
    TOVAN_LANES8_INLINE static V Sqrt(V a) { return _mm256_sqrt_ps(a); }
    // The ordered, signalling predicates of cmpltps, cmpgtps and cmpgeps; cmpeqps is ordered, quiet.
    TOVAN_LANES8_INLINE static V Lt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
    TOVAN_LANES8_INLINE static V Gt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
    TOVAN_LANES8_INLINE static V Ge(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GE_OS); }
    TOVAN_LANES8_INLINE static V Eq(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
    TOVAN_LANES8_INLINE static V Max(V a, V b) { return _mm256_max_ps(a, b); }
    TOVAN_LANES8_INLINE static V Min(V a, V b) { return _mm256_min_ps(a, b); }
    TOVAN_LANES8_INLINE static int Mask(V a) { return _mm256_movemask_ps(a); }
    // mask ? a : b for a mask whose lanes are all ones or all zeros: one blend, which reads the
    // sign bits alone, gives what the bitwise form of four lanes gives.
    TOVAN_LANES8_INLINE static V Select(V mask, V a, V b) { return _mm256_blendv_ps(b, a, mask); }
    // (a1, ..., a7, b0): each half shifted one lane, taking in the lane that follows it.
    TOVAN_LANES8_INLINE static V ShiftInNext(V a, V b)
    {
        const __m256i following = _mm256_castps_si256(_mm256_permute2f128_ps(a, b, 0x21));
        return _mm256_castsi256_ps(_mm256_alignr_epi8(following, _mm256_castps_si256(a), 4));
    }
    // Two 4x4 transposes, one per half, as _MM_TRANSPOSE4_PS does them.
    TOVAN_LANES8_INLINE static void Transpose4(V& r0, V& r1, V& r2, V& r3)
    {
        const V t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
        const V t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
        r0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        r1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        r2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        r3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    }
};
