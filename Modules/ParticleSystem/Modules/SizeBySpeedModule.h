#pragma once
// Size by speed: each particle's size times a curve over its speed, the speed range `range`
// mapped onto curve times 0 to 1. Runs after size over lifetime and scales what it wrote.
//
// Stored form (no version): "enabled", "curve", "y", "z" (MinMaxCurve), "range" (Vector2f),
// "separateAxes" (aligned after it).
#include <cstddef>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Modules/ParticleModule.h"
#include "Runtime/Math/Vector2f.h"

class ParticleSystemParticles;
struct Particle;

class SizeBySpeedModule : public ParticleModule
{
public:
    static constexpr const char* kSerializedName = "SizeBySpeedModule";
    static const char* GetTypeString() { return kSerializedName; }
    static constexpr float kMinRangeWidth = 0.001f;

    void Reset();
    // range.x at most range.y − 0.001 (a NaN end leaves range.x as it is).
    void CheckConsistency();
    // size = max(0, multiplier at the particle's speed) × source for [first, end), the source being
    // `size` when this pass already wrote it (`sizeWritten`), else the start size.
    void Update(ParticleSystemParticles& particles, size_t first, size_t end, bool sizeWritten) const;
    void GetParticleSizeMultiplier(const Particle& particle, bool threeAxes, float* sizes) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
        TRANSFER(curve);
        TRANSFER(y);
        TRANSFER(z);
        // Shown as one compact row by editors.
        transfer.Transfer(range, "range", 0x200000);
        TRANSFER(separateAxes);
        transfer.Align();
    }

    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    Vector2f range = Vector2f(0.0f, 1.0f);
    bool separateAxes = false;
};

extern ParticleModuleRowsHandler<SizeBySpeedModule> g_SizeBySpeedModulePropertyHandler;
