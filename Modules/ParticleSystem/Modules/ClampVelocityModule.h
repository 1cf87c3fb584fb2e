#pragma once
// Velocity limit and drag over the particles' lifetime. The limit applies to the speed
// (`magnitude`) or to each component (`x`, `y`, `z`, along world or local axes); speed above it
// is removed at the rate `dampen` per 1/30 s, so the result does not depend on the frame rate.
// Drag then lowers the speed by `drag`, optionally times the particle's cross-section area and
// the square of its speed. Limits and drag are curves over the particle's normalized age.
//
// Stored form (no version): "enabled", "x", "y", "z", "magnitude" (MinMaxCurve), "separateAxis",
// "inWorldSpace", "multiplyDragByParticleSize", "multiplyDragByParticleVelocity" (bool, aligned
// after them), "dampen" (float), "drag" (MinMaxCurve).
#include <cstddef>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Modules/ParticleModule.h"

class ParticleSystemMainSettings;
class ParticleSystemParticles;
struct ParticleSystemState;

class ClampVelocityModule : public ParticleModule
{
public:
    static constexpr const char* kSerializedName = "ClampVelocityModule";
    static const char* GetTypeString() { return kSerializedName; }
    // The largest drag coefficient loading leaves.
    static constexpr float kMaxDrag = 100000.0f;

    // The four limits start at constant 1; Reset leaves them as they are.
    ClampVelocityModule();
    // Off, local axes, one limit for the speed, both drag factors on, no dampening, drag 0.
    void Reset();
    // dampen into [0, 1]; limits' scalars not above 0 become 0; drag's scalar into [0, 1e5]; each
    // curve's optimized flag recomputed. NaN dampen and drag stay NaN (and switch their stage off
    // or on as Process describes); minScalars are kept.
    void CheckConsistency();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
        TRANSFER(x);
        TRANSFER(y);
        TRANSFER(z);
        TRANSFER(magnitude);
        TRANSFER(separateAxis);
        TRANSFER(inWorldSpace);
        TRANSFER(multiplyDragByParticleSize);
        TRANSFER(multiplyDragByParticleVelocity);
        transfer.Align();
        TRANSFER(dampen);
        TRANSFER(drag);
    }

    // New velocities for the groups of four from `start` (a multiple of 4) while below `end`;
    // `timeSteps` holds the step of each lane of a group. The limit stage runs while dampen is
    // above 0 (taken within [0, 1] whatever was written), the drag stage while drag's scalar is
    // not 0. A lane with step 0 is neither limited nor dragged.
    void Process(const ParticleSystemMainSettings& settings, const ParticleSystemState& state, ParticleSystemParticles& particles,
        size_t start, size_t end, const float timeSteps[4]) const;

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    MinMaxCurve magnitude;
    bool inWorldSpace = false;
    bool separateAxis = false;
    bool multiplyDragByParticleSize = true;
    bool multiplyDragByParticleVelocity = true;
    float dampen = 0.0f;
    MinMaxCurve drag;

private:
    void ApplyLimit(const ParticleSystemMainSettings& settings, const ParticleSystemState& state, ParticleSystemParticles& particles,
        size_t start, size_t end, const float timeSteps[4], float limitDampen) const;
    void ApplyDrag(ParticleSystemParticles& particles, size_t start, size_t end, const float timeSteps[4]) const;
};

template<class Module>
class ParticleModuleRowsHandler;
// The module's twelve animated values: enabled, the scalar and minScalar of x, y, z and
// magnitude, dampen (stored unclamped), drag's scalar and minScalar.
extern ParticleModuleRowsHandler<ClampVelocityModule> g_ClampVelocityModulePropertyHandler;
