// Script emission with parameters: the groups of the script's particle that it did not set are
// filled from the start values at the start of the cycle (curve time 0). No runtime scale, offset
// or rotation sign applies here.
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/Math/Matrix4x4f.h"

namespace
{
// The unaligned store lets callers pass plain float arrays.
void Lanes(__m128 v, float out[4])
{
    _mm_storeu_ps(out, v);
}
}

// Every random draw advances the module's generator, so the order of the blocks below, and which
// groups the script has set, decide the values that later groups receive. Reordering them changes
// the result for a given seed.
void InitialModule::FillEmitDefaults(const ParticleSystemParticles& particles, const Matrix4x4f& emissionMatrix, const EmitParams& params,
    Particle* records, size_t count)
{
    const __m128 t = _mm_setzero_ps();
    // Blocks that evaluate four lanes write whole groups, so `records` needs room for this many: 5
    // particles need 8 records. A count of 0 gives 0 and nothing is written.
    const size_t padded = (count + 3) / 4 * 4;
    if (!params.positionSet)
        for (size_t i = 0; i < count; ++i)
            records[i].position = Vector3f(emissionMatrix.Get(0, 3), emissionMatrix.Get(1, 3), emissionMatrix.Get(2, 3));
    if (!params.velocitySet)
        for (size_t i = 0; i < count; ++i)
            records[i].velocity = Vector3f(emissionMatrix.Get(0, 2), emissionMatrix.Get(1, 2), emissionMatrix.Get(2, 2));
    if (!params.axisOfRotationSet && particles.UsesAxisOfRotation())
        for (size_t i = 0; i < count; ++i)
            records[i].axisOfRotation = Vector3f(0.0f, 0.0f, 1.0f);
    if (!params.rotationSet)
    {
        for (size_t i = 0; i < padded; i += 4)
        {
            // x and y stay 0 unless the particles rotate in 3D. Then a group takes three draws
            // instead of one, in the order z, y, x.
            float x[4] = {0, 0, 0, 0}, y[4] = {0, 0, 0, 0}, z[4];
            Lanes(startRotation.Evaluate4(t, random.GetFloat()), z);
            if (particles.UsesRotation3D())
            {
                Lanes(startRotationY.Evaluate4(t, random.GetFloat()), y);
                Lanes(startRotationX.Evaluate4(t, random.GetFloat()), x);
            }
            for (size_t k = 0; k < 4; ++k)
                records[i + k].rotation = Vector3f(x[k], y[k], z[k]);
        }
    }
    if (!params.angularVelocitySet)
        for (size_t i = 0; i < count; ++i)
            records[i].angularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    if (!params.startSizeSet)
    {
        const __m128 zero = _mm_setzero_ps();
        for (size_t i = 0; i < padded; i += 4)
        {
            float x[4], y[4], z[4];
            if (particles.UsesSize3D())
            {
                // Negative curve results are raised to 0. Each axis has its own draw here, so the
                // three sizes of a particle vary independently.
                Lanes(_mm_max_ps(zero, startSizeZ.Evaluate4(t, random.GetFloat())), z);
                Lanes(_mm_max_ps(zero, startSizeY.Evaluate4(t, random.GetFloat())), y);
                Lanes(_mm_max_ps(zero, startSize.Evaluate4(t, random.GetFloat())), x);
            }
            else
            {
                Lanes(_mm_max_ps(zero, startSize.Evaluate4(t, random.GetFloat())), x);
                // One draw serves all three axes, which keeps the particle's proportions uniform.
                for (int k = 0; k < 4; ++k)
                    y[k] = z[k] = x[k];
            }
            for (size_t k = 0; k < 4; ++k)
                records[i + k].startSize = Vector3f(x[k], y[k], z[k]);
        }
    }
    if (!params.startColorSet)
    {
        for (size_t i = 0; i < padded; i += 4)
        {
            Color32x4 colors;
            startColor.Evaluate4(&colors, t, random.GetFloat());
            for (size_t k = 0; k < 4; ++k)
                records[i + k].color = colors.lanes[k];
        }
    }
    if (!params.randomSeedSet)
    {
        for (size_t i = 0; i < padded; i += 4)
        {
            alignas(16) uint32_t seeds[4];
            // One step of the generator yields four 32-bit values, a separate seed for each lane.
            // The aligned store is why the array needs 16-byte alignment.
            _mm_store_si128(reinterpret_cast<__m128i*>(seeds), random.Next());
            for (size_t k = 0; k < 4; ++k)
                records[i + k].randomSeed = seeds[k];
        }
    }
    // A lifetime given by the script only has to be copied, so that the particle starts with its
    // whole life remaining. This uses no random draw and leaves the padding records alone.
    if (params.startLifetimeSet)
    {
        for (size_t i = 0; i < count; ++i)
            records[i].remainingLifetime = records[i].startLifetime;
        return;
    }
    for (size_t i = 0; i < padded; i += 4)
    {
        float lifetimes[4];
        // The floor keeps the lifetime above zero even where the curve gives 0 or less: a result
        // of -2 becomes 0.00001. CheckConsistency limits only the curve's scalar, so the evaluated
        // value needs its own limit.
        Lanes(_mm_max_ps(_mm_set1_ps(1e-5f), startLifetime.Evaluate4(t, random.GetFloat())), lifetimes);
        for (size_t k = 0; k < 4; ++k)
            records[i + k].remainingLifetime = records[i + k].startLifetime = lifetimes[k];
    }
}
