/*
 * Works out the colours, custom data and velocities that particles should end a step with. A
 * colour pass builds its gradient tables once, then takes the buffer in groups of four, because a
 * table lookup depends on all four times, and multiplies the module colour into the caller's
 * array. Custom data instead reads the gradient's own keys as floats, one particle at a time. The
 * velocity function applies the limit first and the drag to its result, and returns the new
 * velocity without writing to the particles.
 */
#pragma once
// Plain scalar versions of the colour, custom-data and velocity-limit kernels, one particle and
// one channel at a time, written from the rules rather than from the vector code: 8-bit mixing
// with floor division, both colour products, the lookups over groups of four, the speed map, the
// float gradient rules, the limit and the drag. Tests compare the kernels with them, and the
// benchmark measures the colour kernel against them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <immintrin.h>
#include "Modules/ParticleSystem/Core/ParticleSystemMainSettings.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Core/ParticleSystemState.h"
#include "Modules/ParticleSystem/Curves/ParticleRandom.h"
#include "Modules/ParticleSystem/Modules/ClampVelocityModule.h"
#include "Modules/ParticleSystem/Modules/ColorBySpeedModule.h"
#include "Modules/ParticleSystem/Modules/ColorModule.h"
#include "Modules/ParticleSystem/Modules/CustomDataModule.h"
#include "Runtime/Animation/CompactGradient.h"
#include "Runtime/Math/Random.h"

