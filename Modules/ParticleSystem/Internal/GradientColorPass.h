#pragma once
// The batch loop the two colour modules share: per group of four particles a gradient time t and
// a random value r, the module colour those give, and the batch product of it with the colours
// the pass is drawing. The loop is chosen once per call from the gradient state and the key rule
// of each gradient, so no particle tests a mode. Only the time differs between the modules.
#include <cstddef>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Curves/MinMaxGradient.h"
#include "Modules/ParticleSystem/Internal/ColorLookup8.h"
#include "Modules/ParticleSystem/Internal/SeedRandom4.h"

namespace colorpass
{
using colorlookup8::Lookup;

// Multiplies the module colour of every group into `colours` (whole groups of four: the last
// group covers the slots past the count, which the colour array's allocation holds).
template<class ModuleColor4>
void MultiplyGroups(size_t count, ColorRGBA32* colours, ModuleColor4 moduleColor4)
{
    for (size_t i = 0; i < count; i += 4)
    {
        __m128i* slot = reinterpret_cast<__m128i*>(colours + i);
        _mm_storeu_si128(slot, colorlookup8::Mul255x4(_mm_loadu_si128(slot), moduleColor4(i)));
    }
}

template<Lookup kind, class TimeOf>
void OneGradient(const ParticleSystemParticles& particles, ColorRGBA32* colours, const CompactGradient& table, TimeOf timeOf)
{
    const int n = colorlookup8::BoundedCount(table);
    MultiplyGroups(particles.GetCount(), colours, [&](size_t i) { return colorlookup8::Lookup4<kind>(table, n, timeOf(i)); });
}

template<Lookup minKind, Lookup maxKind, class TimeOf>
void TwoGradients(const ParticleSystemParticles& particles, ColorRGBA32* colours, const OptimizedMinMaxGradient& tables, uint32_t randomOffset, TimeOf timeOf)
{
    const int nMax = colorlookup8::BoundedCount(tables.blocks[0]);
    const int nMin = colorlookup8::BoundedCount(tables.blocks[1]);
    const uint32_t* seeds = particles.RandomSeeds();
    MultiplyGroups(particles.GetCount(), colours, [&](size_t i) {
        const __m128 t = timeOf(i);
        const __m128i lo = colorlookup8::Lookup4<minKind>(tables.blocks[1], nMin, t);
        const __m128i hi = colorlookup8::Lookup4<maxKind>(tables.blocks[0], nMax, t);
        return colorlookup8::Lerp8x4(lo, hi, colorlookup8::RandomWeights(seedrandom4::Random01x4(seeds + i, randomOffset)));
    });
}

inline Lookup LookupOf(const Gradient* gradient)
{
    // A gradient record a mode needs but that is missing reads as the default gradient, which blends.
    return gradient != nullptr && gradient->GetMode() != kGradientModeBlend ? Lookup::kStep : Lookup::kBlend;
}

// The whole pass. `timeOf(i)` gives the gradient times of the group at slot i.
template<class TimeOf>
void Apply(const MinMaxGradient& gradient, const ParticleSystemParticles& particles, ColorRGBA32* colours, uint32_t randomOffset, TimeOf timeOf)
{
    const MinMaxGradientMode mode = gradient.GetMode();
    const bool gradientState = mode == kGradientModeGradient || mode == kGradientModeRandomBetweenGradients;
    if (!gradientState)
    {
        // One colour, two colours or a random gradient colour: the general evaluation per group.
        const uint32_t* seeds = particles.RandomSeeds();
        MultiplyGroups(particles.GetCount(), colours, [&](size_t i) {
            Color32x4 m;
            gradient.Evaluate4(&m, timeOf(i), seedrandom4::Random01x4(seeds + i, randomOffset));
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.lanes));
        });
        return;
    }

    // Tables of missing records are built from the default gradient.
    static const Gradient kDefaultGradient;
    OptimizedMinMaxGradient tables;
    const Gradient* maxGradient = gradient.GetMaxGradient();
    const Gradient* minGradient = gradient.GetMinGradient();
    BuildCompactGradient(maxGradient ? *maxGradient : kDefaultGradient, tables.blocks[0]);
    const Lookup maxKind = LookupOf(maxGradient);
    if (mode == kGradientModeGradient)
    {
        if (maxKind == Lookup::kBlend)
            OneGradient<Lookup::kBlend>(particles, colours, tables.blocks[0], timeOf);
        else
            OneGradient<Lookup::kStep>(particles, colours, tables.blocks[0], timeOf);
        return;
    }
    BuildCompactGradient(minGradient ? *minGradient : kDefaultGradient, tables.blocks[1]);
    const Lookup minKind = LookupOf(minGradient);
    if (minKind == Lookup::kBlend && maxKind == Lookup::kBlend)
        TwoGradients<Lookup::kBlend, Lookup::kBlend>(particles, colours, tables, randomOffset, timeOf);
    else if (minKind == Lookup::kBlend)
        TwoGradients<Lookup::kBlend, Lookup::kStep>(particles, colours, tables, randomOffset, timeOf);
    else if (maxKind == Lookup::kBlend)
        TwoGradients<Lookup::kStep, Lookup::kBlend>(particles, colours, tables, randomOffset, timeOf);
    else
        TwoGradients<Lookup::kStep, Lookup::kStep>(particles, colours, tables, randomOffset, timeOf);
}

// One particle's module colour by the general evaluation (floating point, then bytes).
inline ColorRGBA32 EvaluateOne(const MinMaxGradient& gradient, float t, float r)
{
    Color32x4 m;
    gradient.Evaluate4(&m, _mm_set1_ps(t), _mm_set1_ps(r));
    return m.lanes[0];
}
}
