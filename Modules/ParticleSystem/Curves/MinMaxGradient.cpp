/*
 * Holds and evaluates a particle colour that can be constant, follow a gradient or vary with a
 * random factor. The mode decides which gradients must exist: SetMode allocates them, and the
 * object owns them until its destructor runs. Evaluation handles four particles at once, choosing
 * a kernel from the mode and from each gradient's own blend or fixed rule. A null gradient is read
 * as a shared default instead of being allocated during evaluation.
 */
#include "Modules/ParticleSystem/Curves/MinMaxGradient.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

// The range test relies on contiguous mode values, so a mode added after kGradientModeRandomColor
// needs the upper bound moved. A stored 65535 arrives from Transfer as -1 through its int16_t cast
// and becomes the single colour.
MinMaxGradientMode ValidatedGradientMode(int value)
{
    if (value >= kGradientModeColor && value <= kGradientModeRandomColor)
        return MinMaxGradientMode(value);
    WarningStringFormat("Unknown particle colour mode %d; using the single colour.", value);
    return kGradientModeColor;
}

MinMaxGradient::~MinMaxGradient()
{
    TOVAN_DELETE(m_MaxGradient, kMemParticles);
    TOVAN_DELETE(m_MinGradient, kMemParticles);
}

// The header's initialisers run first, so both gradient pointers are null when the assignment
// tests them and new gradients are allocated.
MinMaxGradient::MinMaxGradient(const MinMaxGradient& other)
{
    *this = other;
}

MinMaxGradient& MinMaxGradient::operator=(const MinMaxGradient& other)
{
    if (this == &other)
        return *this;
    m_MinColor = other.m_MinColor;
    m_MaxColor = other.m_MaxColor;
    m_MinMaxState = other.m_MinMaxState;
    // Gradients are copied by value into this object's own allocation; sharing the pointer would
    // make both destructors delete it.
    if (other.m_MinGradient)
        EnsureGradient(m_MinGradient) = *other.m_MinGradient;
    if (other.m_MaxGradient)
        EnsureGradient(m_MaxGradient) = *other.m_MaxGradient;
    return *this;
}

Gradient& MinMaxGradient::EnsureGradient(Gradient*& gradient)
{
    if (!gradient)
        gradient = TOVAN_NEW_ALIGNED(Gradient, kMemParticles, 16)();
    return *gradient;
}

void MinMaxGradient::SetMode(int mode)
{
    // The validated mode is stored first because the allocation tests read it: SetMode(9) stores 0
    // and allocates nothing.
    m_MinMaxState = ValidatedGradientMode(mode);
    if (UsesMaxGradient(m_MinMaxState))
        EnsureGradient(m_MaxGradient);
    if (m_MinMaxState == kGradientModeRandomBetweenGradients)
        EnsureGradient(m_MinGradient);
}

void MinMaxGradient::Reset(MinMaxGradientMode mode)
{
    m_MinColor = m_MaxColor = ColorRGBAf(1, 1, 1, 1);
    if (m_MinGradient)
        *m_MinGradient = Gradient();
    if (m_MaxGradient)
        *m_MaxGradient = Gradient();
    SetMode(mode);
}

// Blocks the mode does not use are left as the caller passed them, so read only those the mode
// calls for.
void MinMaxGradient::InitializeOptimized(OptimizedMinMaxGradient& out) const
{
    if (UsesMaxGradient(m_MinMaxState) && m_MaxGradient)
        BuildCompactGradient(*m_MaxGradient, out.blocks[0]);
    if (m_MinMaxState == kGradientModeRandomBetweenGradients && m_MinGradient)
        BuildCompactGradient(*m_MinGradient, out.blocks[1]);
}

