#include "Modules/ParticleSystem/Curves/GradientEvaluation4.h"
#include <algorithm>

ColorRGBA32 ColorToRGBA8(const ColorRGBAf& color)
{
    return ColorRGBA32(ChannelToByte(color.r), ChannelToByte(color.g), ChannelToByte(color.b), ChannelToByte(color.a));
}

ColorRGBA32 Lerp8(ColorRGBA32 a, ColorRGBA32 b, int weight)
{
    auto channel = [weight](int lo, int hi) { return uint8_t(lo + (((hi - lo) * weight + 128) >> 8)); };
    return ColorRGBA32(channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a));
}

namespace
{
// Channels of one key set over four lanes: r, g, b for the colour keys, a for the alpha keys.
struct Channels4
{
    __m128 c[3];
};

__m128 Select(__m128 mask, __m128 ifSet, __m128 otherwise)
{
    return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, otherwise));
}

// Evaluates one key set (`alpha` picks the alpha keys) at four times; `Blend` interpolates between
// the keys around each time, otherwise the first key at or after it is taken. The lanes scan the
// keys together: each key is compared with all four times at once, and a lane takes the first
// key that reaches it. Fewer than two keys give 1 in every channel.
template<bool Blend>
int EvaluateSet4(Channels4& out, const Gradient& gradient, bool alpha, __m128 t)
{
    const int channels = alpha ? 1 : 3;
    // Stored counts are bytes: reading past the eight keys must be impossible whatever they hold.
    const int count = std::min(alpha ? gradient.GetNumAlphaKeys() : gradient.GetNumColorKeys(), int(Gradient::kMaxKeys));
    auto time = [&](int i) { return float(alpha ? gradient.GetAlphaTime(i) : gradient.GetColorTime(i)); };
    auto channel = [&](int key, int c) { return alpha ? gradient.GetKey(key).a : gradient.GetKey(key)[c]; };
    if (count < 2)
    {
        for (int c = 0; c < channels; ++c)
            out.c[c] = _mm_set1_ps(1.0f);
        return channels;
    }
    // A NaN time reads as 0; then every time is held within the keys.
    __m128 T = _mm_and_ps(_mm_cmpord_ps(t, t), _mm_mul_ps(t, _mm_set1_ps(65535.0f)));
    const float first = time(0);
    T = _mm_min_ps(_mm_max_ps(T, _mm_set1_ps(first)), _mm_set1_ps(std::max(first, time(count - 1))));

    __m128 done = _mm_setzero_ps();
    __m128 t0 = _mm_setzero_ps(), t1 = _mm_setzero_ps();
    __m128 k0[3] = {}, k1[3] = {};
    // Every search is bounded by the count; lanes still open after the last key take it.
    for (int i = Blend ? 1 : 0; i < count; ++i)
    {
        __m128 reached = i == count - 1 ? _mm_castsi128_ps(_mm_set1_epi32(-1)) : _mm_cmple_ps(T, _mm_set1_ps(time(i)));
        __m128 take = _mm_andnot_ps(done, reached);
        if (_mm_movemask_ps(take) == 0)
            continue;
        t1 = Select(take, _mm_set1_ps(time(i)), t1);
        if (Blend)
            t0 = Select(take, _mm_set1_ps(time(i - 1)), t0);
        for (int c = 0; c < channels; ++c)
        {
            k1[c] = Select(take, _mm_set1_ps(channel(i, c)), k1[c]);
            if (Blend)
                k0[c] = Select(take, _mm_set1_ps(channel(i - 1, c)), k0[c]);
        }
        done = _mm_or_ps(done, take);
        if (_mm_movemask_ps(done) == 0xF)
            break;
    }
    if (!Blend)
    {
        for (int c = 0; c < channels; ++c)
            out.c[c] = k1[c];
        return channels;
    }
    __m128 span = _mm_max_ps(_mm_sub_ps(t1, t0), _mm_set1_ps(1e-6f));
    __m128 f = _mm_min_ps(_mm_div_ps(_mm_sub_ps(T, t0), span), _mm_set1_ps(1.0f));
    for (int c = 0; c < channels; ++c)
        out.c[c] = _mm_add_ps(k0[c], _mm_mul_ps(_mm_sub_ps(k1[c], k0[c]), f));
    return channels;
}

// Clamped to [0, 1] (NaN as 0), scaled to 255 and rounded half up, as ChannelToByte does per lane.
__m128i ToBytes(__m128 v)
{
    __m128 c = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
}

template<bool Blend>
Color32x4* EvaluateWith(Color32x4* out, const Gradient& gradient, __m128 t)
{
    Channels4 color, alpha;
    EvaluateSet4<Blend>(color, gradient, false, t);
    EvaluateSet4<Blend>(alpha, gradient, true, t);
    __m128i packed = _mm_or_si128(
        _mm_or_si128(ToBytes(color.c[0]), _mm_slli_epi32(ToBytes(color.c[1]), 8)),
        _mm_or_si128(_mm_slli_epi32(ToBytes(color.c[2]), 16), _mm_slli_epi32(ToBytes(alpha.c[0]), 24)));
    static_assert(sizeof(Color32x4) == 16, "four packed colours");
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out->lanes), packed);
    return out;
}
}

Color32x4* EvaluateGradientBlend4(Color32x4* out, const Gradient& gradient, __m128 times)
{
    return EvaluateWith<true>(out, gradient, times);
}

Color32x4* EvaluateGradientFixed4(Color32x4* out, const Gradient& gradient, __m128 times)
{
    return EvaluateWith<false>(out, gradient, times);
}

Color32x4* EvaluateGradient4(Color32x4* out, const Gradient& gradient, __m128 times)
{
    if (gradient.GetMode() == kGradientModeFixed)
        return EvaluateGradientFixed4(out, gradient, times);
    return EvaluateGradientBlend4(out, gradient, times);
}

void EvaluateGradientChannels4(__m128 channels[4], const Gradient& gradient, __m128 times, bool blend)
{
    Channels4 color, alpha;
    if (blend)
    {
        EvaluateSet4<true>(color, gradient, false, times);
        EvaluateSet4<true>(alpha, gradient, true, times);
    }
    else
    {
        EvaluateSet4<false>(color, gradient, false, times);
        EvaluateSet4<false>(alpha, gradient, true, times);
    }
    channels[0] = color.c[0];
    channels[1] = color.c[1];
    channels[2] = color.c[2];
    channels[3] = alpha.c[0];
}

Color32x4* MixColors4(Color32x4* out, const Color32x4& min, const Color32x4& max, __m128 randoms)
{
    alignas(16) float r[4];
    _mm_store_ps(r, randoms);
    for (int lane = 0; lane < 4; ++lane)
        out->lanes[lane] = Lerp8(min.lanes[lane], max.lanes[lane], RandomToWeight(r[lane]));
    return out;
}
