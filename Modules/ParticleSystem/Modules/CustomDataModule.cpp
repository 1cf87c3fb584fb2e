/*
 * Fills the particles' custom-data streams, either one component at a time from curves or all four
 * together from a gradient. Process sends each allocated stream down the vector or the colour path
 * by its mode. The vector path picks a lambda per component and runs it in one shared loop, while
 * the colour path picks a loop instantiation by how the gradients treat their keys. Both paths
 * read ages and seeds four particles at a time and write with streaming stores, so they need
 * 16-byte aligned channels and a closing fence. The table at the end names the values that can be
 * animated.
 */
#include "Modules/ParticleSystem/Modules/CustomDataModule.h"
#include <immintrin.h>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Internal/SeedRandom4.h"
#include "Modules/ParticleSystem/Internal/ParticleRandom.h"
#include "Modules/ParticleSystem/Modules/ColorRows.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"

void CustomDataModule::Reset()
{
    m_Enabled = false;
    for (int s = 0; s < kStreams; ++s)
    {
        mode[s] = kCustomDataModeDisabled;
        vectorComponentCount[s] = kComponents;
        color[s].Reset(kGradientModeColor);
        for (MinMaxCurve& curve : vector[s])
            curve.Reset(kCurveModeConstant, 0.0f);
    }
}

void CustomDataModule::CheckConsistency()
{
    // A stored 0 or -3 becomes 1 and a stored 9 becomes 4.
    for (int32_t& count : vectorComponentCount)
        count = count < 1 ? 1 : count > kComponents ? kComponents : count;
}

void CustomDataModule::Process(ParticleSystemParticles& particles, size_t start, size_t end) const
{
    for (int s = 0; s < kStreams; ++s)
    {
        // The particle system allocates a stream before the update that first needs it; a
        // stream still missing (a script emission before any update) has nowhere to be written.
        if (!particles.UsesCustomData(s))
            continue;
        // There is no fallback branch: a mode value other than these two leaves the stream's
        // channels holding what they held before.
        if (mode[s] == kCustomDataModeVector)
            ProcessVectorStream(particles, s, start, end);
        else if (mode[s] == kCustomDataModeColor)
            ProcessColorStream(particles, s);
    }
}

namespace customdata
{
// One component's loop with its evaluation fixed for the call.
template<class Value4>
void ComponentLoop(ParticleSystemParticles& particles, float* out, size_t start, size_t end, uint32_t offset, Value4 value4)
{
    const float* age = particles.Channel(kParticleAge);
    const uint32_t* seeds = particles.RandomSeeds();
    // Whole groups are written: with start 0 and end 6 the groups at 0 and 4 run, and lanes 6 and
    // 7 land in the padding.
    for (size_t i = start; i < end; i += 4)
    {
        // Ages are stored in percent, so 50 becomes curve time 0.5. The aligned load is the reason
        // `start` must be a multiple of four.
        const __m128 t = _mm_mul_ps(_mm_load_ps(age + i), _mm_set1_ps(0.01f));
        _mm_stream_ps(out + i, value4(t, seeds + i, offset));
    }
    // Streaming stores are weakly ordered. The fence makes them visible before any later store,
    // such as one that tells another thread the data is ready.
    _mm_sfence();
}

// The curve's mode and optimized flag pick the evaluation once per component; every path gives
// the curve's own four-lane values bit for bit.
void WriteComponent(const MinMaxCurve& curve, ParticleSystemParticles& particles, float* out, size_t start, size_t end, uint32_t offset)
{
    // Either record may be null here, so the curve cases test the ones they need before taking a
    // reference into them.
    const ParticleCurve* maxRecord = curve.GetMaxCurveRecord();
    const ParticleCurve* minRecord = curve.GetMinCurveRecord();
    switch (curve.GetMode())
    {
        case kCurveModeConstant:
        {
            const __m128 value = _mm_set1_ps(curve.GetScalar());
            return ComponentLoop(particles, out, start, end, offset, [value](__m128, const uint32_t*, uint32_t) { return value; });
        }
        case kCurveModeRandomBetweenConstants:
        {
            // The value is lo + span · r: for -1 and 3 the span is 4, and r = 0.25 gives 0. A
            // minimum above the maximum only makes the span negative, and the result still lies
            // between the two.
            const __m128 lo = _mm_set1_ps(curve.GetMinScalar());
            const __m128 span = _mm_set1_ps(curve.GetScalar() - curve.GetMinScalar());
            return ComponentLoop(particles, out, start, end, offset, [lo, span](__m128, const uint32_t* seeds, uint32_t o) {
                return _mm_add_ps(_mm_mul_ps(span, seedrandom4::Random01x4(seeds, o)), lo);
            });
        }
        case kCurveModeCurve:
            if (curve.IsOptimized() && maxRecord)
            {
                // The scalar is already folded into the optimized form, so nothing multiplies by
                // it here. Capturing by reference is fine because the lambda is used only during
                // this call.
                const OptimizedPolynomialCurve& hi = maxRecord->optimized;
                return ComponentLoop(particles, out, start, end, offset, [&hi](__m128 t, const uint32_t*, uint32_t) { return EvaluateOptimizedCurve4(hi, t); });
            }
            break;
        case kCurveModeRandomBetweenCurves:
            if (curve.IsOptimized() && maxRecord && minRecord)
            {
                const OptimizedPolynomialCurve& hiCurve = maxRecord->optimized;
                const OptimizedPolynomialCurve& loCurve = minRecord->optimized;
                // Both curves are read at the same age and then blended by the particle's own
                // factor, so a particle keeps its relative place between the two curves as it
                // ages.
                return ComponentLoop(particles, out, start, end, offset, [&](__m128 t, const uint32_t* seeds, uint32_t o) {
                    const __m128 hi = EvaluateOptimizedCurve4(hiCurve, t);
                    const __m128 lo = EvaluateOptimizedCurve4(loCurve, t);
                    return _mm_add_ps(lo, _mm_mul_ps(_mm_sub_ps(hi, lo), seedrandom4::Random01x4(seeds, o)));
                });
            }
            break;
    }
    // Reached by curves without the optimized form, by a missing record and by unknown mode
    // values. Evaluate4 sorts out the mode itself, so random factors are drawn for it even if the
    // curve has no use for them.
    ComponentLoop(particles, out, start, end, offset, [&curve](__m128 t, const uint32_t* seeds, uint32_t o) {
        return curve.Evaluate4(t, seedrandom4::Random01x4(seeds, o));
    });
}
}

