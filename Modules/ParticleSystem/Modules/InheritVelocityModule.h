#pragma once
// The share of the emitter's velocity that particles carry along, over their normalised age. It
// acts only on systems that simulate in world space. The per-step kernels come with the velocity
// stage of the update; this holds the settings, their stored form and their range.
//
// Stored form (no version): "enabled", "m_Mode" (int), "m_Curve" (MinMaxCurve). Older systems kept
// the share as the main module's "inheritVelocity"; the particle system moves it in here.
#include <cstdint>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Modules/ParticleModule.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

enum InheritVelocityMode : int32_t
{
    kInheritModeInitial = 0, // the emitter's velocity at the particle's birth
    kInheritModeCurrent = 1, // the emitter's velocity at every step
};

class InheritVelocityModule : public ParticleModule
{
public:
    static constexpr const char* kSerializedName = "InheritVelocityModule";
    static const char* GetTypeString() { return kSerializedName; }
    // Beyond this share either way a particle would leave any bounds the system can compute.
    static constexpr float kMaxShare = 100000.0f;

    // Off, initial mode, a constant share of 0.
    void Reset();
    // The share's constant within ±kMaxShare and the curve's optimised flag recomputed. The mode
    // is kept as it is: any value that is not current counts as initial.
    void CheckConsistency();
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
