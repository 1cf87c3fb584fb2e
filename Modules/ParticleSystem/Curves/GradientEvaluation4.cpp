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
enum class KeySet { kColor, kAlpha };

struct KeyView
{
    const Gradient& gradient;
    KeySet set;
    int count;

    float Time(int i) const { return float(set == KeySet::kColor ? gradient.GetColorTime(i) : gradient.GetAlphaTime(i)); }
    const ColorRGBAf& Key(int i) const { return gradient.GetKey(i); }
};

KeyView Keys(const Gradient& gradient, KeySet set)
{
    // Stored counts are bytes: reading past the eight keys must be impossible whatever they hold.
    int count = set == KeySet::kColor ? gradient.GetNumColorKeys() : gradient.GetNumAlphaKeys();
    return KeyView{gradient, set, std::min(count, int(Gradient::kMaxKeys))};
}

float ScaledTime(float t, const KeyView& keys)
{
    float T = t == t ? t * 65535.0f : 0.0f;
    return std::clamp(T, keys.Time(0), std::max(keys.Time(0), keys.Time(keys.count - 1)));
}

// Writes the lane's channels of this key set (r, g, b or a) into `color`.
void Assign(ColorRGBAf& color, const KeyView& keys, const ColorRGBAf& value)
{
    if (keys.set == KeySet::kColor)
    {
        color.r = value.r;
        color.g = value.g;
        color.b = value.b;
    }
    else
        color.a = value.a;
}

// Fills this key set's channels of each lane: `Blend` interpolates between the keys around the
// time, otherwise the first key at or after it is taken.
template<bool Blend>
void EvaluateSet(ColorRGBAf (&colors)[4], const float (&times)[4], const KeyView& keys)
{
    if (keys.count < 2)
    {
        for (ColorRGBAf& c : colors)
            Assign(c, keys, ColorRGBAf(1, 1, 1, 1));
        return;
    }
    for (int lane = 0; lane < 4; ++lane)
    {
        float T = ScaledTime(times[lane], keys);
        // Every search is bounded by the count, so unsorted keys cannot send it past the last one.
        int i = Blend ? 1 : 0;
        while (i < keys.count - 1 && T > keys.Time(i))
            ++i;
        if (!Blend)
        {
            Assign(colors[lane], keys, keys.Key(i));
            continue;
        }
        float t0 = keys.Time(i - 1), t1 = keys.Time(i);
        float f = std::min((T - t0) / std::max(t1 - t0, 1e-6f), 1.0f);
        const ColorRGBAf& k0 = keys.Key(i - 1);
        const ColorRGBAf& k1 = keys.Key(i);
        ColorRGBAf v(k0.r + (k1.r - k0.r) * f, k0.g + (k1.g - k0.g) * f, k0.b + (k1.b - k0.b) * f, k0.a + (k1.a - k0.a) * f);
        Assign(colors[lane], keys, v);
    }
}

template<bool Blend>
Color32x4* EvaluateWith(Color32x4* out, const Gradient& gradient, __m128 t)
{
    alignas(16) float times[4];
    _mm_store_ps(times, t);
    ColorRGBAf colors[4];
    EvaluateSet<Blend>(colors, times, Keys(gradient, KeySet::kColor));
    EvaluateSet<Blend>(colors, times, Keys(gradient, KeySet::kAlpha));
    for (int lane = 0; lane < 4; ++lane)
        out->lanes[lane] = ColorToRGBA8(colors[lane]);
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

Color32x4* MixColors4(Color32x4* out, const Color32x4& min, const Color32x4& max, __m128 randoms)
{
    alignas(16) float r[4];
    _mm_store_ps(r, randoms);
    for (int lane = 0; lane < 4; ++lane)
        out->lanes[lane] = Lerp8(min.lanes[lane], max.lanes[lane], RandomToWeight(r[lane]));
    return out;
}