void CustomDataModule::ProcessVectorStream(ParticleSystemParticles& particles, int s, size_t start, size_t end) const
{
    // A count written around the consistency check (by a script) never reaches past the four
    // curves and arrays.
    const int count = vectorComponentCount[s] > kComponents ? kComponents : vectorComponentCount[s];
    // Groups start at multiples of four and end inside the buffer's padding.
    start &= ~size_t(3);
    // The caller's end may lie past the live particles; it is cut to the count before the loop
    // rounds up to a whole group.
    end = end < particles.GetCount() ? end : particles.GetCount();
    // Components from `count` upward are not touched and keep their old contents. A count of zero
    // or less writes nothing.
    for (int c = 0; c < count; ++c)
    {
        // Relies on the eight custom-data channels being consecutive in the enum, stream 0 first:
        // stream 1, component 2 is kParticleCustomData0X + 6.
        float* out = particles.Channel(ParticleChannel(kParticleCustomData0X + kComponents * s + c));
        // The same index shifts the random offset, so the components of one particle draw separate
        // factors instead of moving together.
        customdata::WriteComponent(vector[s][c], particles, out, start, end, kCustomDataVectorRandomOffset + uint32_t(kComponents * s + c));
    }
}

namespace customdata
{
// Four float colours, one channel per vector.
struct Channels4
{
    __m128 c[4];
};

Channels4 Splat(const ColorRGBAf& color)
{
    return Channels4{{_mm_set1_ps(color.r), _mm_set1_ps(color.g), _mm_set1_ps(color.b), _mm_set1_ps(color.a)}};
}

// One factor serves all four channels, so the result lies on the straight line between the two
// colours: 0.2 and 0.6 at r = 0.5 give 0.4.
Channels4 Mix(const Channels4& lo, const Channels4& hi, __m128 r)
{
    Channels4 out;
    for (int k = 0; k < 4; ++k)
        out.c[k] = _mm_add_ps(lo.c[k], _mm_mul_ps(_mm_sub_ps(hi.c[k], lo.c[k]), r));
    return out;
}

const Gradient& OrDefault(const Gradient* gradient)
{
    // A record the mode needs but does not have reads as the default gradient.
    static const Gradient kDefault;
    // The static default lives until the program ends, so callers may hold the returned reference
    // across a whole loop.
    return gradient ? *gradient : kDefault;
}

bool Blends(const Gradient& gradient)
{
    return gradient.GetMode() == kGradientModeBlend;
}

// `blend` must agree with what Blends says of the same gradient. ColorLoop passes its template
// flags here for the gradient modes, which makes it a compile-time constant there.
Channels4 GradientAt(const Gradient& gradient, __m128 t, bool blend)
{
    Channels4 out;
    EvaluateGradientChannels4(out.c, gradient, t, blend);
    return out;
}

// The loop over every group of the buffer with the key rules fixed for the call.
template<bool minBlends, bool maxBlends>
void ColorLoop(const MinMaxGradient& grad, ParticleSystemParticles& particles, float* out[4], uint32_t offset)
{
    const float* age = particles.Channel(kParticleAge);
    const uint32_t* seeds = particles.RandomSeeds();
    const size_t n = particles.GetCount();
    // Gradients and colours are all fetched up front whatever the mode; OrDefault makes that
    // possible for modes that have no gradient record.
    const Gradient& maxGradient = OrDefault(grad.GetMaxGradient());
    const Gradient& minGradient = OrDefault(grad.GetMinGradient());
    const Channels4 maxColor = Splat(grad.GetMaxColor());
    const Channels4 minColor = Splat(grad.GetMinColor());
    const MinMaxGradientMode mode = grad.GetMode();
    for (size_t i = 0; i < n; i += 4)
    {
        const __m128 t = _mm_mul_ps(_mm_load_ps(age + i), _mm_set1_ps(0.01f));
        const __m128 r = seedrandom4::Random01x4(seeds + i, offset);
        Channels4 value;
        switch (mode)
        {
            case kGradientModeColor:
                value = maxColor;
                break;
            case kGradientModeGradient:
                value = GradientAt(maxGradient, t, maxBlends);
                break;
            case kGradientModeRandomBetweenColors:
                value = Mix(minColor, maxColor, r);
                break;
            case kGradientModeRandomBetweenGradients:
                value = Mix(GradientAt(minGradient, t, minBlends), GradientAt(maxGradient, t, maxBlends), r);
                break;
            default:
                // The random factor takes the place of the age as gradient time, so the colour
                // depends on the seed and not on how old the particle is. The key rule is asked of
                // the gradient itself because unknown modes also end up here, with flags that were
                // not derived from it.
                value = GradientAt(maxGradient, r, Blends(maxGradient));
                break;
        }
        for (int k = 0; k < 4; ++k)
            _mm_stream_ps(out[k] + i, value.c[k]);
    }
    _mm_sfence();
}
}

