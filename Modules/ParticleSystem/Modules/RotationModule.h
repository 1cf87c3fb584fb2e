#pragma once
// Turns particles over their lifetime: at every step each particle gains an angular velocity
// taken from a curve at its normalised age, signed by the particle's direction sign (the one its
// start rotation used). With `separateAxes` the x, y and z axes take `x`, `y` and `curve`;
// without, `curve` drives the z axis alone. Values are radians per second as stored.
//
// Stored form (no version): "enabled", "x", "y", "curve" (MinMaxCurve), "separateAxes" (aligned after it).
#include <cstddef>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Modules/ParticleModule.h"

class ParticleSystemParticles;

// The default turn of both rotation modules: 45 degrees per second.
inline constexpr float kDefaultRotationSpeed = 0.7853982f;

class RotationModule : public ParticleModule
{
public:
    static constexpr const char* kSerializedName = "RotationModule";
    static const char* GetTypeString() { return kSerializedName; }

    void Reset();
    // Adds the signed angular velocity to [begin, end); a buffer without angular velocities is
    // left alone, and the x and y axes need the buffer's 3D rotation channels.
    void Update(ParticleSystemParticles& particles, float randomizeRotationDirection, size_t begin, size_t end) const;
    // Closed form: the rotation gained since birth, added to `rotation` of every live particle.
    void UpdateProcedural(ParticleSystemParticles& particles, float randomizeRotationDirection) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
        TRANSFER(x);
        TRANSFER(y);
        TRANSFER(curve);
        TRANSFER(separateAxes);
        transfer.Align();
    }

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    bool separateAxes = false;
};

// The axes a rotation module drives in this buffer, each with its curve: x, y and z with separate
// axes (x and y only when the buffer has 3D rotations), else z alone. Returns their count.
struct RotationAxis
{
    const MinMaxCurve* curve;
    int axis;  // 0 x, 1 y, 2 z
};
int RotationAxesOf(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z, bool separateAxes, const ParticleSystemParticles& particles,
    RotationAxis (&axes)[3]);

extern ParticleModuleRowsHandler<RotationModule> g_RotationModulePropertyHandler;
