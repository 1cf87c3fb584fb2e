// Slerp over arrays: the same arithmetic as the scalar form, lane by lane, so that batches and
// single calls agree to the bit. Lanes whose pair is far apart take the scalar arc path.
#include "Runtime/Math/Rotation.h"
#include <xmmintrin.h>
#include "Runtime/Math/Quaternionf.h"

namespace
{
struct Lanes
{
    __m128 x, y, z, w;
};

Lanes LoadFour(const Quaternionf* q)
{
    Lanes l{_mm_loadu_ps(&q[0].x), _mm_loadu_ps(&q[1].x), _mm_loadu_ps(&q[2].x), _mm_loadu_ps(&q[3].x)};
    _MM_TRANSPOSE4_PS(l.x, l.y, l.z, l.w);
    return l;
}

void StoreFour(Lanes l, Quaternionf* out, int skippedLanes)
{
    _MM_TRANSPOSE4_PS(l.x, l.y, l.z, l.w);
    const __m128 rows[4] = {l.x, l.y, l.z, l.w};
    for (int k = 0; k < 4; ++k)
        if (!((skippedLanes >> k) & 1))
            _mm_storeu_ps(&out[k].x, rows[k]);
}

// Dot(a, b) in the scalar order: ((x·x + y·y) + z·z) + w·w.
__m128 DotFour(const Lanes& a, const Lanes& b)
{
    return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)), _mm_mul_ps(a.z, b.z)), _mm_mul_ps(a.w, b.w));
}

__m128 BlendComponent(__m128 a, __m128 b, __m128 t)
{
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t));
}

// Four pairs; lanes whose dot product is below 0.95 are left to the caller (their bits returned).
int SlerpNearFour(const Quaternionf* a, const Quaternionf* b, __m128 t, Quaternionf* out)
{
    const Lanes qa = LoadFour(a);
    Lanes qb = LoadFour(b);
    __m128 d = DotFour(qa, qb);
    // The other hemisphere: b and the dot product change sign, as the scalar negation does.
    const __m128 flip = _mm_and_ps(_mm_cmplt_ps(d, _mm_setzero_ps()), _mm_set1_ps(-0.0f));
    d = _mm_xor_ps(d, flip);
    qb = Lanes{_mm_xor_ps(qb.x, flip), _mm_xor_ps(qb.y, flip), _mm_xor_ps(qb.z, flip), _mm_xor_ps(qb.w, flip)};
    const int far = _mm_movemask_ps(_mm_cmplt_ps(d, _mm_set1_ps(0.95f)));
    const Lanes blend{BlendComponent(qa.x, qb.x, t), BlendComponent(qa.y, qb.y, t), BlendComponent(qa.z, qb.z, t), BlendComponent(qa.w, qb.w, t)};
    const __m128 length = _mm_sqrt_ps(DotFour(blend, blend));
    StoreFour(Lanes{_mm_div_ps(blend.x, length), _mm_div_ps(blend.y, length), _mm_div_ps(blend.z, length), _mm_div_ps(blend.w, length)}, out, far);
    return far;
}
} // namespace

void SlerpEach(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out, size_t count)
{
    const __m128 tv = _mm_set1_ps(t);
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        // The scalar path reads its inputs before it writes, so an in-place batch must too.
        Quaternionf a4[4] = {a[i], a[i + 1], a[i + 2], a[i + 3]};
        Quaternionf b4[4] = {b[i], b[i + 1], b[i + 2], b[i + 3]};
        const int far = SlerpNearFour(a4, b4, tv, out + i);
        for (int k = 0; far != 0 && k < 4; ++k)
            if ((far >> k) & 1)
                out[i + k] = Slerp(a4[k], b4[k], t);
    }
    for (; i < count; ++i)
        out[i] = Slerp(a[i], b[i], t);
}
