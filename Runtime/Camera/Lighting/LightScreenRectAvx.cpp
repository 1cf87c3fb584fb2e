// The screen rectangles of a list of lights for processors with AVX: the group code of
// LightScreenRectLanes.inc eight lights a group, one register of eight lanes where the plain build
// has one of four. Fused multiply-adds stay off (the target names AVX alone), so every lane's
// arithmetic is the plain build's and every rectangle the same bits.
//
// Headers outside the rectangle code come before the target change: their inline functions are
// the same in every file and must keep the plain encoding, since the linker may keep any one copy.
#include "Runtime/Camera/Lighting/LightScreenRectAvx.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <immintrin.h>
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/LightCullingRecord.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Camera/Light/SharedLightData.h"

// Clang has no target pragma: its build of this file stays four lanes in the plain encoding.
#if !defined(__clang__)
#pragma GCC push_options
#pragma GCC target("avx")
#endif

#include "Runtime/Camera/Lighting/LightScreenRectLanes.inc"

#if !defined(__clang__)
#define TOVAN_RECT_WIDE_INLINE __attribute__((always_inline)) inline

namespace
{
// Eight lanes in one AVX register, with RectLanes4's operators; lanes 0 to 3 are the low half.
struct RectLanes8
{
    static constexpr int32_t kWidth = 8;
    __m256 v;

    static TOVAN_RECT_WIDE_INLINE RectLanes8 Splat(float x) { return {_mm256_set1_ps(x)}; }
    static TOVAN_RECT_WIDE_INLINE RectLanes8 Zero() { return {_mm256_setzero_ps()}; }
    friend TOVAN_RECT_WIDE_INLINE RectLanes8 operator+(RectLanes8 a, RectLanes8 b) { return {_mm256_add_ps(a.v, b.v)}; }
    friend TOVAN_RECT_WIDE_INLINE RectLanes8 operator-(RectLanes8 a, RectLanes8 b) { return {_mm256_sub_ps(a.v, b.v)}; }
    friend TOVAN_RECT_WIDE_INLINE RectLanes8 operator*(RectLanes8 a, RectLanes8 b) { return {_mm256_mul_ps(a.v, b.v)}; }
    friend TOVAN_RECT_WIDE_INLINE RectLanes8 operator/(RectLanes8 a, RectLanes8 b) { return {_mm256_div_ps(a.v, b.v)}; }
    friend TOVAN_RECT_WIDE_INLINE RectLanes8 operator&(RectLanes8 a, RectLanes8 b) { return {_mm256_and_ps(a.v, b.v)}; }
    friend TOVAN_RECT_WIDE_INLINE RectLanes8 operator|(RectLanes8 a, RectLanes8 b) { return {_mm256_or_ps(a.v, b.v)}; }
    friend TOVAN_RECT_WIDE_INLINE RectLanes8 operator^(RectLanes8 a, RectLanes8 b) { return {_mm256_xor_ps(a.v, b.v)}; }
    // The ordered, quiet comparisons of the plain build's cmplt and cmpgt.
    friend TOVAN_RECT_WIDE_INLINE RectLanes8 operator<(RectLanes8 a, RectLanes8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OS)}; }
    friend TOVAN_RECT_WIDE_INLINE RectLanes8 operator>(RectLanes8 a, RectLanes8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OS)}; }
    static TOVAN_RECT_WIDE_INLINE RectLanes8 Min(RectLanes8 a, RectLanes8 b) { return {_mm256_min_ps(a.v, b.v)}; }
    static TOVAN_RECT_WIDE_INLINE RectLanes8 Max(RectLanes8 a, RectLanes8 b) { return {_mm256_max_ps(a.v, b.v)}; }
    static TOVAN_RECT_WIDE_INLINE RectLanes8 Abs(RectLanes8 a) { return {_mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v)}; }
    TOVAN_RECT_WIDE_INLINE int32_t Mask() const { return _mm256_movemask_ps(v); }

    // RectLanes4's transpose in each half.
    static TOVAN_RECT_WIDE_INLINE void Transpose(RectLanes8 fields[4])
    {
        const __m256 t0 = _mm256_unpacklo_ps(fields[0].v, fields[1].v), t1 = _mm256_unpackhi_ps(fields[0].v, fields[1].v);
        const __m256 t2 = _mm256_unpacklo_ps(fields[2].v, fields[3].v), t3 = _mm256_unpackhi_ps(fields[2].v, fields[3].v);
        fields[0].v = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        fields[1].v = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        fields[2].v = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        fields[3].v = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    }
    // The volumes' fields 4 * row to 4 * row + 3, one register per field, lane j from volume j:
    // volumes j and j + 4 share a register before the transpose.
    static TOVAN_RECT_WIDE_INLINE void LoadFieldRow(const LightVolume* const volumes[kWidth], int32_t row, RectLanes8 fields[4])
    {
        for (int32_t j = 0; j < 4; ++j)
            fields[j].v = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(volumes[j]->axes + 4 * row)), _mm_load_ps(volumes[j + 4]->axes + 4 * row), 1);
        Transpose(fields);
    }
    // After Transpose, lane j's four fields: register j % 4, half j / 4.
    static TOVAN_RECT_WIDE_INLINE __m128 TransposedLane(const RectLanes8 fields[4], int32_t j)
    {
        return j < 4 ? _mm256_castps256_ps128(fields[j].v) : _mm256_extractf128_ps(fields[j - 4].v, 1);
    }
};
using WideRectLanes = RectLanes8;
}
#undef TOVAN_RECT_WIDE_INLINE
#else
using WideRectLanes = RectLanes4;
#endif

void ComputeLightVolumeScreenRectsAvx(const ShadowCullingInput& input, const LightVolume* volumes, const int32_t* recordSlots, const int32_t* lights,
                                      int32_t count, Rectf* screenRects, int32_t* eyeMasks)
{
    ComputeRectsInLanes<WideRectLanes, ComputeLightVolumeScreenRectAvx>(input, volumes, recordSlots, lights, count, screenRects, eyeMasks);
}

#if !defined(__clang__)
#pragma GCC pop_options
#endif
