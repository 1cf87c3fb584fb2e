#pragma once
// A force (an acceleration) over the particles' lifetime, added to their persistent velocity at
// every step, so that it accumulates. Three curves give its axes over the normalised age, in the
// emitter's local space or in world space. The random-between modes keep one factor per particle
// for its life unless `randomizePerFrame` draws new factors at every step.
//
// Stored form (no version): "enabled", "x", "y", "z" (MinMaxCurve), "inWorldSpace",
// "randomizePerFrame" (aligned after them).
#include <cstddef>
#include <immintrin.h>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Internal/ParticleRandom.h"
#include "Modules/ParticleSystem/Modules/ParticleModule.h"

class ParticleSystemMainSettings;
class ParticleSystemParticles;
struct MinMaxAABB;
struct Matrix4x4f;
struct ParticleSystemState;

class ForceModule : public ParticleModule
{
public:
    static constexpr const char* kSerializedName = "ForceModule";
    static const char* GetTypeString() { return kSerializedName; }

    // Off, every axis a constant 0, local space, one factor per particle. Leaves `random` alone.
    void Reset();
    void ResetRandom(uint32_t randomSeed) { random.SetSeed(randomSeed); }

    // Adds force × step time to `velocity` of [start, end) (start a multiple of 4; the last
    // group's spare lanes are written too). `dt` holds each lane's step time.
    void Update(const ParticleSystemMainSettings& settings, const ParticleSystemState& state, ParticleSystemParticles& particles, size_t start,
        size_t end, __m128 dt);
    // Closed form over each live particle's age: the displacement and velocity change of the
    // force acting since birth, added to `position` and `velocity`.
    void UpdateProcedural(const ParticleSystemMainSettings& settings, const ParticleSystemState& state, ParticleSystemParticles& particles) const;
    // The displacement the force can cause over a life of at most `maxLifetime`, a box around 0.
    void CalculateBounds(MinMaxAABB& box, const Matrix4x4f& worldToLocal, float maxLifetime) const;
    // Whether the closed form can reproduce the stepped one: curves of at most eight pieces and no
    // new factors per step.
    bool SupportsProcedural() const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
        TRANSFER(x);
        TRANSFER(y);
        TRANSFER(z);
        TRANSFER(inWorldSpace);
        TRANSFER(randomizePerFrame);
        transfer.Align();
    }

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace = false;
    bool randomizePerFrame = false;
    // Per-step factors; stepped three times per group of four whenever `randomizePerFrame` is on.
    Random4 random;
};

extern ParticleModuleRowsHandler<ForceModule> g_ForceModulePropertyHandler;
