#pragma once
// Turns particles by how fast they move: each step a particle's speed is mapped into 0..1 through
// `range`, the curves are read there and the result, with the particle's direction sign, is added
// to its angular velocity. Axes as in the rotation-over-lifetime module.
//
// Stored form (no version): "enabled", "x", "y", "curve" (MinMaxCurve), "separateAxes" (aligned
// after it), "range" (Vector2f).
#include <cstddef>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Modules/ParticleModule.h"
#include "Runtime/Math/Vector2f.h"

class ParticleSystemParticles;

class RotationBySpeedModule : public ParticleModule
{
public:
    static constexpr const char* kSerializedName = "RotationBySpeedModule";
    static const char* GetTypeString() { return kSerializedName; }
    // Stored ranges narrower than this are widened to it.
    static constexpr float kMinRangeWidth = 0.001f;

    void Reset();
    // range.y at least range.x + 0.001.
    void CheckConsistency();
    // Adds the signed angular velocity at each particle's mapped speed (velocity plus animated
    // velocity) to [begin, end); a buffer without angular velocities is left alone.
    void Update(ParticleSystemParticles& particles, float randomizeRotationDirection, size_t begin, size_t end) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
        TRANSFER(x);
        TRANSFER(y);
        TRANSFER(curve);
        TRANSFER(separateAxes);
        transfer.Align();
        // Shown as one compact row by editors.
        transfer.Transfer(range, "range", 0x200000);
    }

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    bool separateAxes = false;
    Vector2f range = Vector2f(0.0f, 1.0f);
};

extern ParticleModuleRowsHandler<RotationBySpeedModule> g_RotationBySpeedModulePropertyHandler;
