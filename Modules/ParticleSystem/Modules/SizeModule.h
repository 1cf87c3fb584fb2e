#pragma once
// Size over lifetime: each particle's start size times a curve over its normalised age, on one
// axis or on three separate axes. A negative multiplier gives size 0, never a negative size.
//
// Stored form (no version): "enabled", "curve", "y", "z" (MinMaxCurve), "separateAxes" (aligned after it).
#include <cstddef>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Modules/ParticleModule.h"

class ParticleSystemParticles;
struct Particle;

class SizeModule : public ParticleModule
{
public:
    static constexpr const char* kSerializedName = "SizeModule";
    static const char* GetTypeString() { return kSerializedName; }

    // Off, three unit ramps, one axis.
    void Reset();
    // size = max(0, multiplier) × startSize for [first, end) (first a multiple of 4), on x or, with
    // 3D sizes, on x, y and z.
    void Update(ParticleSystemParticles& particles, size_t first, size_t end) const;
    // The same multiplier for one particle a script hands over: `sizes` (one or three) multiplied in place.
    void GetParticleSizeMultiplier(const Particle& particle, bool threeAxes, float* sizes) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
        TRANSFER(curve);
        TRANSFER(y);
        TRANSFER(z);
        TRANSFER(separateAxes);
        transfer.Align();
    }

    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    bool separateAxes = false;
};

extern ParticleModuleRowsHandler<SizeModule> g_SizeModulePropertyHandler;