namespace
{
const Gradient& OrDefault(const Gradient* gradient)
{
    static const Gradient kDefault;
    return gradient ? *gradient : kDefault;
}

// Both parameters have the same type, so swapping them still compiles: the max gradient's
// evaluator comes first.
template<Color32x4* (*Max)(Color32x4*, const Gradient&, __m128), Color32x4* (*Min)(Color32x4*, const Gradient&, __m128)>
Color32x4* MixGradients(Color32x4* out, const MinMaxGradient& g, __m128 times, __m128 randoms)
{
    Color32x4 lo, hi;
    Max(&hi, OrDefault(g.GetMaxGradient()), times);
    Min(&lo, OrDefault(g.GetMinGradient()), times);
    return MixColors4(out, lo, hi, randoms);
}
}

Color32x4* EvaluateRandomBetweenColors4(Color32x4* out, const MinMaxGradient& gradient, __m128 randoms)
{
    Color32x4 lo, hi;
    // The end colours are the same for all four lanes, so each is converted once; only the random
    // factor differs per lane.
    ColorRGBA32 min = ColorToRGBA8(gradient.GetMinColor()), max = ColorToRGBA8(gradient.GetMaxColor());
    for (int lane = 0; lane < 4; ++lane)
    {
        lo.lanes[lane] = min;
        hi.lanes[lane] = max;
    }
    return MixColors4(out, lo, hi, randoms);
}

Color32x4* EvaluateRandomBetweenGradients4(Color32x4* out, const MinMaxGradient& gradient, __m128 times, __m128 randoms)
{
    return MixGradients<EvaluateGradientBlend4, EvaluateGradientBlend4>(out, gradient, times, randoms);
}

Color32x4* EvaluateRandomBetweenGradientsFixedMax4(Color32x4* out, const MinMaxGradient& gradient, __m128 times, __m128 randoms)
{
    return MixGradients<EvaluateGradientFixed4, EvaluateGradientBlend4>(out, gradient, times, randoms);
}

Color32x4* EvaluateRandomBetweenGradientsFixedMin4(Color32x4* out, const MinMaxGradient& gradient, __m128 times, __m128 randoms)
{
    return MixGradients<EvaluateGradientBlend4, EvaluateGradientFixed4>(out, gradient, times, randoms);
}

Color32x4* EvaluateRandomBetweenFixedGradients4(Color32x4* out, const MinMaxGradient& gradient, __m128 times, __m128 randoms)
{
    return MixGradients<EvaluateGradientFixed4, EvaluateGradientFixed4>(out, gradient, times, randoms);
}

Color32x4* MinMaxGradient::Evaluate4(Color32x4* out, __m128 times, __m128 randoms) const
{
    switch (m_MinMaxState)
    {
        case kGradientModeGradient:
            return EvaluateGradient4(out, OrDefault(m_MaxGradient), times);
        case kGradientModeRandomBetweenColors:
            return EvaluateRandomBetweenColors4(out, *this, randoms);
        case kGradientModeRandomBetweenGradients:
        {
            bool minFixed = OrDefault(m_MinGradient).GetMode() == kGradientModeFixed;
            bool maxFixed = OrDefault(m_MaxGradient).GetMode() == kGradientModeFixed;
            // This test has to come first, since either single test below would also match when
            // both are fixed.
            if (minFixed && maxFixed)
                return EvaluateRandomBetweenFixedGradients4(out, *this, times, randoms);
            if (maxFixed)
                return EvaluateRandomBetweenGradientsFixedMax4(out, *this, times, randoms);
            if (minFixed)
                return EvaluateRandomBetweenGradientsFixedMin4(out, *this, times, randoms);
            return EvaluateRandomBetweenGradients4(out, *this, times, randoms);
        }
        case kGradientModeRandomColor:
            // The random factor takes the place of time, so the colour does not depend on the
            // particle's age.
            return EvaluateGradient4(out, OrDefault(m_MaxGradient), randoms);
        // The single colour is m_MaxColor; m_MinColor is not read in this mode.
        default:
        {
            ColorRGBA32 color = ColorToRGBA8(m_MaxColor);
            for (ColorRGBA32& lane : out->lanes)
                lane = color;
            return out;
        }
    }
}