namespace reference
{
// Integer division truncates towards zero, so negative values are rounded down by hand: -1 gives
// -(256 / 256) = -1, where -1 / 256 would give 0.
inline int FloorDiv256(int v)
{
    return v >= 0 ? v / 256 : -((-v + 255) / 256);
}
// The weight runs 0..255 but the divisor is 256, so full weight can stop short of b: from 0 to 255
// at w = 255 gives 65153 / 256 = 254. Equal ends return a unchanged.
inline uint8_t Lerp8(int a, int b, int w)
{
    return uint8_t(a + FloorDiv256((b - a) * w + 128));
}
inline ColorRGBA32 Lerp8Colors(ColorRGBA32 a, ColorRGBA32 b, int w)
{
    return ColorRGBA32(Lerp8(a.r, b.r, w), Lerp8(a.g, b.g, w), Lerp8(a.b, b.b, w), Lerp8(a.a, b.a, w));
}
// Rounds p * m / 255 to nearest without dividing; 255 * 255 gives 255, and 1 * 254 gives 1.
inline uint8_t Mul255(int p, int m)
{
    const int x = p * m + 128;
    return uint8_t((x + (x >> 8)) >> 8);
}
// Truncates instead of rounding: m = 255 keeps p and m = 0 gives 0, but 1 * 254 gives 255 >> 8 = 0
// where Mul255 gives 1.
inline uint8_t Mul256(int p, int m)
{
    return uint8_t((p * (m + 1)) >> 8);
}
inline ColorRGBA32 Mul255(ColorRGBA32 p, ColorRGBA32 m)
{
    return ColorRGBA32(Mul255(p.r, m.r), Mul255(p.g, m.g), Mul255(p.b, m.b), Mul255(p.a, m.a));
}
inline ColorRGBA32 Mul256(ColorRGBA32 p, ColorRGBA32 m)
{
    return ColorRGBA32(Mul256(p.r, m.r), Mul256(p.g, m.g), Mul256(p.b, m.b), Mul256(p.a, m.a));
}
// Rounds to nearest, so 0.5 becomes 128. NaN fails the first comparison and becomes 0.
inline uint8_t To8(float c)
{
    const float clamped = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;
    return uint8_t(int(clamped * 255.0f + 0.5f));
}
inline ColorRGBA32 To8(const ColorRGBAf& c)
{
    return ColorRGBA32(To8(c.r), To8(c.g), To8(c.b), To8(c.a));
}
inline float Clamp01(float v)
{
    // min(1, max(0, v)), NaN taken as 0.
    const float low = v > 0.0f ? v : 0.0f;
    return low < 1.0f ? low : 1.0f;
}
constexpr ColorRGBA32 kWhite(255, 255, 255, 255);

// The blend lookup of a group of four times.
inline void BlendLookup(const CompactGradient& table, const float t[4], ColorRGBA32 out[4])
{
    const int c = table.count;
    for (int k = 0; k < 4; ++k)
        out[k] = kWhite;
    // One entry makes no segment, so the group stays white.
    if (c <= 1)
        return;
    // Entry j ends the segment from j - 1. Segments are skipped only while all four times lie past
    // their end, so one early time holds back the whole group. If all four lie past the last
    // entry, no segment is left and they stay white; with one earlier time among them, the late
    // ones take the last segment's colour instead.
    int j = 1;
    while (j < c && t[0] > table.times[j] && t[1] > table.times[j] && t[2] > table.times[j] && t[3] > table.times[j])
        ++j;
    bool open[4] = {true, true, true, true};
    for (; j < c && (open[0] || open[1] || open[2] || open[3]); ++j)
    {
        for (int k = 0; k < 4; ++k)
        {
            if (!open[k])
                continue;
            // A time before the first entry clamps to weight 0 and gets the first colour.
            const int w = int(Clamp01(t[k] - table.times[j - 1]) * table.reciprocalSteps[j] * 255.0f);
            out[k] = Lerp8Colors(table.colors[j - 1], table.colors[j], w);
            // The test is strict, so a time equal to an entry stays open and is overwritten by the
            // next segment at weight 0, which is exactly that entry's colour. NaN never closes and
            // ends on the last segment's start colour.
            if (t[k] < table.times[j])
                open[k] = false;
        }
    }
}

// The fixed (step) lookup of a group of four times.
inline void StepLookup(const CompactGradient& table, const float t[4], ColorRGBA32 out[4])
{
    const int c = table.count;
    for (int k = 0; k < 4; ++k)
        out[k] = kWhite;
    // Unlike the blend lookup, a single entry is enough here.
    if (c == 0)
        return;
    int j = 0;
    while (j < c && t[0] > table.times[j] && t[1] > table.times[j] && t[2] > table.times[j] && t[3] > table.times[j])
        ++j;
    bool open[4] = {true, true, true, true};
    for (; j < c && (open[0] || open[1] || open[2] || open[3]); ++j)
    {
        for (int k = 0; k < 4; ++k)
        {
            if (!open[k])
                continue;
            out[k] = table.colors[j];
            // A time equal to an entry moves on to the next one: with entries at 0.3, 0.7 and 1,
            // time 0.2 takes colour 0, 0.3 takes colour 1, and 1 keeps the last colour.
            if (t[k] < table.times[j])
                open[k] = false;
        }
    }
}

inline void Lookup(const Gradient& gradient, const CompactGradient& table, const float t[4], ColorRGBA32 out[4])
{
    if (gradient.GetMode() == kGradientModeBlend)
        BlendLookup(table, t, out);
    else
        StepLookup(table, t, out);
}

// The tables of a gradient's two gradients, built once per pass as the kernels build them.
struct PassTables
{
    CompactGradient maxTable;
    CompactGradient minTable;
    // Fills only the tables the mode reads; in the other modes BatchModuleColors never touches
    // them.
    explicit PassTables(const MinMaxGradient& gradient)
    {
        const MinMaxGradientMode mode = gradient.GetMode();
        if (mode == kGradientModeGradient || mode == kGradientModeRandomBetweenGradients)
            BuildCompactGradient(*gradient.GetMaxGradient(), maxTable);
        if (mode == kGradientModeRandomBetweenGradients)
            BuildCompactGradient(*gradient.GetMinGradient(), minTable);
    }
};

// The module colour of a group of four in the batch kernels: lookups for the two gradient
// states, the general colour evaluation of the particle values for the others.
inline void BatchModuleColors(const MinMaxGradient& gradient, const PassTables& tables, const float t[4], const float r[4], ColorRGBA32 m[4])
{
    const MinMaxGradientMode mode = gradient.GetMode();
    if (mode == kGradientModeGradient || mode == kGradientModeRandomBetweenGradients)
    {
        Lookup(*gradient.GetMaxGradient(), tables.maxTable, t, m);
        if (mode == kGradientModeGradient)
            return;
        ColorRGBA32 lo[4];
        Lookup(*gradient.GetMinGradient(), tables.minTable, t, lo);
        // m already holds the max gradient's colours and is mixed in place. The random value is
        // cut to an integer weight, so 0.5 becomes 127.
        for (int k = 0; k < 4; ++k)
            m[k] = Lerp8Colors(lo[k], m[k], int(r[k] * 255.0f));
        return;
    }
    for (int k = 0; k < 4; ++k)
    {
        Color32x4 one;
        // Each particle is spread over all four lanes and lane 0 is read, so its result can't
        // depend on its neighbours.
        gradient.Evaluate4(&one, _mm_set1_ps(t[k]), _mm_set1_ps(r[k]));
        m[k] = one.lanes[0];
    }
}

// The batch colour pass of one module over the buffer, with `timeOf(i)` the gradient time of
// particle i.
template<class TimeOf>
void ColorPass(const MinMaxGradient& gradient, const ParticleSystemParticles& particles, ColorRGBA32* colours, uint32_t offset, TimeOf timeOf)
{
    const PassTables tables(gradient);
    const size_t n = particles.GetCount();
    // The last group is processed whole: with 5 particles, slots 0 to 7 are read and written. The
    // colours, seeds and the channels behind timeOf must therefore be readable up to the count
    // rounded up to four, and the padding times can influence the last group's lookup.
    for (size_t i = 0; i < n; i += 4)
    {
        float t[4], r[4];
        for (int k = 0; k < 4; ++k)
        {
            t[k] = timeOf(i + k);
            r[k] = ParticleRandom01(particles.RandomSeeds()[i + k], offset);
        }
        ColorRGBA32 m[4];
        BatchModuleColors(gradient, tables, t, r, m);
        for (int k = 0; k < 4; ++k)
            colours[i + k] = Mul255(colours[i + k], m[k]);
    }
}

// Age is a percentage of the lifetime, so age 50 looks up time 0.5.
inline void ColorModuleProcess(const ColorModule& module, const ParticleSystemParticles& particles, ColorRGBA32* colours)
{
    const float* age = particles.Channel(kParticleAge);
    ColorPass(module.gradient, particles, colours, 0x591BC05Cu, [age](size_t i) { return age[i] * 0.01f; });
}

// The speed map: scale and offset from the range, or a step at the lower end when the range has
// no width a finite scale can span.
inline float SpeedTime(const Vector2f& range, float speed)
{
    const float scale = 1.0f / (range.y - range.x);
    const float offset = -range.x * scale;
    // Range (2, 2) gives an infinite scale, and (0, 0) also a NaN offset; both become the step.
    // Range (2, 6) gives scale 0.25 and offset -0.5, so speed 3 maps to 0.25. A reversed range is
    // finite and simply maps downwards.
    if (!std::isfinite(scale) || !std::isfinite(offset))
        return speed >= range.x ? 1.0f : 0.0f;
    return Clamp01(speed * scale + offset);
}

inline float Speed(const ParticleSystemParticles& particles, size_t i)
{
    const float x = particles.Channel(kParticleVelocityX)[i] + particles.Channel(kParticleAnimatedVelocityX)[i];
    const float y = particles.Channel(kParticleVelocityY)[i] + particles.Channel(kParticleAnimatedVelocityY)[i];
    const float z = particles.Channel(kParticleVelocityZ)[i] + particles.Channel(kParticleAnimatedVelocityZ)[i];
    return std::sqrt((x * x + y * y) + z * z);
}

inline void ColorBySpeedProcess(const ColorBySpeedModule& module, const ParticleSystemParticles& particles, ColorRGBA32* colours)
{
    ColorPass(module.gradient, particles, colours, 0x40EB95E4u, [&](size_t i) { return SpeedTime(module.range, Speed(particles, i)); });
}

// One key set of a gradient at time t as floats (blend or fixed): T = t·65535 held within the
// keys; fewer than two keys give 1.
inline void GradientKeySet(const Gradient& g, bool alpha, bool blend, float t, float out[3])
{
    // Colour and alpha keys have their own counts and times, though their values share the key
    // slots. The cap keeps indices within eight keys.
    const int count = std::min(alpha ? g.GetNumAlphaKeys() : g.GetNumColorKeys(), 8);
    const int channels = alpha ? 1 : 3;
    auto time = [&](int i) { return float(alpha ? g.GetAlphaTime(i) : g.GetColorTime(i)); };
    auto value = [&](int key, int c) { return alpha ? g.GetKey(key).a : g.GetKey(key)[c]; };
    if (count < 2)
    {
        for (int c = 0; c < channels; ++c)
            out[c] = 1.0f;
        return;
    }
    float T = t * 65535.0f;
    if (!(T == T))
        T = 0.0f;
    // Outside the keys the end values hold. The upper bound is never below the first key's time,
    // even if the last key's is.
    T = std::min(std::max(T, time(0)), std::max(time(0), time(count - 1)));
    // Blending needs a key before k, so it starts at 1. With keys at 0, 13107 and 65535, t = 0.6
    // gives T = 39321 and stops at k = 2: blending mixes keys 1 and 2 with f = 26214 / 52428 =
    // 0.5, fixed mode returns key 2. A T equal to a key's time stays on that key, unlike in
    // StepLookup.
    int k = blend ? 1 : 0;
    while (k < count - 1 && !(T <= time(k)))
        ++k;
    if (!blend)
    {
        for (int c = 0; c < channels; ++c)
            out[c] = value(k, c);
        return;
    }
    // The floor avoids 0 / 0 when the first two keys share a time; f is then 0 and the first key's
    // value is used.
    const float span = std::max(time(k) - time(k - 1), 1e-6f);
    const float f = std::min((T - time(k - 1)) / span, 1.0f);
    for (int c = 0; c < channels; ++c)
        out[c] = value(k - 1, c) + (value(k, c) - value(k - 1, c)) * f;
}

inline ColorRGBAf GradientFloat(const Gradient& g, bool blend, float t)
{
    float rgb[3], a[3];
    GradientKeySet(g, false, blend, t, rgb);
    GradientKeySet(g, true, blend, t, a);
    return ColorRGBAf(rgb[0], rgb[1], rgb[2], a[0]);
}

inline ColorRGBAf MixFloat(const ColorRGBAf& lo, const ColorRGBAf& hi, float r)
{
    return ColorRGBAf(lo.r + (hi.r - lo.r) * r, lo.g + (hi.g - lo.g) * r, lo.b + (hi.b - lo.b) * r, lo.a + (hi.a - lo.a) * r);
}

// The custom-data values of one particle: the vector components, or the colour.
inline void CustomDataValues(const CustomDataModule& module, int s, float age, uint32_t seed, float out[4])
{
    const float t = age * 0.01f;
    if (module.mode[s] == kCustomDataModeVector)
    {
        // Components past the count leave their out values untouched.
        for (int c = 0; c < std::min(module.vectorComponentCount[s], 4); ++c)
            out[c] = module.vector[s][c].Evaluate(t, ParticleRandom01(seed, 0x73A7F7BBu + uint32_t(4 * s + c)));
        return;
    }
    const MinMaxGradient& g = module.color[s];
    // Colour offsets count down from just below the vector offsets, which count up, so the two
    // never share one.
    const float r = ParticleRandom01(seed, 0x73A7F7BAu - uint32_t(s));
    static const Gradient kDefault;
    const Gradient& maxG = g.GetMaxGradient() ? *g.GetMaxGradient() : kDefault;
    const Gradient& minG = g.GetMinGradient() ? *g.GetMinGradient() : kDefault;
    ColorRGBAf c;
    switch (g.GetMode())
    {
        case kGradientModeColor: c = g.GetMaxColor(); break;
        case kGradientModeGradient: c = GradientFloat(maxG, maxG.GetMode() == kGradientModeBlend, t); break;
        case kGradientModeRandomBetweenColors: c = MixFloat(g.GetMinColor(), g.GetMaxColor(), r); break;
        case kGradientModeRandomBetweenGradients:
            c = MixFloat(GradientFloat(minG, minG.GetMode() == kGradientModeBlend, t), GradientFloat(maxG, maxG.GetMode() == kGradientModeBlend, t), r);
            break;
        // Any other mode samples the max gradient at the random value instead of the age.
        default: c = GradientFloat(maxG, maxG.GetMode() == kGradientModeBlend, r); break;
    }
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// The first three words of the generator a particle's limit draws from.
inline void LimitRandoms(uint32_t seed, float out[3])
{
    RandomState state;
    InitState(state, seed + 0x13371337u);
    // The low 23 bits are scaled so that the largest, 8388607, comes out at about 1.
    for (int k = 0; k < 3; ++k)
        out[k] = float(RandomNext(state) & 0x7FFFFFu) * 1.1920930376e-7f;
}

struct Vec
{
    float v[3];
};

// Uses only the upper 3 x 3 part: a velocity is a direction, so translation must not move it.
inline Vec Multiply3(const Matrix4x4f& m, const Vec& a)
{
    Vec out;
    for (int row = 0; row < 3; ++row)
        out.v[row] = m.Get(row, 0) * a.v[0] + m.Get(row, 1) * a.v[1] + m.Get(row, 2) * a.v[2];
    return out;
}

// The limit and drag of one particle with step dt: the velocity it ends with.
inline Vec ClampVelocity(const ClampVelocityModule& module, const ParticleSystemMainSettings& settings, const ParticleSystemState& state,
    const ParticleSystemParticles& p, size_t i, float dt)
{
    Vec vel, anim;
    for (int a = 0; a < 3; ++a)
    {
        vel.v[a] = p.Channel(ParticleChannel(kParticleVelocityX + a))[i];
        anim.v[a] = p.Channel(ParticleChannel(kParticleAnimatedVelocityX + a))[i];
    }
    const float t = p.Channel(kParticleAge)[i] * 0.01f;
    const uint32_t seed = p.RandomSeeds()[i];
    const float dampen = std::min(std::max(module.dampen, 0.0f), 1.0f);
    if (dampen > 0.0f)
    {
        // Makes damping independent of the step length: dampen 0.5 gives f = 0.5 for dt = 1/30 and
        // about 0.29 for 1/60, and two such steps again leave half the excess.
        const float f = 1.0f - std::pow(1.0f - dampen, 30.0f * dt);
        float r[3];
        LimitRandoms(seed, r);
        Vec v;
        for (int a = 0; a < 3; ++a)
            v.v[a] = vel.v[a] + anim.v[a];
        if (!module.separateAxis)
        {
            const float s = std::sqrt(v.v[0] * v.v[0] + v.v[1] * v.v[1] + v.v[2] * v.v[2]);
            const float L = module.magnitude.Evaluate(t, r[0]);
            // Only the excess is damped: speed 10 with limit 4 and f = 0.5 becomes 7.
            const float newSpeed = L < s ? s + (L - s) * f : s;
            // The limit acts on the summed velocity, so the animated part is taken off again
            // before storing. The test on s * s avoids dividing by zero at rest.
            for (int a = 0; a < 3; ++a)
                vel.v[a] = (s * s > 1e-30f ? v.v[a] / s : 0.0f) * newSpeed - anim.v[a];
        }
        else
        {
            const bool simWorld = settings.moveWithTransform == 1;
            // The limits apply along the axes of the module's space, so the velocity is converted
            // only when the simulation runs in the other one, and converted back afterwards.
            const bool convert = simWorld != module.inWorldSpace;
            if (convert)
                v = Multiply3(simWorld ? state.worldToLocal : state.localToWorld, v);
            // The draws are handed out in reverse: z takes the first, which is also the one the
            // single limit uses, and x the third.
            const float limits[3] = {module.x.Evaluate(t, r[2]), module.y.Evaluate(t, r[1]), module.z.Evaluate(t, r[0])};
            for (int a = 0; a < 3; ++a)
            {
                const float c = v.v[a], L = limits[a], m = std::fabs(c);
                const float sign = c > 0.0f ? 1.0f : c < 0.0f ? -1.0f : 0.0f;
                if (L < m)
                    v.v[a] = sign * (m + (L - m) * f);
            }
            if (convert)
                v = Multiply3(simWorld ? state.localToWorld : state.worldToLocal, v);
            for (int a = 0; a < 3; ++a)
                vel.v[a] = v.v[a] - anim.v[a];
        }
    }
    if (!(module.drag.GetScalar() == 0.0f))
    {
        const float d = module.drag.Evaluate(t, ParticleRandom01(seed, 0xA6790296u));
        const ParticleChannel first = p.UsesSize() ? kParticleSizeX : kParticleStartSizeX;
        // The largest axis serves as the diameter, so size 2 gives an area of pi.
        float size = p.Channel(first)[i];
        if (p.UsesSize3D())
            size = std::max(size, std::max(p.Channel(ParticleChannel(first + 1))[i], p.Channel(ParticleChannel(first + 2))[i]));
        const float area = module.multiplyDragByParticleSize ? 3.1415927f * ((size * 0.5f) * (size * 0.5f)) : 1.0f;
        Vec v;
        for (int a = 0; a < 3; ++a)
            v.v[a] = vel.v[a] + anim.v[a];
        const float s = std::sqrt(v.v[0] * v.v[0] + v.v[1] * v.v[1] + v.v[2] * v.v[2]);
        const float speedFactor = module.multiplyDragByParticleVelocity ? s * s : 1.0f;
        // Drag can stop a particle but not reverse it. Speed 5 with drag 2, area 1, the speed
        // factor 25 and dt 0.02 loses 1 and becomes 4.
        const float newSpeed = std::max(0.0f, s - d * area * speedFactor * dt);
        for (int a = 0; a < 3; ++a)
            vel.v[a] = (s > 1e-30f ? v.v[a] / s : 0.0f) * newSpeed - anim.v[a];
    }
    return vel;
}
}
