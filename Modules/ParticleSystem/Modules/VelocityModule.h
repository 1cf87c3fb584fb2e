#pragma once
// A velocity over the particles' lifetime, added to the animated velocity that every step
// rebuilds, so it does not accumulate: the curves' value is the extra velocity at the particle's
// current age. Three curves give its axes, in the emitter's local space or in world space; the
// random-between modes keep one factor per particle for its life.
//
// Stored form (no version): "enabled", "x", "y", "z" (MinMaxCurve), "inWorldSpace" (aligned after it).
#include <cstddef>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Modules/ParticleModule.h"

class ParticleSystemMainSettings;
class ParticleSystemParticles;
struct MinMaxAABB;
struct Matrix4x4f;
struct ParticleSystemState;

class VelocityModule : public ParticleModule
{
public:
    static constexpr const char* kSerializedName = "VelocityModule";
    static const char* GetTypeString() { return kSerializedName; }

    void Reset();
    // Adds the velocity at each particle's age to `animatedVelocity` of [start, end).
    void Update(const ParticleSystemMainSettings& settings, const ParticleSystemState& state, ParticleSystemParticles& particles, size_t start,
        size_t end) const;
    // Closed form: the distance travelled since birth added to `position`, and the velocity at
    // the current age added to `animatedVelocity`, for every live particle.
    void UpdateProcedural(const ParticleSystemMainSettings& settings, const ParticleSystemState& state, ParticleSystemParticles& particles) const;
    // The displacement over a life of at most `maxLifetime`, a box around 0.
    void CalculateBounds(MinMaxAABB& box, const Matrix4x4f& worldToLocal, float maxLifetime) const;
    bool SupportsProcedural() const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
        TRANSFER(x);
        TRANSFER(y);
        TRANSFER(z);
        TRANSFER(inWorldSpace);
        transfer.Align();
    }

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace = false;
};

extern ParticleModuleRowsHandler<VelocityModule> g_VelocityModulePropertyHandler;
