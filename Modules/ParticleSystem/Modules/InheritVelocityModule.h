#pragma once
// The share of the emitter's velocity that particles carry along, over their normalised age. It
// acts only on systems that simulate in world space. In initial mode a constant share is added to
// the persistent velocity once, at emission; a curve share is rebuilt every step from the
// emitter's velocity at the particle's birth. In current mode every step adds the share of the
// emitter's velocity of that step to the animated velocity.
//
// Stored form (no version): "enabled", "m_Mode" (int), "m_Curve" (MinMaxCurve). Older systems kept
// the share as the main module's "inheritVelocity"; the particle system moves it in here.
#include <cstddef>
#include <cstdint>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Modules/ParticleModule.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

enum InheritVelocityMode : int32_t
{
    kInheritModeInitial = 0, // the emitter's velocity at the particle's birth
    kInheritModeCurrent = 1, // the emitter's velocity at every step
};

class ParticleSystemMainSettings;
class ParticleSystemParticles;
struct ParticleSystemState;

// Any mode but current counts as initial: only initial mode has a defined use of the birth
// velocities, and a stored or scripted value outside the two must not reach for those.
inline int32_t NormalizedInheritMode(int32_t mode)
{
    return mode == kInheritModeCurrent ? kInheritModeCurrent : kInheritModeInitial;
}

class InheritVelocityModule : public ParticleModule
{
public:
    static constexpr const char* kSerializedName = "InheritVelocityModule";
    static const char* GetTypeString() { return kSerializedName; }
    // Beyond this share either way a particle would leave any bounds the system can compute.
    static constexpr float kMaxShare = 100000.0f;

    // Off, initial mode, a constant share of 0.
    void Reset();
    // The share's constant within ±kMaxShare, the curve's optimised flag recomputed and the mode
    // stored as initial unless it is current.
    void CheckConsistency();
    // The script setter's write: stored normalised, like the transfers leave it.
    void SetMode(int32_t mode) { m_Mode = NormalizedInheritMode(mode); }
    // The per-step share of [begin, end) added to `animatedVelocity`; nothing outside world space,
    // nor in initial mode with a constant share (applied at birth). Without the birth-velocity
    // arrays initial mode has nothing to read and adds nothing.
    void Update(const ParticleSystemMainSettings& settings, const ParticleSystemState& state, ParticleSystemParticles& particles, size_t begin,
        size_t end) const;
    // Older data: a positive share from the main module switches the module on with that constant.
    void ApplyOldInheritVelocity(float share);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
        TRANSFER(m_Mode);
        TRANSFER(m_Curve);
    }

    int32_t m_Mode = kInheritModeInitial;
    MinMaxCurve m_Curve;
};

extern ParticleModuleRowsHandler<InheritVelocityModule> g_InheritVelocityModulePropertyHandler;