void CustomDataModule::ProcessColorStream(ParticleSystemParticles& particles, int s) const
{
    const MinMaxGradient& grad = color[s];
    float* out[4];
    for (int k = 0; k < 4; ++k)
        out[k] = particles.Channel(ParticleChannel(kParticleCustomData0X + kComponents * s + k));
    // Counts down from the base: stream 0 uses the base and stream 1 the base minus 1, so two
    // random colour streams differ for the same particle.
    const uint32_t offset = kCustomDataColorRandomOffset - uint32_t(s);
    const bool maxBlends = customdata::Blends(customdata::OrDefault(grad.GetMaxGradient()));
    const bool minBlends = customdata::Blends(customdata::OrDefault(grad.GetMinGradient()));
    // Turns the run-time key rules into template arguments. The flags must match the gradients,
    // since the loop trusts them in the two gradient modes that read by age.
    switch (grad.GetMode())
    {
        case kGradientModeRandomBetweenGradients:
            if (minBlends && maxBlends)
                return customdata::ColorLoop<true, true>(grad, particles, out, offset);
            if (minBlends)
                return customdata::ColorLoop<true, false>(grad, particles, out, offset);
            if (maxBlends)
                return customdata::ColorLoop<false, true>(grad, particles, out, offset);
            return customdata::ColorLoop<false, false>(grad, particles, out, offset);
        case kGradientModeGradient:
        case kGradientModeRandomColor:
            // Only the maximum gradient is read in these modes, so the first flag has no effect on
            // the result.
            if (!maxBlends)
                return customdata::ColorLoop<true, false>(grad, particles, out, offset);
            return customdata::ColorLoop<true, true>(grad, particles, out, offset);
        default:
            // Plain and random-between colours read no gradient, so the flags do not matter.
            return customdata::ColorLoop<true, true>(grad, particles, out, offset);
    }
}

namespace
{
CustomDataModule* CustomDataModuleOf(ParticlePropertyTarget& target)
{
    // Null tells the caller that the target has no modules to animate.
    return target.modules ? &target.modules->m_CustomDataModule : nullptr;
}
// The arguments are both indexed and turned into text: VECTOR_ROWS(1, 2) binds vector[1][2] under
// "CustomDataModule.vector1_2".
#define VECTOR_ROWS(s, c) MIN_MAX_CURVE_ROWS(CustomDataModule, vector[s][c], "CustomDataModule.vector" #s "_" #c)
const ParticlePropertyRow<CustomDataModule> kCustomDataRows[] = {
    EnabledPropertyRow<CustomDataModule>("CustomDataModule.enabled"),
    VECTOR_ROWS(0, 0), VECTOR_ROWS(0, 1), VECTOR_ROWS(0, 2), VECTOR_ROWS(0, 3),
    VECTOR_ROWS(1, 0), VECTOR_ROWS(1, 1), VECTOR_ROWS(1, 2), VECTOR_ROWS(1, 3),
    GRADIENT_COLOR_ROWS(CustomDataModule, color[0], "CustomDataModule.color0"),
    GRADIENT_COLOR_ROWS(CustomDataModule, color[1], "CustomDataModule.color1"),
};
#undef VECTOR_ROWS
// 1 for enabled, 8 curves × 2 scalars and 2 gradients × 2 colours × 4 channels: 1 + 16 + 16 = 33.
static_assert(sizeof(kCustomDataRows) / sizeof(kCustomDataRows[0]) == 33, "the custom-data module animates 33 values");
}

ParticleModuleRowsHandler<CustomDataModule> g_CustomDataModulePropertyHandler(kCustomDataRows, &CustomDataModuleOf);
